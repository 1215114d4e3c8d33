#include "builder/ui/create_command.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "app/ui/local_path.h"
#include "app/ui/standard_error_box.h"

#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "shell/mount_table.h"

namespace tallyscope::ui {
namespace {

QString FromPath(const std::string& path) { return FromLocalPath(path); }
std::string ToPath(const QString& path) { return LocalPath(path); }

QString Count(uint64_t n) { return QLocale().toString(static_cast<qulonglong>(n)); }

}  // namespace

QString CompletionQuestionText(const QString& treeFile, const QString& listFile) {
  return QStringLiteral("完成创建") + treeFile + QStringLiteral("和") + listFile +
         QStringLiteral("文件.") + QStringLiteral("\r\n") + QStringLiteral("是否现在就立刻打开?");
}

QString BuildMessagesText(const std::vector<BuildMessage>& messages) {
  QStringList lines;
  for (const BuildMessage& message : messages) {
    lines << FromPath(BuildMessageText(message));
  }
  return lines.join(QLatin1Char('\n'));
}

QString ScanStoppedText() {
  return QStringLiteral("扫描已被取消: 目录中只有取消之前已扫描的文件夹和文件.");
}

QString ProgressText(const ScanProgress& progress) {
  QString reading;
  if (progress.archiveSize > 0) {
    reading = QStringLiteral("  (%1 / %2)")
                  .arg(QString::fromStdString(FormatSizeText(int64_t(progress.archiveRead))).trimmed(),
                       QString::fromStdString(FormatSizeText(int64_t(progress.archiveSize))).trimmed());
  }
  return FromPath(progress.currentFolder) + reading + QLatin1Char('\n') +
         QStringLiteral("已扫描 %1 个文件夹, %2 个文件, 共 %3")
             .arg(Count(progress.folders), Count(progress.files),
                  QString::fromStdString(FormatSizeText(progress.bytes)).trimmed());
}

CreateCommand::CreateCommand(CreateCommandWindow window,
                             std::unique_ptr<CreateCommandDialogs> dialogs, QObject* parent)
    : QObject(parent),
      window_(std::move(window)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<StandardCreateCommandDialogs>()),
      progressTimer_(new QTimer(this)) {
  progressTimer_->setObjectName(QStringLiteral("ZIPERROER"));
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, &CreateCommand::ShowLatestProgress);
  proposeName = [](const std::string& folder) {
    return shell::VolumeOrFolderName(PlainFolderPath(folder));
  };
  quitApplication = [] { QCoreApplication::quit(); };
  runBuild = [](CatalogBuild& build, const std::string& folder, const std::string& treeFile,
                const BuildOptions& buildOptions) { return build.Run(folder, treeFile, buildOptions); };
}

CreateCommand::~CreateCommand() {
  if (worker_.joinable()) {
    build_->AbortScan = true;
    worker_.join();
  }
}

void CreateCommand::Run() {
  if (Busy()) return;
  QWidget* parent = window_.window;
  const std::optional<QString> folder = dialogs_->ChooseFolder(
      parent, QStringLiteral("请选择一个目录(文件夹)来虚拟,以便生成KT和KL文件"));
  if (!folder) return;
  options.enterArchives = dialogs_->EntersArchives();
  if (folder->isEmpty()) {
    dialogs_->ShowMessage(parent, QStringLiteral("你选择的目录路径无效"));
    return;
  }
  QString proposed;
  try {
    proposed = FromPath(proposeName(ToPath(*folder)));
  } catch (const CatalogError& error) {
    window_.showStandardError(ErrorMessageText(error.what()));
    return;
  }
  const std::optional<QString> treeFile = dialogs_->ChooseTreeFile(parent, proposed);
  if (!treeFile) return;
  BuildCatalog(*folder, *treeFile);
}

void CreateCommand::BuildCatalog(const QString& folderPath, const QString& treeFile) {
  if (Busy()) return;
  build_ = std::make_unique<CatalogBuild>();
  {
    std::lock_guard lock(progressMutex_);
    progress_ = ScanProgress{};
    progress_.currentFolder = ToPath(folderPath);
    progressChanged_ = true;
  }
  build_->onProgress = [this](const ScanProgress& progress) {
    std::lock_guard lock(progressMutex_);
    progress_ = progress;
    progressChanged_ = true;
  };
  SetBusy(true);

  // The worker gets its own copies: nothing it reads changes under it.
  worker_ = std::thread([this, build = build_.get(), run = runBuild, buildOptions = options,
                         folder = ToPath(folderPath), tree = ToPath(treeFile)] {
    Outcome outcome;
    try {
      outcome.result = run(*build, folder, tree, buildOptions);
    } catch (const std::exception& error) {
      outcome.error = ErrorMessageText(error.what());
    }
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { BuildEnded(outcome); },
        Qt::QueuedConnection);
  });
}

void CreateCommand::CancelScan() {
  if (!Busy()) return;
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
    if (!progressChanged_) return;
    progress = progress_;
    progressChanged_ = false;
  }
  if (window_.showProgress) window_.showProgress(ProgressText(progress));
}

void CreateCommand::BuildEnded(const Outcome& outcome) {
  worker_.join();
  build_.reset();
  const bool cancelled = std::exchange(cancelled_, false);
  SetBusy(false);
  emit buildSaved();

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
    details = details.isEmpty() ? ScanStoppedText() : ScanStoppedText() + QLatin1Char('\n') + details;
  }
  const bool open = dialogs_->AskYesNo(window_.window, QStringLiteral("完成创建KT和KL文件"),
                                       CompletionQuestionText(treeFile, listFile), details);
  if (open && window_.openCatalog) window_.openCatalog(treeFile);
  emit buildFinished();
}

}  // namespace tallyscope::ui
