#include "find/ui/find_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <malloc.h>

#include <exception>
#include <string>
#include <vector>

#include "app/ui/song_font.h"
#include "app/ui/standard_error_box.h"
#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/encoding.h"
#include "find/catalog_search.h"
#include "find/rtf_writer.h"

using namespace tallyscope;

namespace {

// The dialog shows runs of blanks in these as one.
const QStringList kSaveFileTypes = {QStringLiteral("Rich TEXT File  (*.rtf)"),
                                    QStringLiteral("*.*"),
                                    QStringLiteral("TEXT FILE(*.txt)")};
constexpr int kPlainTextFileType = 2;  // 0-based: "TEXT FILE(*.txt)"

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Reads a whole list file; false when it cannot be opened or read, or is
// damaged (a line longer than any catalog holds).
bool TryReadWholeFile(const std::string& path, std::string& bytes) {
  if (path.empty()) return false;
  return ReadCatalogFile(path, UINT64_MAX, /*endAtNul=*/false, bytes) == 0;
}

// Catalog bytes to the pane's display text, every line end made LF so that
// each line is one block of the editor. CR and LF are never part of a
// GB18030 character, so the line ends are mended before converting.
QString DisplayText(std::string_view bytes, TextEncoding encoding) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      text += bytes[i];
      continue;
    }
    text += '\n';
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (encoding == TextEncoding::Utf8) return QString::fromStdString(text);
  return QString::fromStdString(ToUtf8(text, encoding));
}

// The pane's document, built away from the interface thread and handed to
// `owner`. Every block's layout is made here: the editor would otherwise
// make them, a million of them, on the interface thread when it takes the
// document.
QTextDocument* BuildPaneDocument(const QString& text, const QFont& font, QThread* owner) {
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDefaultFont(font);
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  document->setDefaultTextOption(option);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setPlainText(text);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) block.layout();
  document->setUndoRedoEnabled(true);
  document->moveToThread(owner);
  return document;
}

// Lines of the pane's text as the editor holds it: a line end after the last
// line adds no empty line.
std::vector<std::string_view> PaneLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

QToolButton* FlatButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QCheckBox* CheckBox(const QString& text, const char* name, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  box->setChecked(checked);
  return box;
}

}  // namespace

// One job of the worker thread: loading the list file into the pane, or a
// search. The inputs are taken on the interface thread; the worker leaves
// the outputs for it and posts the end.
struct FindWindow::PaneJob {
  enum class Kind { Load, Search };
  Kind kind = Kind::Load;
  bool wholeFile = false;
  std::string treeFile;
  std::string listFile;
  // The current results, when not searching the whole file: the bytes the
  // pane was filled from while the user has not edited it, else its text.
  std::shared_ptr<const std::string> paneBytes;
  std::string paneUtf8;
  std::string patternUtf8;  // as typed, blanks included; the walk folds it
  SearchOptions options;
  QFont font;
  QThread* owner = nullptr;
  WalkHook beforeWalk;

  CatalogFlavour flavour;
  QTextDocument* document = nullptr;  // the pane's new document, if any
  std::shared_ptr<const std::string> documentBytes;  // what it shows, catalog bytes
  QString statusText;
  QString error;

  ~PaneJob() { delete document; }  // when never taken
};

