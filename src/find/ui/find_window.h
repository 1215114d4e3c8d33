// The find window: searches the open catalog's list file or the current
// results, and saves them.
//
// The result pane's text is the only store of results. It holds the
// catalog's bytes (the list file's, or the results') and shows them
// converted; a search runs on those bytes, so a GBK catalog is searched byte
// for byte.
//
// Loading the list file, a search and a save run on a worker, one job at a
// time (the start button is disabled meanwhile, the status bar shows the
// progress of anything longer than a moment), so the window stays usable.
// Closing the window stops the job; the next showing starts at once, leaving
// a job it no longer wants to end by itself.
//
// The widgets are built in find_window_layout.cpp; each widget's object
// name says its role (patternEdit, startButton).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/text_rules.h"
#include "find/pane_text.h"
#include "find/ui/find_job.h"
#include "find/ui/result_save_dialog.h"
#include "widgets/worker_jobs.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QStatusBar;
class QToolButton;

namespace tallyscope::ui {

class ResultPane;

class FindWindow : public QWidget {
  Q_OBJECT

 public:
  // openDialogFileName: the catalog the main window offers (see
  // AttachFindWindow), asked on every showing and when the window follows
  // the main window; it wins over the command line. commandLineTreeFile: the
  // program's first argument, or empty.
  FindWindow(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
             QWidget* parent = nullptr);
  ~FindWindow() override;

  // Runs the save dialog; nothing when the user cancelled. Tests replace it.
  using SaveDialogRunner =
      std::function<std::optional<ResultSaveChoice>(QFileDialog&)>;
  void SetSaveDialogRunner(SaveDialogRunner runner);
  // Shows an error that a command does not catch; the standard error box
  // unless replaced.
  using ErrorReporter = std::function<void(const QString&)>;
  void SetErrorReporter(ErrorReporter reporter);
  // Called on the worker as a job starts (a search: before its walk), with
  // the job's kind and stop flag. Lets tests hold a job open.
  using WorkerHook = FindJob::Hook;
  void SetWorkerHook(WorkerHook hook);

  // Shows a folder of a catalog, and in it an entry, in the main window
  // (MainWindow::ShowCatalogEntry): the tree file, the folder's full path and
  // the entry's name, in the catalog's bytes. The result pane's 转到文件夹
  // item and Ctrl+Enter call it for the line they are given.
  using ShowCatalogEntry = std::function<void(const QString& treeFile, const QByteArray& folderPath,
                                              const QByteArray& entryName)>;
  void SetEntryShower(ShowCatalogEntry show);

  // Searches the catalog the main window now shows: at once while the
  // window is open (a running search stops and the pane shows the new
  // catalog's list file), else at the next showing.
  void FollowCatalog();

  // The catalog whose list file the window searches, fixed on showing.
  const QString& SearchTreeFile() const { return searchTreeFile_; }
  const QString& SearchListFile() const { return searchListFile_; }

 signals:
  // A search has written its results (complete or stopped) to the pane.
  void searchFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ListFileStamp;

  // The caption without the catalog's name.
  static QString BaseTitle();
  void BuildLayout();
  void CentreOnMainWindowScreen();

  void LoadListFile();
  void StartSearch();
  void SaveResults();
  void StopWork();

  // A result line's folder (and entry) in the main window.
  void ShowResultLine(int line);
  // The full path of a result line's entry (or folder) to the clipboard.
  void CopyResultPath(int line);
  // Puts 转到文件夹 and 复制完整路径 into the pane's menu for the line it was
  // opened on.
  void AddResultCommands(QMenu* menu, int line);
  // The pane's lines as the jump to a folder sees them: the only calls that
  // know how the pane holds its text. Lines count from 0; -1 is none.
  int CurrentResultLine() const;
  std::string ResultLineBytes(int line) const;

  void StartJob(std::shared_ptr<FindJob> job);
  void JobEnded(const std::shared_ptr<FindJob>& job);
  void FinishJob(FindJob& job);
  void ShowProgress();
  void ReleaseLater(std::shared_ptr<void> garbage);
  void SetPaneLines(tallyscope::PaneLines lines, const tallyscope::CatalogFlavour& flavour);

  std::function<QString()> openDialogFileName_;
  QString commandLineTreeFile_;

  QString searchTreeFile_;
  QString searchListFile_;
  // The catalog the pane's lines came from: the one 转到文件夹 shows.
  QString paneTreeFile_;
  // Flavour of the catalog whose list file was last read; decides the
  // pane's display encoding and the header rule of the walk.
  tallyscope::CatalogFlavour flavour_;
  // The list file the pane shows as loaded, while the user has neither
  // edited it nor searched: a showing of the same unchanged file keeps it.
  std::unique_ptr<ListFileStamp> paneLoadedFrom_;

  QToolButton* promptButton_ = nullptr;
  QLineEdit* patternEdit_ = nullptr;
  QToolButton* startButton_ = nullptr;
  QCheckBox* wholeFileBox_ = nullptr;
  QCheckBox* folderNamesBox_ = nullptr;
  QCheckBox* caseSensitiveBox_ = nullptr;
  QCheckBox* wildcardsBox_ = nullptr;
  QToolButton* saveButton_ = nullptr;
  QToolButton* closeButton_ = nullptr;
  ResultPane* resultPane_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusPanels_[3] = {};
  QProgressBar* progressBar_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  Qt::CursorShape paneCursor_ = Qt::IBeamCursor;

  SaveDialogRunner saveDialogRunner_;
  ErrorReporter errorReporter_;
  WorkerHook workerHook_;
  ShowCatalogEntry showCatalogEntry_;

  bool placed_ = false;
  // The job the window waits for; jobs it left (and releases of old texts)
  // run on until they end.
  std::shared_ptr<FindJob> job_;
  QElapsedTimer jobClock_;  // since job_ started
  std::vector<std::shared_ptr<FindJob>> running_;
  // Last, so that its threads are joined before anything they touch goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
