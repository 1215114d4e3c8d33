/*
 * Implements the real dialogs of the create command with Qt widgets: a folder picker that carries
 * two check boxes, a save dialog kept between calls, a plain message box and a Yes/No question
 * with translated buttons. The folder picker copies its boxes' states into entersArchives_ and
 * hashesFiles_ only when confirmed, so EntersArchives and HashesFiles report the choice made with
 * the last confirmed folder. Both pickers start in the folder remembered under their own key and
 * remember what was confirmed.
 */
#include "builder/ui/create_command_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "widgets/catalog_file_dialog.h"
#include "widgets/modal_dialog.h"
#include "widgets/remembered_state.h"

namespace tallyscope::ui {

void ConfigureSaveDialog(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("createSaveDialog"));
  dialog.setWindowTitle(QCoreApplication::translate("CreateCommandDialogs", "保存一个KT文件"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Replacing an existing catalog is not asked about.
  ConfigureCatalogFileDialog(dialog);
}

StandardCreateCommandDialogs::StandardCreateCommandDialogs() = default;

// The save dialog is a child of the parent it was first made over, so it may already have gone
// with that parent; the QPointer then holds null and the delete does nothing.
StandardCreateCommandDialogs::~StandardCreateCommandDialogs() { delete saveDialog_.data(); }

std::optional<QString> StandardCreateCommandDialogs::ChooseFolder(QWidget* parent,
                                                                  const QString& title) {
  QFileDialog dialog(parent, title);
  // The check boxes go into the dialog's own grid layout, which only the Qt-drawn dialog has.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  QCheckBox* enterArchives = AddEnterArchivesBox(dialog, entersArchives_);
  QCheckBox* hashFiles = AddHashFilesBox(dialog, hashesFiles_);
  RememberedState::StartInRememberedFolder(dialog, QStringLiteral("createFolder"));
  // On cancel both boxes' earlier choices and the remembered folder stay as they were.
  if (!ExecDialog(dialog)) return std::nullopt;
  entersArchives_ = enterArchives->isChecked();
  hashesFiles_ = hashFiles->isChecked();
  RememberedState::RememberChoice(QStringLiteral("createFolder"), dialog.selectedFiles().value(0));
  // value(0) gives an empty text when nothing was selected, which is what callers get for a
  // confirm without a folder.
  return dialog.selectedFiles().value(0);
}

namespace {

QCheckBox* AddPickerBox(QFileDialog& dialog, const QString& text, const QString& name,
                        bool checked) {
  auto* box = new QCheckBox(text, &dialog);
  box->setObjectName(name);
  box->setChecked(checked);
  // The box goes on a new row below all existing ones, spanning every column; without a grid it
  // stays an unplaced child of the dialog.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

}  // namespace

QCheckBox* AddEnterArchivesBox(QFileDialog& dialog, bool checked) {
  return AddPickerBox(
      dialog,
      QCoreApplication::translate("CreateCommandDialogs",
                                  "进入压缩包和光盘映像 (zip, tar, 7z, rar, iso ...)"),
      QStringLiteral("enterArchivesBox"), checked);
}

QCheckBox* AddHashFilesBox(QFileDialog& dialog, bool checked) {
  return AddPickerBox(dialog,
                      QCoreApplication::translate("CreateCommandDialogs",
                                                  "计算文件的SHA-256校验值（读取每个文件，较慢）"),
                      QStringLiteral("hashFilesBox"), checked);
}

std::optional<QString> StandardCreateCommandDialogs::ChooseTreeFile(QWidget* parent,
                                                                    const QString& proposedName) {
  // Made once, over the parent of the first call; later parents are not used. If that parent has
  // been destroyed, the QPointer is null and a new dialog is made here.
  if (saveDialog_ == nullptr) {
    saveDialog_ = new QFileDialog(parent);
    ConfigureSaveDialog(*saveDialog_);
  }
  QFileDialog& dialog = *saveDialog_;
  RememberedState::StartInRememberedFolder(dialog, QStringLiteral("createSave"));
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
  // An empty selection is treated as a cancel, so nothing is remembered.
  if (file.isEmpty()) return std::nullopt;
  RememberedState::RememberChoice(QStringLiteral("createSave"), file);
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
  box.setObjectName(QStringLiteral("completionQuestion"));
  // Plain text, so paths holding characters such as < or & are shown as they are.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  box.button(QMessageBox::Yes)
      ->setText(QCoreApplication::translate("CreateCommandDialogs", "是(&Y)"));
  box.button(QMessageBox::No)
      ->setText(QCoreApplication::translate("CreateCommandDialogs", "否(&N)"));
  if (!details.isEmpty()) box.setDetailedText(details);
  ExecDialog(box);
  // Any way of closing the box other than the Yes button counts as No.
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace tallyscope::ui
