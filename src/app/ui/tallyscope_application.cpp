#include "app/ui/tallyscope_application.h"

#include <exception>
#include <string>

#include "app/ui/standard_error_box.h"
#include "catalog/encoding.h"

TallyscopeApplication::TallyscopeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TallyscopeApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    // Catalog names inside a message may be GBK bytes.
    const QString message =
        tallyscope::IsValidUtf8(text)
            ? QString::fromStdString(text)
            : QString::fromStdString(tallyscope::ToUtf8(text, tallyscope::TextEncoding::Gb18030));
    tallyscope::ui::ShowStandardErrorBox(activeWindow(), message);
    return false;
  }
}
