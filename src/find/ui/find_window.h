// The find window: searches the open catalog's list file or the current
// results, and saves them.
//
// The result pane's text is the only store of results. It shows the
// catalog's text converted for display; a search runs on the catalog's
// bytes, so a GBK catalog is searched byte for byte.
//
// Reading the list file, a search and building the pane's text run on a
// worker (one job at a time: the start button is disabled meanwhile), so the
// window stays usable. Closing the window stops the job.
//
// The widgets are built in find_window_layout.cpp; each keeps the name of
// the component it stands for as its object name.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "catalog/text_rules.h"
#include "find/ui/result_save_dialog.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

namespace tallyscope::ui {
struct FindJob;
}

class FindWindow : public QWidget {
  Q_OBJECT

 public:
  // openDialogFileName: the main window's open-dialog file name, asked on
  // every showing (it wins over the command line). commandLineTreeFile: the
  // program's first argument, or empty.
  FindWindow(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
             QWidget* parent = nullptr);
  ~FindWindow() override;

  // Runs the save dialog; nothing when the user cancelled. Tests replace it.
  using SaveDialogRunner =
      std::function<std::optional<tallyscope::ui::ResultSaveChoice>(QFileDialog&)>;
  void setSaveDialogRunner(SaveDialogRunner runner);
  // Shows an error that a command does not catch; the standard error box
  // unless replaced.
  using ErrorReporter = std::function<void(const QString&)>;
  void setErrorReporter(ErrorReporter reporter);
  // Called on the worker before the walk starts, with the job's stop flag.
  // Lets tests hold a search open until the window closes.
  using WalkHook = std::function<void(const std::atomic<bool>&)>;
  void setBeforeWalkHook(WalkHook hook);

  // The catalog whose list file the window searches, fixed on showing.
  const QString& searchTreeFile() const { return searchTreeFile_; }
  const QString& searchListFile() const { return searchListFile_; }

 signals:
  // A search has written its results (complete or stopped) to the pane.
  void searchFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void CentreOnMainWindowScreen();

  void LoadListFile();
  void StartSearch();
  void SaveResults();
  void StopWork();

  void StartJob(std::shared_ptr<tallyscope::ui::FindJob> job);
  void FinishJob();
  QString PaneText() const;
  void SetPaneDocument(class QTextDocument* document);
  bool PaneEdited() const;

  std::function<QString()> openDialogFileName_;
  QString commandLineTreeFile_;

  QString searchTreeFile_;
  QString searchListFile_;
  std::atomic<bool> stopSearch_{false};
  // Flavour of the catalog whose list file was last read; decides the
  // pane's display encoding and the header rule of the walk.
  tallyscope::CatalogFlavour flavour_;
  // The catalog bytes the pane shows, kept while the user does not edit it.
  std::shared_ptr<const std::string> paneBytes_;

  QToolButton* promptButton_ = nullptr;
  QLineEdit* patternEdit_ = nullptr;
  QToolButton* startButton_ = nullptr;
  QCheckBox* wholeFileBox_ = nullptr;
  QCheckBox* folderNamesBox_ = nullptr;
  QCheckBox* caseSensitiveBox_ = nullptr;
  QCheckBox* wildcardsBox_ = nullptr;
  QToolButton* saveButton_ = nullptr;
  QToolButton* closeButton_ = nullptr;
  QPlainTextEdit* resultPane_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusPanels_[3] = {};
  QFileDialog* saveDialog_ = nullptr;
  Qt::CursorShape paneCursor_ = Qt::IBeamCursor;

  SaveDialogRunner saveDialogRunner_;
  ErrorReporter errorReporter_;
  WalkHook beforeWalk_;

  bool placed_ = false;
  std::shared_ptr<tallyscope::ui::FindJob> job_;
  std::thread worker_;
};
