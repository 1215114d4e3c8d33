#include "builder/ui/create_command.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "shell/mount_table.h"

namespace tallyscope::ui {
namespace {

QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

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

QString ProgressText(const ScanProgress& progress) {
  return FromPath(progress.currentFolder) + QLatin1Char('\n') +
         QStringLiteral("已扫描 %1 个文件夹, %2 个文件, 共 %3")
             .arg(Count(progress.folders), Count(progress.files),
                  QString::fromStdString(FormatSizeText(progress.bytes)).trimmed());
}

CreateCommand::CreateCommand(CreateCommandWindow window,
                             std::unique_ptr<CreateCommandDialogs> dialogs, QObject* parent)
    : QObject(parent),
      window_(std::move(window)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<StandardCreateCommandDialogs>()),
      ZIPERROER(new QTimer(this)) {
  ZIPERROER->setObjectName(QStringLiteral("ZIPERROER"));
  ZIPERROER->setInterval(100);
  connect(ZIPERROER, &QTimer::timeout, this, &CreateCommand::ZIPERROERTimer);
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

void CreateCommand::create1Click() {
  if (Busy()) return;
  QWidget* parent = window_.window;
  const std::optional<QString> folder = dialogs_->ChooseFolder(
      parent, QStringLiteral("请选择一个目录(文件夹)来虚拟,以便生成KT和KL文件"));
  if (!folder) return;
  if (folder->isEmpty()) {
    dialogs_->ShowMessage(parent, QStringLiteral("你选择的目录路径无效"));
    return;
  }
  QString proposed;
  try {
    proposed = FromPath(proposeName(ToPath(*folder)));
  } catch (const CatalogError& error) {
    window_.showStandardError(QString::fromStdString(error.what()));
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
  EnterBusyState();

  // The worker gets its own copies: nothing it reads changes under it.
  worker_ = std::thread([this, build = build_.get(), run = runBuild, buildOptions = options,
                         folder = ToPath(folderPath), tree = ToPath(treeFile)] {
    Outcome outcome;
    try {
      outcome.result = run(*build, folder, tree, buildOptions);
    } catch (const std::exception& error) {
      outcome.error = QString::fromStdString(error.what());
    }
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { BuildEnded(outcome); },
        Qt::QueuedConnection);
  });
}

void CreateCommand::MainWindowClosing() {
  if (!Busy()) return;
  closing_ = true;
  // The program ends only once the worker has saved both files.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  build_->AbortScan = true;
}

void CreateCommand::EnterBusyState() {
  if (window_.window != nullptr) window_.window->setCursor(Qt::WaitCursor);
  ZIPERROER->start();
  if (window_.tree != nullptr) window_.tree->setCursor(Qt::WaitCursor);
  if (window_.list != nullptr) window_.list->setCursor(Qt::WaitCursor);
  if (window_.createAction != nullptr) window_.createAction->setEnabled(false);
  if (window_.createButton != nullptr) window_.createButton->setEnabled(false);
  ZIPERROERTimer();
  if (window_.progressPanel != nullptr) {
    window_.progressPanel->show();
    window_.progressPanel->raise();
  }
}

void CreateCommand::LeaveBusyState() {
  if (window_.window != nullptr) window_.window->unsetCursor();
  if (window_.tree != nullptr) window_.tree->unsetCursor();
  if (window_.list != nullptr) window_.list->unsetCursor();
  ZIPERROER->stop();
  if (window_.progressPanel != nullptr) window_.progressPanel->hide();
  if (window_.createAction != nullptr) window_.createAction->setEnabled(true);
  if (window_.createButton != nullptr) window_.createButton->setEnabled(true);
}

void CreateCommand::ZIPERROERTimer() {
  ScanProgress progress;
  {
    std::lock_guard lock(progressMutex_);
    if (!progressChanged_) return;
    progress = progress_;
    progressChanged_ = false;
  }
  if (QLabel* label = ProgressLabel()) label->setText(ProgressText(progress));
}

QLabel* CreateCommand::ProgressLabel() {
  if (progressLabel_ != nullptr || window_.progressPanel == nullptr) return progressLabel_;
  progressLabel_ = qobject_cast<QLabel*>(window_.progressPanel);
  if (progressLabel_ == nullptr) {
    progressLabel_ = new QLabel(window_.progressPanel);
    progressLabel_->setObjectName(QStringLiteral("PpathText"));
    auto* layout = new QVBoxLayout(window_.progressPanel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(progressLabel_);
  }
  progressLabel_->setTextFormat(Qt::PlainText);
  return progressLabel_;
}

void CreateCommand::BuildEnded(const Outcome& outcome) {
  worker_.join();
  build_.reset();
  LeaveBusyState();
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
  const bool open = dialogs_->AskYesNo(window_.window, QStringLiteral("完成创建KT和KL文件"),
                                       CompletionQuestionText(treeFile, listFile),
                                       BuildMessagesText(outcome.result.messages));
  if (open) {
    window_.setOpenDialogFileName(treeFile);
    try {
      window_.openCatalog(treeFile);
    } catch (const CatalogError& error) {
      window_.showStandardError(QString::fromStdString(error.what()));
    }
  }
  emit buildFinished();
}

}  // namespace tallyscope::ui
