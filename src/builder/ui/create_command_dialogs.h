// The dialogs of the create command, behind an interface so that tests can
// answer them.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>

class QCheckBox;
class QFileDialog;
class QWidget;

namespace tallyscope::ui {

class CreateCommandDialogs {
 public:
  virtual ~CreateCommandDialogs() = default;

  // The folder picker (folders only). No value when cancelled; an empty text
  // when confirmed without a folder.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& title) = 0;
  // Whether archives and disc images are to be entered, as chosen with the
  // last folder.
  virtual bool EntersArchives() const { return true; }
  // Whether every file is to be read for its SHA-256, as chosen with the last
  // folder.
  virtual bool HashesFiles() const { return false; }
  // The save dialog, proposing the file name. No value when cancelled.
  virtual std::optional<QString> ChooseTreeFile(QWidget* parent, const QString& proposedName) = 0;
  // A plain message box captioned with the application title.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // Yes/No question; details (may be empty) go to the box's detailed text.
  // True for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                        const QString& details) = 0;
};

// The real dialogs. The save dialog is made once, over the first parent it
// is asked with, so that it comes back in the folder last used.
class StandardCreateCommandDialogs : public CreateCommandDialogs {
 public:
  StandardCreateCommandDialogs();
  ~StandardCreateCommandDialogs() override;

  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title) override;
  bool EntersArchives() const override { return entersArchives_; }
  bool HashesFiles() const override { return hashesFiles_; }
  std::optional<QString> ChooseTreeFile(QWidget* parent, const QString& proposedName) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                const QString& details) override;

 private:
  QPointer<QFileDialog> saveDialog_;
  bool entersArchives_ = true;
  bool hashesFiles_ = false;
};

// Adds the folder picker's check box (object name enterArchivesBox, checked):
// archives and disc images are entered as folders.
QCheckBox* AddEnterArchivesBox(QFileDialog& dialog, bool checked);

// Adds the folder picker's check box (object name hashFilesBox, unchecked at
// first): the SHA-256 of every file goes into the catalog record. It reads
// every byte, so it stays a choice.
QCheckBox* AddHashFilesBox(QFileDialog& dialog, bool checked);

// The save dialog's settings (object name createSaveDialog): title "保存一个KT文件",
// the filters *.KT (any letter case) and *.*, default suffix "KT" for a name
// typed without an extension, no question before replacing a file.
void ConfigureSaveDialog(QFileDialog& dialog);

}  // namespace tallyscope::ui