namespace {

// The worker's part of a job. Loading: the list file, unless it cannot be
// read or the window closed meanwhile. Searching: the walk over the list
// file or the current results, stopped by `stop`.
void RunPaneJob(FindWindow::PaneJob& job, const std::atomic<bool>& stop) {
  const bool load = job.kind == FindWindow::PaneJob::Kind::Load;
  std::string source;
  if (load || job.wholeFile) {
    if (TryReadWholeFile(job.listFile, source)) {
      job.flavour = DetectCatalogFlavourOfTreeFile(
          job.treeFile,
          std::string_view(source).substr(0, std::min(source.size(), kListFileSampleBytes)));
    } else if (load) {
      return;  // the pane keeps its text
    }
  } else if (!job.paneBytes) {
    source = FromUtf8(job.paneUtf8, job.flavour.encoding);
    std::string().swap(job.paneUtf8);
  }

  std::string text;
  if (load) {
    if (stop) return;  // closed while loading: the next showing loads again
    text = std::move(source);
  } else {
    job.options.flavour = job.flavour;
    // A pattern character that the catalog's bytes cannot hold finds
    // nothing; put in as '?' it would be a wildcard.
    const CatalogText pattern = ToCatalogText(job.patternUtf8, job.flavour.encoding);
    if (job.beforeWalk) job.beforeWalk(stop);
    const SearchResult result =
        pattern.unconvertible.empty()
            ? SearchText(job.paneBytes ? *job.paneBytes : source, pattern.bytes, job.options, &stop)
            : SearchResult{};
    text = ResultText(result, job.flavour.encoding);
    job.statusText = QString::fromStdString(StatusText(result.hitCount));
  }
  job.document = BuildPaneDocument(DisplayText(text, job.flavour.encoding), job.font, job.owner);
  job.documentBytes = std::make_shared<const std::string>(std::move(text));
}

}  // namespace

FindWindow::FindWindow(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
               QWidget* parent)
    : QWidget(parent, Qt::Window),
      openDialogFileName_(std::move(openDialogFileName)),
      commandLineTreeFile_(std::move(commandLineTreeFile)) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("查找文件"));
  setFont(ui::SongFont());
  resize(570, 352);

  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  auto* row1 = new QHBoxLayout;
  row1->setContentsMargins(2, 2, 2, 1);
  row1->setSpacing(4);
  SpeedButton1 = FlatButton(QStringLiteral("请输入要查找的内容:"), "SpeedButton1", this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  Button1 = FlatButton(QStringLiteral("开始查找"), "Button1", this);
  CheckBoxAllinFile = CheckBox(QStringLiteral("全文件查找"), "CheckBoxAllinFile", false, this);
  CheckBoxAllinFile->setToolTip(
      QStringLiteral("如果选中则全文件查找,否则在当前结果列表中查找的"));
  row1->addWidget(SpeedButton1);
  row1->addWidget(Edit1, 1);
  row1->addWidget(Button1);
  row1->addWidget(CheckBoxAllinFile);
  rows->addLayout(row1);

  auto* row2 = new QHBoxLayout;
  row2->setContentsMargins(2, 1, 2, 2);
  row2->setSpacing(8);
  CheckBox3 = CheckBox(QStringLiteral("搜索文件夹名"), "CheckBox3", true, this);
  CheckBox1 = CheckBox(QStringLiteral("区分大小写"), "CheckBox1", false, this);
  CheckBox2 = CheckBox(QStringLiteral("使用通配符(*?)     "), "CheckBox2", false, this);
  CheckBox2->setToolTip(QStringLiteral("如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*"));
  Button3 = FlatButton(QStringLiteral("保存..."), "Button3", this);
  Button4 = FlatButton(QStringLiteral("关闭"), "Button4", this);
  row2->addWidget(CheckBox3);
  row2->addWidget(CheckBox1);
  row2->addWidget(CheckBox2);
  row2->addWidget(Button3);
  row2->addWidget(Button4);
  row2->addStretch(1);
  rows->addLayout(row2);

  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setFont(ui::SongFont());
  QPalette palette = RichEdit1->palette();
  palette.setColor(QPalette::Text, Qt::blue);
  RichEdit1->setPalette(palette);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  rows->addWidget(RichEdit1, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  const int panelWidths[3] = {450, 50, 50};
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFixedWidth(panelWidths[i]);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(panel);
    statusPanels_[i] = panel;
  }
  rows->addWidget(StatusBar1);

  connect(Button1, &QToolButton::clicked, this, &FindWindow::Button1Click);
  connect(Button3, &QToolButton::clicked, this, &FindWindow::Button3Click);
  connect(Button4, &QToolButton::clicked, this, &QWidget::close);

  FormCreate();
}

