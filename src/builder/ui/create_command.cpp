/*
 * Runs the create command of the user interface. It asks for a folder and a target file through
 * the dialogs object, checks the target against other tree files in the same folder, then runs the
 * build on a worker and shows its progress. The build's onProgress stores the latest ScanProgress
 * under progressMutex_ and sets progressChanged_; a 100 ms timer on the UI thread picks it up and
 * formats it with ProgressText. Cancelling, closing the window and destruction all set the build's
 * AbortScan flag, and BuildEnded handles the outcome once the worker is done. Each entry point
 * returns early while Busy() is true.
 */
#include "builder/ui/create_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "catalog/text_rules.h"
#include "shell/mount_table.h"
#include "widgets/local_path.h"
#include "widgets/standard_error_box.h"

namespace tallyscope::ui {
namespace {

QString FromPath(const std::string& path) { return FromLocalPath(path); }
std::string ToPath(const QString& path) { return LocalPath(path); }

// Formats the number with the digit grouping of the current locale.
QString Count(uint64_t n) { return QLocale().toString(static_cast<qulonglong>(n)); }

}  // namespace

QString CompletionQuestionText(const QString& treeFile, const QString& listFile) {
  return QCoreApplication::translate("CreateCommand", "完成创建%1和%2文件.\r\n是否现在就立刻打开?")
      .arg(treeFile, listFile);
}

// One line per message, joined with newlines for the details of the final question.
QString BuildMessagesText(const std::vector<BuildMessage>& messages) {
  QStringList lines;
  for (const BuildMessage& message : messages) {
    lines << FromPath(BuildMessageText(message));
  }
  return lines.join(QLatin1Char('\n'));
}

QString PartialQuestionText(const QString& treeFile, const QString& listFile) {
  return QCoreApplication::translate(
             "CreateCommand",
             "扫描已被取消: %1和%2只包含取消之前已扫描的文件夹和文件.\r\n是否现在就立刻打开?")
      .arg(treeFile, listFile);
}

QString ScanStoppedText() {
  return QCoreApplication::translate("CreateCommand",
                                     "扫描已被取消: 目录中只有取消之前已扫描的文件夹和文件.");
}

// The first line is the folder being read, with how much of an archive has been read when one is
// being read. The second line holds the counts, then the hashing counts when there are any, then
// the rates.
QString ProgressText(const ScanProgress& progress) {
  QString reading;
  // An archiveSize of 0 leaves the byte pair out.
  if (progress.archiveSize > 0) {
    reading = QStringLiteral("  (%1 / %2)")
                  .arg(QString::fromStdString(FormatSizeText(int64_t(progress.archiveRead))).trimmed(),
                       QString::fromStdString(FormatSizeText(int64_t(progress.archiveSize))).trimmed());
  }
  QString rates;
  // Rates are rounded to the nearest whole number: 2.5 folders per second shows as 3.
  if (progress.foldersPerSecond > 0 || progress.filesPerSecond > 0) {
    // On a slow medium the folder shown may be waited for a while: the rates
    // say that the scan goes on.
    rates = QCoreApplication::translate("CreateCommand", "  (每秒 %1 个文件夹, %2 个文件)")
                .arg(Count(uint64_t(progress.foldersPerSecond + 0.5)),
                     Count(uint64_t(progress.filesPerSecond + 0.5)));
  }
  QString first = FromPath(progress.currentFolder) + reading;
  QString second = QCoreApplication::translate("CreateCommand", "已扫描 %1 个文件夹, %2 个文件, 共 %3")
                       .arg(Count(progress.folders), Count(progress.files),
                            QString::fromStdString(FormatSizeText(progress.bytes)).trimmed());
  // With hashFiles at 0, the hashing part is left out altogether.
  if (progress.hashFiles > 0) {
    // The scan is over once no folder is named; the hashing goes on.
    if (first.isEmpty()) first = QCoreApplication::translate("CreateCommand", "正在计算校验值");
    second += QCoreApplication::translate("CreateCommand", "; 校验值 %1 / %2 个文件 (%3)")
                  .arg(Count(progress.hashedFiles), Count(progress.hashFiles),
                       QString::fromStdString(FormatSizeText(int64_t(progress.hashedBytes))).trimmed());
  }
  return first + QLatin1Char('\n') + second + rates;
}

// Null dialogs fall back to the standard ones. proposeName, quitApplication and runBuild are hooks
// that get their default behaviour here.
CreateCommand::CreateCommand(CreateCommandWindow window,
                             std::unique_ptr<CreateCommandDialogs> dialogs, QObject* parent)
    : QObject(parent),
      window_(std::move(window)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<StandardCreateCommandDialogs>()),
      progressTimer_(new QTimer(this)) {
  progressTimer_->setObjectName(QStringLiteral("progressTimer"));
  // The timer runs only while busy (see SetBusy) and ticks every 100 ms.
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, &CreateCommand::ShowLatestProgress);
  proposeName = [](const std::string& folder) {
    return shell::VolumeOrFolderName(PlainFolderPath(folder));
  };
  quitApplication = [] { QCoreApplication::quit(); };
  runBuild = [](CatalogBuild& build, const std::string& folder, const std::string& treeFile,
                const BuildOptions& buildOptions) { return build.Run(folder, treeFile, buildOptions); };
}

