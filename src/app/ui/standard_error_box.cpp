/*
 * Adds the closing full stop to an error message and shows it in a modal critical box titled with
 * the application name.
 */
#include "app/ui/standard_error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "catalog/error_text.h"

namespace tallyscope::ui {

QString StandardErrorText(const QString& message) {
  return QString::fromStdString(WithFullStop(message.toStdString()));
}

void ShowStandardErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                  StandardErrorText(message), QMessageBox::Ok, parent);
  // Lets other code find the box by its object name.
  box.setObjectName(QStringLiteral("StandardErrorBox"));
  box.exec();
}

}  // namespace tallyscope::ui