FindWindow::~FindWindow() {
  StopSearch = true;
  if (worker_.joinable()) worker_.join();
}

void FindWindow::FormCreate() {
  SaveDialog3 = new QFileDialog(this, QStringLiteral("保存查找的结果在..."));
  SaveDialog3->setObjectName(QStringLiteral("SaveDialog3"));
  SaveDialog3->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog3->setFileMode(QFileDialog::AnyFile);
  SaveDialog3->setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog3->setNameFilters(kSaveFileTypes);
  SaveDialog3->selectNameFilter(SaveDialog3->nameFilters().value(0));
  SaveDialog3->setDefaultSuffix(QStringLiteral("rtf"));
  // A name typed without an extension gets the chosen type's extension, as
  // the platform's save dialog does; "rtf" for the first two types.
  connect(SaveDialog3, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    SaveDialog3->setDefaultSuffix(SaveDialog3->nameFilters().indexOf(filter) == kPlainTextFileType
                                      ? QStringLiteral("txt")
                                      : QStringLiteral("rtf"));
  });
  saveDialogRunner_ = [](QFileDialog& dialog) -> std::optional<SaveChoice> {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ChoiceOf(dialog);
  };
  errorReporter_ = [this](const QString& message) { ui::ShowStandardErrorBox(this, message); };
}

FindWindow::SaveChoice FindWindow::ChoiceOf(QFileDialog& dialog) {
  SaveChoice choice;
  choice.fileType =
      std::max(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
  dialog.setDefaultSuffix(choice.fileType == kPlainTextFileType ? QStringLiteral("txt")
                                                                : QStringLiteral("rtf"));
  choice.fileName = dialog.selectedFiles().value(0);
  return choice;
}

void FindWindow::setSaveDialogRunner(SaveDialogRunner runner) { saveDialogRunner_ = std::move(runner); }
void FindWindow::setErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }
void FindWindow::setBeforeWalkHook(WalkHook hook) { beforeWalk_ = std::move(hook); }

void FindWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: no new showing
  if (!placed_) {
    CentreOnMainWindowScreen();
    placed_ = true;
  }
  FormShow();
}