// A build under way stops scanning and saves what it has; workers_ waits
// for it.
CreateCommand::~CreateCommand() {
  if (Busy()) build_->AbortScan = true;
}

void CreateCommand::Run() {
  if (Busy()) return;
  QWidget* parent = window_.window;
  const std::optional<QString> folder =
      dialogs_->ChooseFolder(parent, tr("请选择一个目录(文件夹)来虚拟,以便生成KT和KL文件"));
  if (!folder) return;
  // The archive and hashing choices are read as soon as a folder is chosen, before the empty-path
  // check, and stay in options for later runs.
  options.enterArchives = dialogs_->EntersArchives();
  options.hashContents = dialogs_->HashesFiles();
  // A cancelled dialog returns nothing and ends silently; an empty path that was returned gets a
  // message instead.
  if (folder->isEmpty()) {
    dialogs_->ShowMessage(parent, tr("你选择的目录路径无效"));
    return;
  }
  AskTreeFileAndBuild(*folder);
}

void CreateCommand::RunFor(const QString& folder) {
  // No folder dialog here: the current options are used as they are.
  if (Busy() || folder.isEmpty()) return;
  AskTreeFileAndBuild(folder);
}

void CreateCommand::AskTreeFileAndBuild(const QString& folder) {
  QWidget* parent = window_.window;
  QString proposed;
  try {
    // A CatalogError from proposeName is shown, and nothing is built.
    proposed = FromPath(proposeName(ToPath(folder)));
  } catch (const CatalogError& error) {
    window_.showStandardError(ErrorMessageText(error.what()));
    return;
  }
  const std::optional<QString> treeFile = dialogs_->ChooseTreeFile(parent, proposed);
  if (!treeFile) return;
  if (!ConfirmCatalogTarget(*dialogs_, parent, *treeFile)) return;
  BuildCatalog(folder, *treeFile);
}

// Returns false, after a message, when another kt file in the same folder maps to the same list
// file. Otherwise it asks before replacing whichever of the two files exists, and returns true
// when neither exists.
bool ConfirmCatalogTarget(CreateCommandDialogs& dialogs, QWidget* parent, const QString& treeFile) {
  const QFileInfo tree(treeFile);
  const QString listFile = QFileInfo(FromPath(ListFilePathFor(ToPath(treeFile)))).absoluteFilePath();
  // Another tree file whose list file this save would replace: "Work" beside
  // "Work.kt" both use "Work.kl".
  const QFileInfoList neighbours = tree.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden);
  for (const QFileInfo& other : neighbours) {
    if (other.absoluteFilePath() == tree.absoluteFilePath()) continue;
    // Only neighbours with the kt suffix, in any letter case, are compared.
    if (other.suffix().compare(QLatin1String("kt"), Qt::CaseInsensitive) != 0) continue;
    const QString othersList =
        QFileInfo(FromPath(ListFilePathFor(ToPath(other.absoluteFilePath())))).absoluteFilePath();
    if (othersList != listFile) continue;
    dialogs.ShowMessage(parent, QCoreApplication::translate("tallyscope::ui::CreateCommand", "不能保存为%1：它的KL文件%2属于另一个KT文件%3。")
                                    .arg(tree.absoluteFilePath(), listFile, other.absoluteFilePath()));
    return false;
  }
  QStringList existing;
  if (tree.exists()) existing << tree.absoluteFilePath();
  if (QFileInfo::exists(listFile)) existing << listFile;
  if (existing.isEmpty()) return true;
  return dialogs.AskYesNo(
      parent, QCoreApplication::translate("tallyscope::ui::CreateCommand", "确认替换"),
      QCoreApplication::translate("tallyscope::ui::CreateCommand", "%1已存在。\r\n要替换吗?", nullptr, int(existing.size()))
          .arg(existing.join(QCoreApplication::translate("tallyscope::ui::CreateCommand", "和"))),
      {});
}

