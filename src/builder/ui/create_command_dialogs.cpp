#include "builder/ui/create_command_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/ui/catalog_file_dialog.h"
#include "app/ui/modal_dialog.h"

namespace tallyscope::ui {

void ConfigureSaveDialog(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setWindowTitle(QStringLiteral("保存一个KT文件"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Replacing an existing catalog is not asked about.
  ConfigureCatalogFileDialog(dialog);
}

StandardCreateCommandDialogs::StandardCreateCommandDialogs() = default;

StandardCreateCommandDialogs::~StandardCreateCommandDialogs() { delete saveDialog_.data(); }

std::optional<QString> StandardCreateCommandDialogs::ChooseFolder(QWidget* parent,
                                                                  const QString& title) {
  QFileDialog dialog(parent, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  QCheckBox* enterArchives = AddEnterArchivesBox(dialog, entersArchives_);
  if (!ExecDialog(dialog)) return std::nullopt;
  entersArchives_ = enterArchives->isChecked();
  return dialog.selectedFiles().value(0);
}

QCheckBox* AddEnterArchivesBox(QFileDialog& dialog, bool checked) {
  auto* box = new QCheckBox(QStringLiteral("进入压缩包和光盘映像 (zip, tar, 7z, rar, iso ...)"), &dialog);
  box->setObjectName(QStringLiteral("EnterArchives"));
  box->setChecked(checked);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

std::optional<QString> StandardCreateCommandDialogs::ChooseTreeFile(QWidget* parent,
                                                                    const QString& proposedName) {
  if (saveDialog_ == nullptr) {
    saveDialog_ = new QFileDialog(parent);
    ConfigureSaveDialog(*saveDialog_);
  }
  QFileDialog& dialog = *saveDialog_;
  if (proposedName.isEmpty()) {
    // selectFile ignores an empty name, which would leave the last one
    // proposed or typed in the box.
    if (auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      nameBox->clear();
    }
  } else {
    dialog.selectFile(proposedName);
  }
  if (!ExecDialog(dialog)) return std::nullopt;
  const QString file = dialog.selectedFiles().value(0);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

void StandardCreateCommandDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  ExecDialog(box);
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
  ExecDialog(box);
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace tallyscope::ui
