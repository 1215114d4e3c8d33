#include "builder/ui/create_command_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tallyscope::ui {

std::optional<QString> StandardCreateCommandDialogs::ChooseFolder(QWidget* parent,
                                                                  const QString& title) {
  QFileDialog dialog(parent, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

std::optional<QString> StandardCreateCommandDialogs::ChooseTreeFile(QWidget* parent,
                                                                    const QString& proposedName) {
  QFileDialog SaveDialog1(parent, QStringLiteral("保存一个KT文件"));
  SaveDialog1.setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1.setNameFilters({QStringLiteral("*.KT"), QStringLiteral("*.*")});
  SaveDialog1.setDefaultSuffix(QStringLiteral("KT"));
  // Replacing an existing catalog is not asked about.
  SaveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog1.selectFile(proposedName);
  if (SaveDialog1.exec() != QDialog::Accepted) return std::nullopt;
  const QString file = SaveDialog1.selectedFiles().value(0);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

void StandardCreateCommandDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

bool StandardCreateCommandDialogs::AskYesNo(QWidget* parent, const QString& caption,
                                            const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("CompletionQuestion"));
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  if (!details.isEmpty()) box.setDetailedText(details);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tallyscope::ui