void FindWindow::closeEvent(QCloseEvent* event) {
  FormClose();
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

void FindWindow::FormShow() {
  // A search stopped by closing, or still running after a plain hide: its
  // results would land on top of the list file.
  if (job_) {
    StopSearch = true;
    FinishJob();
  }
  StopSearch = false;
  statusPanels_[0]->clear();

  if (!commandLineTreeFile_.isEmpty()) SearchTreeFile = commandLineTreeFile_;
  const QString chosen = openDialogFileName_ ? openDialogFileName_() : QString();
  if (!chosen.isEmpty()) SearchTreeFile = chosen;
  SearchListFile = SearchTreeFile.isEmpty()
                       ? QString()
                       : QFile::decodeName(ListFilePathFor(LocalPath(SearchTreeFile)).c_str());
  if (SearchListFile.isEmpty()) return;  // no catalog: the pane keeps its text

  auto job = std::make_shared<PaneJob>();
  job->kind = PaneJob::Kind::Load;
  job->treeFile = LocalPath(SearchTreeFile);
  job->listFile = LocalPath(SearchListFile);
  RichEdit1->viewport()->setCursor(Qt::BusyCursor);
  StartJob(std::move(job));
}

void FindWindow::FormClose() {
  // The walk ends at its next line; the partial results reach the hidden
  // pane when the worker posts them.
  StopSearch = true;
}

QString FindWindow::PaneText() const {
  // The raw text keeps no-break spaces; blocks end in U+2029.
  QString text = RichEdit1->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void FindWindow::SetPaneDocument(QTextDocument* document) {
  // The editor deletes the document it made itself; ours are the pane's
  // children.
  QTextDocument* previous = RichEdit1->document();
  if (previous && previous->parent() != RichEdit1) previous = nullptr;
  document->setParent(RichEdit1);
  document->setModified(false);
  RichEdit1->setDocument(document);
  if (previous) {
    delete previous;
    // A million lines leave hundreds of megabytes of freed blocks behind;
    // hand them back rather than keep them until the next big document.
    malloc_trim(0);
  }
}

void FindWindow::Button1Click() {
  if (job_) return;  // one job at a time; the button is disabled meanwhile

  auto job = std::make_shared<PaneJob>();
  job->kind = PaneJob::Kind::Search;
  job->wholeFile = CheckBoxAllinFile->isChecked();
  job->treeFile = LocalPath(SearchTreeFile);
  job->listFile = LocalPath(SearchListFile);
  job->options.folderNames = CheckBox3->isChecked();
  job->options.caseSensitive = CheckBox1->isChecked();
  job->options.wildcards = CheckBox2->isChecked();
  job->flavour = flavour_;
  if (job->wholeFile) {
    RichEdit1->clear();
    paneBytes_.reset();
  } else if (paneBytes_ && !RichEdit1->document()->isModified()) {
    job->paneBytes = paneBytes_;  // spares converting a million lines back
  } else {
    job->paneUtf8 = PaneText().toStdString();
  }
  job->patternUtf8 = Edit1->text().toStdString();

  Button1->setCursor(Qt::WaitCursor);
  RichEdit1->viewport()->setCursor(Qt::WaitCursor);
  StartJob(std::move(job));
}

void FindWindow::StartJob(std::shared_ptr<PaneJob> job) {
  job->font = RichEdit1->font();
  job->owner = thread();
  job->beforeWalk = beforeWalk_;
  job_ = job;
  Button1->setEnabled(false);

  worker_ = std::thread([this, job] {
    try {
      RunPaneJob(*job, StopSearch);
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
  const std::shared_ptr<PaneJob> job = std::move(job_);
  job_.reset();

  const bool search = job->kind == PaneJob::Kind::Search;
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
    Button1->unsetCursor();
  }
  RichEdit1->viewport()->setCursor(paneCursor_);
  Button1->setEnabled(true);
  if (!job->error.isEmpty()) errorReporter_(job->error);
  if (search) emit searchFinished();
}

void FindWindow::Button3Click() {
  const std::optional<SaveChoice> choice = saveDialogRunner_(*SaveDialog3);
  if (!choice || choice->fileName.isEmpty()) return;
  // Offered again next time, whatever happens to this save.
  SaveDialog3->selectNameFilter(SaveDialog3->nameFilters().value(choice->fileType));
  SaveDialog3->selectFile(choice->fileName);

  try {
    SavePane(choice->fileName, choice->fileType != kPlainTextFileType);
  } catch (const std::exception& e) {
    errorReporter_(QString::fromStdString(e.what()));
  }
}

void FindWindow::SavePane(const QString& fileName, bool asRtf) {
  const std::string path = LocalPath(fileName);
  if (asRtf) {
    const std::string text = PaneText().toStdString();
    SaveBytesAtomically(path, RtfDocument(PaneLines(text)));
    return;
  }
  // Plain text: the pane's lines in the catalog's bytes, each followed by
  // CR LF, no byte-order mark.
  const bool unedited = paneBytes_ && !RichEdit1->document()->isModified();
  const std::string bytes =
      unedited ? std::string() : FromUtf8(PaneText().toStdString(), flavour_.encoding);
  AtomicFileWriter writer(path);
  for (const std::string_view line : SplitSourceLines(unedited ? *paneBytes_ : bytes)) {
    writer.WriteLine(line);
  }
  writer.Commit();
}
