#include "find/ui/find_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QToolButton>
#include <malloc.h>

#include <exception>
#include <string>

#include "app/ui/standard_error_box.h"
#include "catalog/encoding.h"
#include "find/result_file.h"
#include "find/search_session.h"
#include "find/ui/find_job.h"

using tallyscope::ui::FindJob;
using tallyscope::ui::ResultSaveChoice;

namespace {

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

FindWindow::FindWindow(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      openDialogFileName_(std::move(openDialogFileName)),
      commandLineTreeFile_(std::move(commandLineTreeFile)) {
  BuildLayout();
  connect(startButton_, &QToolButton::clicked, this, &FindWindow::StartSearch);
  connect(saveButton_, &QToolButton::clicked, this, &FindWindow::SaveResults);
  connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);

  saveDialogRunner_ = [](QFileDialog& dialog) -> std::optional<ResultSaveChoice> {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return tallyscope::ui::ChoiceOf(dialog);
  };
  errorReporter_ = [this](const QString& message) {
    tallyscope::ui::ShowStandardErrorBox(this, message);
  };
}

FindWindow::~FindWindow() {
  stopSearch_ = true;
  if (worker_.joinable()) worker_.join();
}

void FindWindow::setSaveDialogRunner(SaveDialogRunner runner) {
  saveDialogRunner_ = std::move(runner);
}
void FindWindow::setErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }
void FindWindow::setBeforeWalkHook(WalkHook hook) { beforeWalk_ = std::move(hook); }

void FindWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: no new showing
  if (!placed_) {
    CentreOnMainWindowScreen();
    placed_ = true;
  }
  LoadListFile();
}

void FindWindow::closeEvent(QCloseEvent* event) {
  StopWork();
  event->accept();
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
  // A search stopped by closing, or still running after a plain hide: its
  // results would land on top of the list file.
  if (job_) {
    stopSearch_ = true;
    FinishJob();
  }
  stopSearch_ = false;
  statusPanels_[0]->clear();

  if (!commandLineTreeFile_.isEmpty()) searchTreeFile_ = commandLineTreeFile_;
  const QString chosen = openDialogFileName_ ? openDialogFileName_() : QString();
  if (!chosen.isEmpty()) searchTreeFile_ = chosen;
  searchListFile_ =
      searchTreeFile_.isEmpty()
          ? QString()
          : QFile::decodeName(tallyscope::ListFilePathFor(LocalPath(searchTreeFile_)).c_str());
  if (searchListFile_.isEmpty()) return;  // no catalog: the pane keeps its text

  auto job = std::make_shared<FindJob>();
  job->kind = FindJob::Kind::Load;
  job->treeFile = LocalPath(searchTreeFile_);
  resultPane_->viewport()->setCursor(Qt::BusyCursor);
  StartJob(std::move(job));
}

void FindWindow::StopWork() {
  // The walk ends at its next line; the partial results reach the hidden
  // pane when the worker posts them.
  stopSearch_ = true;
}

QString FindWindow::PaneText() const {
  // The raw text keeps no-break spaces; blocks end in U+2029.
  QString text = resultPane_->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

bool FindWindow::PaneEdited() const {
  return !paneBytes_ || resultPane_->document()->isModified();
}

void FindWindow::SetPaneDocument(QTextDocument* document) {
  // The editor deletes the document it made itself; ours are the pane's
  // children.
  QTextDocument* previous = resultPane_->document();
  if (previous && previous->parent() != resultPane_) previous = nullptr;
  document->setParent(resultPane_);
  document->setModified(false);
  resultPane_->setDocument(document);
  if (previous) {
    delete previous;
    // A million lines leave hundreds of megabytes of freed blocks behind;
    // hand them back rather than keep them until the next big document.
    malloc_trim(0);
  }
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
  if (job->wholeFile) {
    resultPane_->clear();
    paneBytes_.reset();
  } else if (!PaneEdited()) {
    job->paneBytes = paneBytes_;  // spares converting a million lines back
  } else {
    job->paneUtf8 = PaneText().toStdString();
  }
  job->patternUtf8 = patternEdit_->text().toStdString();

  startButton_->setCursor(Qt::WaitCursor);
  resultPane_->viewport()->setCursor(Qt::WaitCursor);
  StartJob(std::move(job));
}

void FindWindow::StartJob(std::shared_ptr<FindJob> job) {
  job->font = resultPane_->font();
  job->owner = thread();
  job->beforeWalk = beforeWalk_;
  job_ = job;
  startButton_->setEnabled(false);

  worker_ = std::thread([this, job] {
    try {
      RunFindJob(*job, stopSearch_);
    } catch (const std::exception& e) {
      job->error = QString::fromStdString(e.what());
    }
    // The window outlives the thread (its destructor joins it), and an
    // event still queued when it goes is dropped with it.
    QMetaObject::invokeMethod(
        this, [this, job] {
          if (job_ == job) FinishJob();
        },
        Qt::QueuedConnection);
  });
}

void FindWindow::FinishJob() {
  if (worker_.joinable()) worker_.join();
  const std::shared_ptr<FindJob> job = std::move(job_);
  job_.reset();

  const bool search = job->kind == FindJob::Kind::Search;
  if (job->error.isEmpty()) {
    if (job->document) {
      flavour_ = job->flavour;
      paneBytes_ = job->documentBytes;
      SetPaneDocument(std::exchange(job->document, nullptr));
    }
    if (search) statusPanels_[0]->setText(job->statusText);
  }
  if (search) {
    paneCursor_ = Qt::PointingHandCursor;
    startButton_->unsetCursor();
  }
  resultPane_->viewport()->setCursor(paneCursor_);
  startButton_->setEnabled(true);
  if (!job->error.isEmpty()) errorReporter_(job->error);
  if (search) emit searchFinished();
}

void FindWindow::SaveResults() {
  const std::optional<ResultSaveChoice> choice = saveDialogRunner_(*saveDialog_);
  if (!choice || choice->fileName.isEmpty()) return;
  // Offered again next time, whatever happens to this save.
  tallyscope::ui::OfferAgain(*saveDialog_, *choice);

  // The pane's lines in the catalog's bytes.
  const std::string edited =
      PaneEdited() ? tallyscope::FromUtf8(PaneText().toStdString(), flavour_.encoding)
                   : std::string();
  const std::string_view text = PaneEdited() ? std::string_view(edited) : *paneBytes_;
  try {
    tallyscope::SaveResults(
        LocalPath(choice->fileName),
        choice->asRtf() ? tallyscope::ResultFormat::Rtf : tallyscope::ResultFormat::PlainText,
        flavour_.encoding, [text](const auto& line) {
          for (const std::string_view each : tallyscope::SplitSourceLines(text)) {
            if (!line(each)) return;
          }
        });
  } catch (const std::exception& e) {
    errorReporter_(QString::fromStdString(e.what()));
  }
}
