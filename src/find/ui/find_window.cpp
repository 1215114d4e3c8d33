#include "find/ui/find_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <string>

#include "catalog/catalog_file.h"
#include "catalog/encoding.h"
#include "catalog/folder_paths.h"
#include "find/result_location.h"
#include "find/ui/result_pane.h"
#include "widgets/found_count_text.h"
#include "widgets/local_path.h"
#include "widgets/modal_dialog.h"
#include "widgets/remembered_state.h"
#include "widgets/show_window.h"
#include "widgets/standard_error_box.h"
#include "widgets/worker_jobs.h"

namespace tallyscope::ui {

namespace {

// Work shorter than this shows no progress.
constexpr int kProgressDelayMs = 300;

}  // namespace

// What identifies a list file's content: its identity, and its tree file's,
// which decides the encoding.
struct FindWindow::ListFileStamp {
  std::string treeFile;
  tallyscope::FileIdentity list, tree;

  static std::unique_ptr<ListFileStamp> Of(const std::string& treeFile) {
    auto stamp = std::make_unique<ListFileStamp>();
    stamp->treeFile = treeFile;
    if (tallyscope::ReadFileIdentity(tallyscope::ListFilePathFor(treeFile), stamp->list) != 0) {
      return nullptr;
    }
    tallyscope::ReadFileIdentity(treeFile, stamp->tree);
    return stamp;
  }
  bool operator==(const ListFileStamp& other) const = default;
};

FindWindow::FindWindow(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      openDialogFileName_(std::move(openDialogFileName)),
      commandLineTreeFile_(std::move(commandLineTreeFile)) {
  BuildLayout();
  connect(startButton_, &QToolButton::clicked, this, &FindWindow::StartSearch);
  connect(patternEdit_, &QLineEdit::returnPressed, this, &FindWindow::StartSearch);
  CloseOnEscape(*this);
  connect(saveButton_, &QToolButton::clicked, this, &FindWindow::SaveResults);
  connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);
  connect(resultPane_, &ResultPane::textEdited, this, [this] { paneLoadedFrom_.reset(); });
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, &FindWindow::ShowProgress);
  // Commands on a result line: 转到文件夹 in the pane's menu, Ctrl+Enter on
  // the caret's line.
  connect(resultPane_, &ResultPane::contextMenuAboutToShow, this, &FindWindow::AddResultCommands);
  resultPane_->installEventFilter(this);

  saveDialogRunner_ = [](QFileDialog& dialog) -> std::optional<ResultSaveChoice> {
    if (!ExecDialog(dialog)) return std::nullopt;
    return ChoiceOf(dialog);
  };
  errorReporter_ = [this](const QString& message) {
    ShowStandardErrorBox(this, message);
  };
}

FindWindow::~FindWindow() {
  // The jobs' threads are joined as workers_ goes.
  for (const auto& running : running_) running->stop = true;
}

void FindWindow::SetSaveDialogRunner(SaveDialogRunner runner) {
  saveDialogRunner_ = std::move(runner);
}
void FindWindow::SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }
void FindWindow::SetWorkerHook(WorkerHook hook) { workerHook_ = std::move(hook); }
void FindWindow::SetEntryShower(ShowCatalogEntry show) { showCatalogEntry_ = std::move(show); }

void FindWindow::FollowCatalog() {
  if (isVisible()) LoadListFile();
}

void FindWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: no new showing
  if (!placed_) {
    if (!RememberedState::HasRememberedGeometry(*this)) CentreOnMainWindowScreen();
    placed_ = true;
  }
  // What the user types first is the pattern.
  patternEdit_->setFocus(Qt::ActiveWindowFocusReason);
  LoadListFile();
}

