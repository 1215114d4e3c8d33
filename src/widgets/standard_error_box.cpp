/*
 * Turns error text into what the box shows and runs the box modally through ExecDialog, which
 * centres it on its window.
 */
#include "widgets/standard_error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "widgets/modal_dialog.h"

namespace tallyscope::ui {

QString StandardErrorText(const QString& message) {
  return QString::fromStdString(WithFullStop(message.toStdString()));
}

QString ErrorMessageText(const std::string& bytes) {
  // Valid UTF-8 is taken as it is; any other bytes are read as GB18030, so a message that carries
  // a catalog name in that encoding still shows.
  if (IsValidUtf8(bytes)) return QString::fromStdString(bytes);
  return QString::fromStdString(ToUtf8(bytes, TextEncoding::Gb18030));
}

void ShowStandardErrorBox(QWidget* parent, const QString& message) {
  if (parent == nullptr) parent = ProgramMainWindow();
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                  StandardErrorText(message), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("standardErrorBox"));
  ExecDialog(box);
}

}  // namespace tallyscope::ui
