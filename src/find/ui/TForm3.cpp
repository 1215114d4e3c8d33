/*
 * Builds the find window, loads the catalog's list file into the pane on each showing, runs one
 * search at a time on a worker thread, and saves the pane as RTF or as plain text in the catalog's
 * bytes. Button1Click hands a shared SearchJob to the worker; the worker posts FinishSearch back
 * to the interface thread, which joins it, applies the job's flavour, status and text, and enables
 * the button again. StopSearch is shared with the worker and ends the walk early when the window
 * is shown again, closed or destroyed. The save dialog and the error box go through replaceable
 * callbacks.
 */
#include "find/ui/TForm3.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

#include "app/ui/song_font.h"
#include "app/ui/standard_error_box.h"
#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_flavour.h"
#include "catalog/encoding.h"
#include "catalog/file_bytes.h"
#include "find/catalog_search.h"
#include "find/rtf_writer.h"

using namespace tallyscope;

namespace {

// The dialog shows runs of blanks in these as one.
const QStringList kSaveFileTypes = {QStringLiteral("Rich TEXT File  (*.rtf)"),
                                    QStringLiteral("*.*"),
                                    QStringLiteral("TEXT FILE(*.txt)")};
// An index into kSaveFileTypes; ChoiceOf and the filterSelected handler compare the dialog's
// filter index with it, so reordering that list must move this too.
constexpr int kPlainTextFileType = 2;  // 0-based: "TEXT FILE(*.txt)"

// Paths go to the byte-oriented readers and writers in the file-name encoding QFile uses, not as
// the QString's UTF-8.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Reads a whole file; false when it cannot be opened or read.
bool TryReadWholeFile(const std::string& path, std::string& bytes) {
  // An empty path, as when no tree file was chosen, counts as unreadable instead of being opened.
  if (path.empty()) return false;
  return TryReadFilePrefix(path, std::string::npos, bytes);
}

// Catalog bytes to the pane's display text. Line ends become LF, so that
// every line is one block of the editor.
QString DisplayText(std::string_view bytes, TextEncoding encoding) {
  QString text = QString::fromStdString(ToUtf8(bytes, encoding));
  // CR LF is replaced before a lone CR so that one line end never becomes two: "a\r\nb\rc" gives
  // "a\nb\nc".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Lines of the pane's text as the editor holds it: a line end after the last
// line adds no empty line.
std::vector<std::string_view> PaneLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Trace: "a\n\nb\n" gives "a", "" and "b"; an empty text gives no lines at all.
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
  // No focus, so a click leaves the keyboard focus where it was.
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

// One search: the inputs taken on the interface thread, the outputs the
// worker leaves for it. The worker owns it until it posts the end.
struct TForm3::SearchJob {
  bool wholeFile = false;
  std::string treeFile;
  std::string listFile;
  std::string paneUtf8;  // the current results, when not searching the whole file
  std::string patternUtf8;  // as typed, blanks included; the walk folds it
  SearchOptions options;

  // The outputs below are written by the worker and read only after FinishSearch has joined it.
  QString resultText;
  QString statusText;
  // Starts as the window's flavour; a whole-file search replaces it with the one detected from the
  // file it read.
  CatalogFlavour flavour;
  // Non-empty when the worker threw; the outputs above are then not applied.
  QString error;
};

TForm3::TForm3(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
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

  // A hidden editor used only by SavePane to turn the pane's text into lines for a plain-text
  // save.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setVisible(false);

  connect(Button1, &QToolButton::clicked, this, &TForm3::Button1Click);
  connect(Button3, &QToolButton::clicked, this, &TForm3::Button3Click);
  connect(Button4, &QToolButton::clicked, this, &QWidget::close);

  // Needs the widgets above; it creates the save dialog and installs the default dialog runner and
  // error reporter.
  FormCreate();
}

TForm3::~TForm3() {
  // Setting the flag before joining makes a running walk end at its next line, so destruction does
  // not wait for the whole search.
  StopSearch = true;
  if (worker_.joinable()) worker_.join();
}

void TForm3::FormCreate() {
  SaveDialog3 = new QFileDialog(this, QStringLiteral("保存查找的结果在..."));
  SaveDialog3->setObjectName(QStringLiteral("SaveDialog3"));
  SaveDialog3->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog3->setFileMode(QFileDialog::AnyFile);
  // No overwrite prompt here; SavePane writes the chosen file through the atomic writers.
  SaveDialog3->setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog3->setNameFilters(kSaveFileTypes);
  // The RTF type is preselected, matching the "rtf" default suffix set next.
  SaveDialog3->selectNameFilter(SaveDialog3->nameFilters().value(0));
  SaveDialog3->setDefaultSuffix(QStringLiteral("rtf"));
  // A name typed without an extension gets the chosen type's extension, as
  // the platform's save dialog does; "rtf" for the first two types.
  connect(SaveDialog3, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    SaveDialog3->setDefaultSuffix(SaveDialog3->nameFilters().indexOf(filter) == kPlainTextFileType
                                      ? QStringLiteral("txt")
                                      : QStringLiteral("rtf"));
  });
  // The default runner shows the dialog modally and returns nothing on cancel; setSaveDialogRunner
  // can replace it.
  saveDialogRunner_ = [](QFileDialog& dialog) -> std::optional<SaveChoice> {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ChoiceOf(dialog);
  };
  errorReporter_ = [this](const QString& message) { ui::ShowStandardErrorBox(this, message); };
}

TForm3::SaveChoice TForm3::ChoiceOf(QFileDialog& dialog) {
  SaveChoice choice;
  // indexOf gives -1 for a filter not in the list; max turns that into type 0, RTF.
  choice.fileType =
      std::max(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
  // The suffix is set from the final type before the file name is taken.
  dialog.setDefaultSuffix(choice.fileType == kPlainTextFileType ? QStringLiteral("txt")
                                                                : QStringLiteral("rtf"));
  choice.fileName = dialog.selectedFiles().value(0);
  return choice;
}

void TForm3::setSaveDialogRunner(SaveDialogRunner runner) { saveDialogRunner_ = std::move(runner); }
void TForm3::setErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }
void TForm3::setBeforeWalkHook(WalkHook hook) { beforeWalk_ = std::move(hook); }

void TForm3::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: no new showing
  // Centred only on the first showing; later showings keep the position the window was left at.
  if (!placed_) {
    CentreOnMainWindowScreen();
    placed_ = true;
  }
  FormShow();
}

