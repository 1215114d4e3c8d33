// The create command of the main window: ask for a folder and a tree-file
// name, build the catalog on a worker thread while the window stays usable,
// then offer to open it.
//
// The build never waits for an answer: what it meets on the way (unreadable
// folders, damaged archives, sort and tree errors) is collected and shown
// afterwards as the completion question's details. Only one build runs at a
// time; the command's menu item and button are disabled meanwhile.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "builder/catalog_build.h"
#include "builder/ui/create_command_dialogs.h"
#include "widgets/worker_jobs.h"

class QTimer;
class QWidget;

namespace tallyscope::ui {

// What the command needs of the main window: a parent for its dialogs and
// four calls.
struct CreateCommandWindow {
  QWidget* window = nullptr;
  // Enters or leaves the busy state: wait cursor, progress panel shown, the
  // command's menu item and button disabled.
  std::function<void(bool busy)> setBusy;
  std::function<void(const QString& text)> showProgress;
  // Opens the new catalog as the open command would, remembering it as the
  // open dialog's file name.
  std::function<void(const QString& treeFile)> openCatalog;
  std::function<void(const QString& message)> showStandardError;
};

// "完成创建" + tree file + "和" + list file + "文件." CR LF "是否现在就立刻打开?"
QString CompletionQuestionText(const QString& treeFile, const QString& listFile);
// One line per message: the path and what went wrong.
QString BuildMessagesText(const std::vector<BuildMessage>& messages);
// The first line of the completion question's details after 取消.
QString ScanStoppedText();
// The question after a cancelled scan: the catalog holds only part of the
// folder.
QString PartialQuestionText(const QString& treeFile, const QString& listFile);
// The two lines of the progress panel.
QString ProgressText(const ScanProgress& progress);
// Before a catalog is saved under a name from the dialogs: refuses a name
// whose list file belongs to another catalog, and asks before replacing an
// existing catalog. True when the save may go ahead. (The unattended
// BuildCatalog replaces without asking.)
bool ConfirmCatalogTarget(CreateCommandDialogs& dialogs, QWidget* parent, const QString& treeFile);

class CreateCommand : public QObject {
  Q_OBJECT

 public:
  explicit CreateCommand(CreateCommandWindow window,
                         std::unique_ptr<CreateCommandDialogs> dialogs = nullptr,
                         QObject* parent = nullptr);
  // Waits for a running build, which is told to wind down and still saves.
  ~CreateCommand() override;

  // Asks for the folder and the tree file, then builds (新建).
  void Run();
  // The same for a folder chosen elsewhere (dropped on the main window):
  // asks only for the tree file.
  void RunFor(const QString& folder);
  // Starts the build and returns; the rest happens when it has saved.
  void BuildCatalog(const QString& folderPath, const QString& treeFile);
  bool Busy() const { return workers_.Busy(); }

  // The user stopped the scan (取消): a running build stops entering folders,
  // saves what it has and asks the completion question, whose details say
  // that the scan was stopped.
  void CancelScan();

  // The main window is closing: a running build stops entering folders,
  // saves what it has, and the application quits once it has saved (the
  // event loop is kept alive until then).
  void MainWindowClosing();

  // The proposed tree-file name for a folder (VolumeOrFolderName).
  std::function<std::string(const std::string&)> proposeName;
  // Ends the program after a build the closing window cut short.
  std::function<void()> quitApplication;
  // Runs the build on the worker thread: CatalogBuild::Run unless replaced.
  std::function<BuildResult(CatalogBuild&, const std::string& folder, const std::string& treeFile,
                            const BuildOptions&)>
      runBuild;
  BuildOptions options;

 signals:
  // The busy state has ended; the question or the error box comes next.
  void buildSaved();
  // The command is over: question answered, error shown, or program ending.
  void buildFinished();

 private:
  struct Outcome {
    BuildResult result;
    QString error;
  };

  void AskTreeFileAndBuild(const QString& folder);
  void SetBusy(bool busy);
  void BuildEnded(const Outcome& outcome);
  // Refreshes the progress panel from the worker's last report, every
  // 100 ms while busy.
  void ShowLatestProgress();

  CreateCommandWindow window_;
  std::unique_ptr<CreateCommandDialogs> dialogs_;
  QTimer* progressTimer_;

  std::unique_ptr<CatalogBuild> build_;
  bool closing_ = false;
  bool cancelled_ = false;

  std::mutex progressMutex_;
  ScanProgress progress_;  // guarded by progressMutex_
  bool progressChanged_ = false;
  // Last, so that the build's thread is joined before anything it touches
  // goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
