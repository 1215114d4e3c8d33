/*
 * Routes every event through a handler that turns a std::exception escaping dispatch into the
 * standard error box, so the program keeps running.
 */
#include "app/ui/tallyscope_application.h"

#include <exception>

#include "app/ui/standard_error_box.h"

TallyscopeApplication::TallyscopeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TallyscopeApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    tallyscope::ui::ShowStandardErrorBox(activeWindow(),
                                         tallyscope::ui::ErrorMessageText(error.what()));
    // False reports the event as not handled.
    return false;
  }
}