void TForm3::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm3::CentreOnMainWindowScreen() {
  // The main window's screen if there is a parent, else the primary screen; with neither, the
  // window is not moved.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void TForm3::FormShow() {
  // Hidden without closing while a search ran: end it first.
  if (search_) {
    StopSearch = true;
    FinishSearch();
  }
  // Cleared only after any earlier walk has finished, so searches of this showing are not stopped
  // at once.
  StopSearch = false;
  statusPanels_[0]->clear();

  // The command-line tree file is the fallback; a non-empty open-dialog name replaces it, and with
  // neither SearchTreeFile keeps its last value.
  if (!commandLineTreeFile_.isEmpty()) SearchTreeFile = commandLineTreeFile_;
  const QString chosen = openDialogFileName_ ? openDialogFileName_() : QString();
  if (!chosen.isEmpty()) SearchTreeFile = chosen;
  SearchListFile = SearchTreeFile.isEmpty()
                       ? QString()
                       : QFile::decodeName(ListFilePathFor(LocalPath(SearchTreeFile)).c_str());

  std::string list;
  if (!TryReadWholeFile(LocalPath(SearchListFile), list)) return;  // the pane keeps its text
  std::string tree;
  // A missing tree file does not stop the loading; detection then gets an empty tree text and the
  // list sample.
  if (!TryReadWholeFile(LocalPath(SearchTreeFile), tree)) tree.clear();
  flavour_ = DetectCatalogFlavour(
      tree, std::string_view(list).substr(0, std::min(list.size(), kListFileSampleBytes)));
  SetPaneText(DisplayText(list, flavour_.encoding));
}

void TForm3::FormClose() {
  StopSearch = true;
  // The walk ends at its next line; its partial results go to the pane.
  if (search_) FinishSearch();
}

void TForm3::SetPaneText(const QString& text) { RichEdit1->setPlainText(text); }

