// The standard error box: every error that a command does not catch ends
// that command and is shown here, captioned with the application title, with
// the stop icon and one OK button; the program then goes on.
#pragma once

#include <QString>

class QWidget;

namespace tallyscope::ui {

// The text as shown: the message with a full stop appended when its last
// character sorts after '.'.
QString StandardErrorText(const QString& message);

// Modal; returns when the user has closed it.
void ShowStandardErrorBox(QWidget* parent, const QString& message);

}  // namespace tallyscope::ui