void CreateCommand::BuildCatalog(const QString& folderPath, const QString& treeFile) {
  if (Busy()) return;
  // A new CatalogBuild for each run. The worker gets its raw pointer, and build_ keeps it alive
  // until BuildEnded resets it.
  build_ = std::make_unique<CatalogBuild>();
  {
    std::lock_guard lock(progressMutex_);
    // Progress starts from zero with the chosen folder named, so the first tick has something to
    // show before the build reports.
    progress_ = ScanProgress{};
    progress_.currentFolder = ToPath(folderPath);
    progressChanged_ = true;
  }
  // Called by the build, which runs on the worker. It only copies under the mutex; formatting
  // happens on the UI thread.
  build_->onProgress = [this](const ScanProgress& progress) {
    std::lock_guard lock(progressMutex_);
    progress_ = progress;
    progressChanged_ = true;
  };
  SetBusy(true);

  // The worker gets its own copies: nothing it reads changes under it.
  auto outcome = std::make_shared<Outcome>();
  workers_.Start(
      [outcome, build = build_.get(), run = runBuild, buildOptions = options,
       folder = ToPath(folderPath), tree = ToPath(treeFile)] {
        try {
          // Any std::exception from the run becomes the error text, and result keeps its default
          // value.
          outcome->result = run(*build, folder, tree, buildOptions);
        } catch (const std::exception& error) {
          outcome->error = ErrorMessageText(error.what());
        }
      },
      [this, outcome] { BuildEnded(*outcome); });
}

void CreateCommand::CancelScan() {
  if (!Busy()) return;
  // cancelled_ only changes the wording in BuildEnded; the build itself stops through AbortScan.
  cancelled_ = true;
  build_->AbortScan = true;
}

void CreateCommand::MainWindowClosing() {
  if (!Busy()) return;
  closing_ = true;
  // The program ends only once the worker has saved both files.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  build_->AbortScan = true;
}

void CreateCommand::SetBusy(bool busy) {
  if (busy) {
    progressTimer_->start();
    ShowLatestProgress();
  } else {
    progressTimer_->stop();
  }
  if (window_.setBusy) window_.setBusy(busy);
}

void CreateCommand::ShowLatestProgress() {
  ScanProgress progress;
  {
    std::lock_guard lock(progressMutex_);
    // With nothing new since the last tick, the shown text is left alone.
    if (!progressChanged_) return;
    // Copied under the lock and formatted outside it, so the worker only ever waits for the copy.
    progress = progress_;
    progressChanged_ = false;
  }
  if (window_.showProgress) window_.showProgress(ProgressText(progress));
}

void CreateCommand::BuildEnded(const Outcome& outcome) {
  // build_ is released and cancelled_ reset before any dialog below, so a new run can start
  // afterwards.
  build_.reset();
  const bool cancelled = std::exchange(cancelled_, false);
  SetBusy(false);
  // buildSaved is emitted on every ending, with an error or without, and buildFinished follows on
  // each path below.
  emit buildSaved();

  // While closing, no question is asked: an error is still shown when showStandardError is set,
  // and then the application quits.
  if (closing_) {
    closing_ = false;
    if (!outcome.error.isEmpty() && window_.showStandardError) window_.showStandardError(outcome.error);
    emit buildFinished();
    quitApplication();
    return;
  }
  if (!outcome.error.isEmpty()) {
    window_.showStandardError(outcome.error);
    emit buildFinished();
    return;
  }
  const QString treeFile = FromPath(outcome.result.treeFile);
  const QString listFile = FromPath(outcome.result.listFile);
  QString details = BuildMessagesText(outcome.result.messages);
  if (cancelled) {
    // The cancel notice comes first in the details, above any build messages.
    details = details.isEmpty() ? ScanStoppedText() : ScanStoppedText() + QLatin1Char('\n') + details;
  }
  // A cancelled scan says so in the question itself, not only in its details.
  const bool open = cancelled
                        ? dialogs_->AskYesNo(window_.window, tr("创建已取消"),
                                             PartialQuestionText(treeFile, listFile), details)
                        : dialogs_->AskYesNo(window_.window, tr("完成创建KT和KL文件"),
                                             CompletionQuestionText(treeFile, listFile), details);
  if (open && window_.openCatalog) window_.openCatalog(treeFile);
  emit buildFinished();
}

}  // namespace tallyscope::ui
