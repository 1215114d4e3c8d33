// The standard error box: every error that a command does not catch ends
// that command and is shown here, captioned with the application title, with
// the stop icon and one OK button, centred on its window; the program then
// goes on.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tallyscope::ui {

// The text as shown: the message with a full stop appended when its last
// character sorts after '.'.
QString StandardErrorText(const QString& message);

// An error's message for the box: catalog names inside it may be GBK bytes.
QString ErrorMessageText(const std::string& bytes);

// Modal; returns when the user has closed it. Without a parent the box is
// centred on the program's main window.
void ShowStandardErrorBox(QWidget* parent, const QString& message);

}  // namespace tallyscope::ui