void FindWindow::closeEvent(QCloseEvent* event) {
  StopWork();
  // A closed window holds no text: a list file of millions of lines would
  // otherwise stay in memory until the next showing reads it again anyway.
  paneLoadedFrom_.reset();
  paneTreeFile_.clear();
  ReleaseLater(std::shared_ptr<tallyscope::PaneText>(resultPane_->clear()));
  event->accept();
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == resultPane_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
      ShowResultLine(CurrentResultLine());
      return true;
    }
    if (key->key() == Qt::Key_C && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
      CopyResultPath(CurrentResultLine());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- From a result to its folder -------------------------------------------------

int FindWindow::CurrentResultLine() const { return resultPane_->caretPosition().y(); }

std::string FindWindow::ResultLineBytes(int line) const {
  const tallyscope::PaneLines& lines = resultPane_->lines();
  if (line < 0 || size_t(line) >= lines.lineCount()) return {};
  return std::string(lines.Line(size_t(line)));
}

void FindWindow::ShowResultLine(int line) {
  if (!showCatalogEntry_ || line < 0 || paneTreeFile_.isEmpty()) return;
  const std::optional<tallyscope::ResultLocation> location = tallyscope::LocateResultLine(
      size_t(line), [this](size_t k) { return ResultLineBytes(int(k)); });
  if (!location) {
    QApplication::beep();
    return;
  }
  showCatalogEntry_(paneTreeFile_, QByteArray::fromStdString(location->folderPath),
                    QByteArray::fromStdString(location->entryName));
}

void FindWindow::CopyResultPath(int line) {
  if (line < 0) return;
  const std::optional<tallyscope::ResultLocation> location = tallyscope::LocateResultLine(
      size_t(line), [this](size_t k) { return ResultLineBytes(int(k)); });
  if (!location) {
    QApplication::beep();
    return;
  }
  const std::string path = tallyscope::EntryFullPath(location->folderPath, location->entryName, flavour_);
  QGuiApplication::clipboard()->setText(QString::fromStdString(tallyscope::ToUtf8(path, flavour_.encoding)));
}

void FindWindow::AddResultCommands(QMenu* menu, int line) {
  auto* goToFolder = new QAction(tr("转到文件夹(&G)"), menu);
  goToFolder->setObjectName(QStringLiteral("goToFolderAction"));
  goToFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  goToFolder->setEnabled(showCatalogEntry_ && line >= 0 && !paneTreeFile_.isEmpty());
  connect(goToFolder, &QAction::triggered, this, [this, line] { ShowResultLine(line); });
  auto* copyPath = new QAction(tr("复制完整路径"), menu);
  copyPath->setObjectName(QStringLiteral("copyPathAction"));
  copyPath->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  copyPath->setEnabled(line >= 0);
  connect(copyPath, &QAction::triggered, this, [this, line] { CopyResultPath(line); });
  QAction* first = menu->actions().value(0);
  menu->insertAction(first, goToFolder);
  menu->insertAction(first, copyPath);
  menu->insertSeparator(first);
}

void FindWindow::CentreOnMainWindowScreen() {
  // The main window is the parent, or the active window when the find
  // command is given.
  QWidget* mainWindow = parentWidget();
  if (!mainWindow && QApplication::activeWindow() != this) mainWindow = QApplication::activeWindow();
  QScreen* screen = mainWindow ? mainWindow->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void FindWindow::LoadListFile() {
  // A job left running (a search stopped by closing, or one still running
  // after a plain hide) would land on top of the list file: it is left to
  // end by itself.
  if (job_) {
    if (job_->kind != FindJob::Kind::Save) job_->stop = true;
    job_.reset();
    startButton_->setEnabled(true);
    saveButton_->setEnabled(true);
  }
  statusPanels_[0]->clear();

  if (!commandLineTreeFile_.isEmpty()) searchTreeFile_ = commandLineTreeFile_;
  const QString chosen = openDialogFileName_ ? openDialogFileName_() : QString();
  if (!chosen.isEmpty()) searchTreeFile_ = chosen;
  searchListFile_ =
      searchTreeFile_.isEmpty()
          ? QString()
          : FromLocalPath(tallyscope::ListFilePathFor(LocalPath(searchTreeFile_)));
  setWindowTitle(searchTreeFile_.isEmpty()
                     ? BaseTitle()
                     : BaseTitle() + QStringLiteral(" - ") + QFileInfo(searchTreeFile_).fileName());
  if (searchListFile_.isEmpty()) return;  // no catalog: the pane keeps its text

  const std::string treeFile = LocalPath(searchTreeFile_);
  const std::unique_ptr<ListFileStamp> stamp = ListFileStamp::Of(treeFile);
  if (stamp && paneLoadedFrom_ && *stamp == *paneLoadedFrom_ && !resultPane_->isEdited()) {
    resultPane_->scrollToStart();  // what a fresh load would show
    return;
  }
  auto job = std::make_shared<FindJob>();
  job->kind = FindJob::Kind::Load;
  job->treeFile = treeFile;
  resultPane_->viewport()->setCursor(Qt::BusyCursor);
  StartJob(std::move(job));
}

void FindWindow::StopWork() {
  // The walk ends at its next line; the partial results reach the hidden
  // pane when the worker posts them. A load ends without touching the pane.
  // A save is the user's file: it goes on to its end.
  if (job_ && job_->kind != FindJob::Kind::Save) job_->stop = true;
}

void FindWindow::SetPaneLines(tallyscope::PaneLines lines, const tallyscope::CatalogFlavour& flavour) {
  flavour_ = flavour;
  ReleaseLater(std::shared_ptr<tallyscope::PaneText>(
      resultPane_->setLines(std::move(lines), flavour.encoding)));
}

void FindWindow::StartSearch() {
  if (job_) return;  // one job at a time; the button is disabled meanwhile

  auto job = std::make_shared<FindJob>();
  job->kind = FindJob::Kind::Search;
  job->wholeFile = wholeFileBox_->isChecked();
  job->treeFile = LocalPath(searchTreeFile_);
  job->options.folderNames = folderNamesBox_->isChecked();
  job->options.caseSensitive = caseSensitiveBox_->isChecked();
  job->options.wildcards = wildcardsBox_->isChecked();
  job->flavour = flavour_;
  job->patternUtf8 = patternEdit_->text().toStdString();
  if (job->wholeFile) {
    // The list file the pane still shows unedited, unchanged on disk, is
    // searched where it is instead of being read again.
    const std::unique_ptr<ListFileStamp> stamp = ListFileStamp::Of(job->treeFile);
    const bool inPlace =
        stamp && paneLoadedFrom_ && *stamp == *paneLoadedFrom_ && !resultPane_->isEdited();
    std::unique_ptr<tallyscope::PaneText> shown = resultPane_->clear();
    if (inPlace) {
      // Taken from the pane rather than shared with it: the search may then
      // write its results over the text instead of holding both.
      job->wholeFile = false;
      job->source = std::move(static_cast<tallyscope::PaneLines&>(*shown));
    }
    ReleaseLater(std::shared_ptr<tallyscope::PaneText>(std::move(shown)));
  } else {
    job->source = resultPane_->lines();  // a copy: the user may go on editing
  }
  paneLoadedFrom_.reset();
  statusPanels_[0]->setText(tr("正在查找..."));
  startButton_->setCursor(Qt::WaitCursor);
  resultPane_->viewport()->setCursor(Qt::WaitCursor);
  StartJob(std::move(job));
}

void FindWindow::SaveResults() {
  if (job_) return;
  RememberedState::StartInRememberedFolder(*saveDialog_, QStringLiteral("findSave"));
  const std::optional<ResultSaveChoice> choice = saveDialogRunner_(*saveDialog_);
  if (!choice || choice->fileName.isEmpty()) return;
  RememberedState::RememberChoice(QStringLiteral("findSave"), choice->fileName);
  // Offered again next time, whatever happens to this save.
  OfferAgain(*saveDialog_, *choice);

  auto job = std::make_shared<FindJob>();
  job->kind = FindJob::Kind::Save;
  job->source = resultPane_->lines();
  job->flavour.encoding = resultPane_->encoding();
  job->savePath = LocalPath(choice->fileName);
  job->saveFormat =
      choice->asRtf() ? tallyscope::ResultFormat::Rtf : tallyscope::ResultFormat::PlainText;
  StartJob(std::move(job));
}

void FindWindow::ReleaseLater(std::shared_ptr<void> garbage) {
  auto job = std::make_shared<FindJob>();
  job->kind = FindJob::Kind::Release;
  job->garbage = std::move(garbage);
  StartJob(std::move(job));
}

void FindWindow::StartJob(std::shared_ptr<FindJob> job) {
  if (job->kind != FindJob::Kind::Release) {
    job->hook = workerHook_;
    job_ = job;
    startButton_->setEnabled(false);
    saveButton_->setEnabled(false);
    progressTimer_->start();
  }
  if (job == job_) jobClock_.start();
  running_.push_back(job);
  workers_.Start([job] { RunFindJob(*job); }, [this, job] { JobEnded(job); });
}

void FindWindow::JobEnded(const std::shared_ptr<FindJob>& job) {
  std::erase(running_, job);
  if (job->kind == FindJob::Kind::Release) return;
  if (job == job_) {
    job_.reset();
    FinishJob(*job);
  } else if (job->lines) {
    ReleaseLater(std::make_shared<tallyscope::PaneLines>(std::move(*job->lines)));
  } else if (!job->error.empty()) {
    // A save the window stopped waiting for.
    errorReporter_(ErrorMessageText(job->error));
  }
}

void FindWindow::FinishJob(FindJob& job) {
  progressTimer_->stop();
  progressBar_->hide();
  statusPanels_[1]->show();
  statusPanels_[2]->show();
  startButton_->setEnabled(true);
  saveButton_->setEnabled(true);

  const bool search = job.kind == FindJob::Kind::Search;
  if (job.lines && !isVisible()) {
    // Ended after the window closed: nothing is kept for a hidden pane.
    ReleaseLater(std::make_shared<tallyscope::PaneLines>(std::move(*job.lines)));
    job.lines.reset();
  }
  if (job.lines) {
    SetPaneLines(std::move(*job.lines), job.flavour);
    if (job.kind == FindJob::Kind::Load) paneLoadedFrom_ = ListFileStamp::Of(job.treeFile);
    // A search of the pane keeps the catalog its lines came from.
    if (job.kind == FindJob::Kind::Load || job.wholeFile) paneTreeFile_ = FromLocalPath(job.treeFile);
  }
  if (search) {
    statusPanels_[0]->setText(job.error.empty() ? FoundCountText(job.hitCount) : QString());
    paneCursor_ = Qt::PointingHandCursor;
    startButton_->unsetCursor();
  }
  resultPane_->viewport()->setCursor(paneCursor_);
  if (!job.error.empty()) errorReporter_(ErrorMessageText(job.error));
  if (search) emit searchFinished();
}

void FindWindow::ShowProgress() {
  if (!job_) return;
  if (jobClock_.elapsed() < kProgressDelayMs) return;
  const uint64_t total = job_->total;
  const uint64_t done = job_->done;
  progressBar_->setValue(total > 0 ? int(std::min<uint64_t>(100, done * 100 / total)) : 0);
  if (progressBar_->isHidden()) {
    statusPanels_[1]->hide();
    statusPanels_[2]->hide();
    progressBar_->show();
  }
}

}  // namespace tallyscope::ui