QString TForm3::PaneText() const {
  // The raw text keeps no-break spaces; blocks end in U+2029.
  QString text = RichEdit1->document()->toRawText();
  // Both separators become LF so the text splits with PaneLines like DisplayText's output.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void TForm3::Button1Click() {
  if (search_) return;  // one search at a time; the button is disabled meanwhile

  // Shared with the worker; search_ names the current job, so a posted end for a job already
  // finished is ignored.
  auto job = std::make_shared<SearchJob>();
  job->wholeFile = CheckBoxAllinFile->isChecked();
  job->treeFile = LocalPath(SearchTreeFile);
  job->listFile = LocalPath(SearchListFile);
  job->options.folderNames = CheckBox3->isChecked();
  job->options.caseSensitive = CheckBox1->isChecked();
  job->options.wildcards = CheckBox2->isChecked();
  job->options.flavour = flavour_;
  job->flavour = flavour_;
  if (job->wholeFile) {
    // A whole-file search empties the pane at once; a pane search copies its text here because the
    // worker must not touch widgets.
    SetPaneText(QString());
  } else {
    job->paneUtf8 = PaneText().toStdString();
  }
  job->patternUtf8 = Edit1->text().toStdString();

  Button1->setEnabled(false);
  Button1->setCursor(Qt::WaitCursor);
  RichEdit1->viewport()->setCursor(Qt::WaitCursor);
  search_ = job;

  // worker_ is joined in FinishSearch before search_ is cleared, so no joinable thread is ever
  // overwritten here, which std::thread would answer with terminate.
  worker_ = std::thread([this, job] {
    try {
      std::string source;
      if (job->wholeFile) {
        // An unreadable list file leaves source empty and the walk runs over nothing.
        if (TryReadWholeFile(job->listFile, source)) {
          std::string tree;
          if (!TryReadWholeFile(job->treeFile, tree)) tree.clear();
          job->flavour = DetectCatalogFlavour(
              tree,
              std::string_view(source).substr(0, std::min(source.size(), kListFileSampleBytes)));
        }
      } else {
        // The pane text goes back to the catalog's bytes so pattern and lines compare in one
        // encoding; swapping frees the UTF-8 copy before the walk.
        source = FromUtf8(job->paneUtf8, job->flavour.encoding);
        std::string().swap(job->paneUtf8);
      }
      job->options.flavour = job->flavour;
      const std::string pattern = FromUtf8(job->patternUtf8, job->flavour.encoding);

      // The hook, set through setBeforeWalkHook, gets the stop flag just before the walk.
      if (beforeWalk_) beforeWalk_(StopSearch);
      // StopSearch is read by the walk between lines; a stopped walk still yields the results
      // found so far.
      const SearchResult result = SearchText(source, pattern, job->options, &StopSearch);
      job->resultText = DisplayText(ResultText(result, job->flavour.encoding), job->flavour.encoding);
      job->statusText = QString::fromStdString(StatusText(result.hitCount));
    } catch (const std::exception& e) {
      job->error = QString::fromStdString(e.what());
    }
    // The end is posted to the interface thread, where widgets may be changed; the search_ == job
    // check skips it when FormShow or FormClose already finished this job.
    QMetaObject::invokeMethod(
        this, [this, job] {
          if (search_ == job) FinishSearch();
        },
        Qt::QueuedConnection);
  });
}

void TForm3::FinishSearch() {
  // When called from FormShow or FormClose the stop flag is already set, so this join waits only
  // for the walk's next line and the posting.
  if (worker_.joinable()) worker_.join();
  // The job leaves search_ before the widgets change, so Button1Click sees no search running from
  // here on.
  const std::shared_ptr<SearchJob> job = std::move(search_);
  search_.reset();

  // On error the pane, the status and the flavour stay as they were.
  if (job->error.isEmpty()) {
    flavour_ = job->flavour;
    statusPanels_[0]->setText(job->statusText);
    SetPaneText(job->resultText);
  }
  RichEdit1->viewport()->setCursor(Qt::PointingHandCursor);
  Button1->unsetCursor();
  Button1->setEnabled(true);
  // Reported only after the cursors and button are restored.
  if (!job->error.isEmpty()) errorReporter_(job->error);
  emit searchFinished();
}

void TForm3::Button3Click() {
  const std::optional<SaveChoice> choice = saveDialogRunner_(*SaveDialog3);
  if (!choice || choice->fileName.isEmpty()) return;
  // Offered again next time, whatever happens to this save.
  SaveDialog3->selectNameFilter(SaveDialog3->nameFilters().value(choice->fileType));
  SaveDialog3->selectFile(choice->fileName);

  try {
    // Every type but plain text, "*.*" included, is saved as RTF.
    SavePane(choice->fileName, choice->fileType != kPlainTextFileType);
  } catch (const std::exception& e) {
    errorReporter_(QString::fromStdString(e.what()));
  }
}

void TForm3::SavePane(const QString& fileName, bool asRtf) {
  const std::string path = LocalPath(fileName);
  if (asRtf) {
    const std::string text = PaneText().toStdString();
    // RtfDocument gets the pane's lines as UTF-8 and the default style.
    SaveBytesAtomically(path, RtfDocument(PaneLines(text)));
    return;
  }
  // Plain text goes through Memo1: the pane's lines in the catalog's bytes,
  // each followed by CR LF, no byte-order mark.
  Memo1->setPlainText(PaneText());
  // The hidden editor's raw text has the same blocks as the pane; its paragraph ends become LF
  // below.
  QString memoText = Memo1->document()->toRawText();
  Memo1->clear();
  memoText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // The whole text is converted to the catalog's encoding first, then split on LF; a final LF adds
  // no empty line.
  const std::string bytes = FromUtf8(memoText.toStdString(), flavour_.encoding);
  AtomicFileWriter writer(path);
  for (const std::string_view line : PaneLines(bytes)) writer.WriteLine(line);
  writer.Commit();
}
