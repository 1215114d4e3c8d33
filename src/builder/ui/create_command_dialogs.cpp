#include "builder/ui/create_command_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace tallyscope::ui {

void ConfigureSaveDialog1(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setWindowTitle(QStringLiteral("保存一个KT文件"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // Replacing an existing catalog is not asked about.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("*.KT (*.[Kk][Tt])"), QStringLiteral("*.* (*)")});
  dialog.setDefaultSuffix(QStringLiteral("KT"));
}

std::optional<QString> StandardCreateCommandDialogs::ChooseFolder(QWidget* parent,
                                                                  const QString& title) {
  QFileDialog dialog(parent, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

std::optional<QString> StandardCreateCommandDialogs::ChooseTreeFile(QWidget* parent,
                                                                    const QString& proposedName) {
  std::unique_ptr<QFileDialog> own;
  QFileDialog* SaveDialog1 = saveDialog_;
  if (SaveDialog1 == nullptr) {
    own = std::make_unique<QFileDialog>(parent);
    ConfigureSaveDialog1(*own);
    SaveDialog1 = own.get();
  }
  if (proposedName.isEmpty()) {
    // selectFile ignores an empty name, which would leave the last one
    // proposed or typed in the box.
    if (auto* nameBox = SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      nameBox->clear();
    }
  } else {
    SaveDialog1->selectFile(proposedName);
  }
  if (SaveDialog1->exec() != QDialog::Accepted) return std::nullopt;
  const QString file = SaveDialog1->selectedFiles().value(0);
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
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
  if (!details.isEmpty()) box.setDetailedText(details);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tallyscope::ui
