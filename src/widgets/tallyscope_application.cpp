/*
 * Wraps each event delivery in a try block: a std::exception escaping a handler is shown in the
 * standard error box over the active window, and the event counts as unhandled.
 */
#include "widgets/tallyscope_application.h"

#include <exception>

#include "widgets/standard_error_box.h"

namespace tallyscope::ui {

TallyscopeApplication::TallyscopeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TallyscopeApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowStandardErrorBox(activeWindow(),
                                         ErrorMessageText(error.what()));
    return false;
  }
}

}  // namespace tallyscope::ui
