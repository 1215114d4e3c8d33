/*
 * Drives the find window through a harness that owns it, supplies the main window's open-dialog
 * name through a callback, collects reported errors and finds controls by object name. Most tests
 * copy a fixture catalog (a .KT tree file and a .kl list file) into a temporary folder. They show
 * the window, which loads the list file into the result pane, then search or save and wait until
 * the start button is enabled again as the sign that the worker is idle. Worker hooks hold a load,
 * search or save thread mid-run, so tests can close or reshow the window while it works.
 * Save-dialog runners stand in for the modal dialog.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QScrollBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "find/ui/find_window.h"
#include "find/ui/result_pane.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tallyscope::testing::FixturePath;
using tallyscope::testing::ReadFile;
using tallyscope::testing::TempDir;
using tallyscope::testing::Q;
using tallyscope::testing::WriteFile;
using tallyscope::ui::FindJob;
using tallyscope::ui::ResultSaveChoice;
using tallyscope::ui::FindWindow;
using tallyscope::ui::ResultPane;

// The limit for every wait on the window's worker.
constexpr int kTimeoutMs = 60000;

// A catalog copied from the fixtures into a test's own folder.
std::string CopyCatalog(const TempDir& dir, const std::string& name) {
  // Both halves of a catalog are copied, because the window is given the tree file and reads the
  // list file of the same name.
  for (const char* ext : {".KT", ".kl"}) {
    WriteFile(dir / (name + ext), ReadFile(FixturePath("catalogs/" + name + ext)));
  }
  return dir / (name + ".KT");
}

// The find window with the main window's open-dialog name under the test's
// control, and handles on its controls.
class FindWindowHarness {
 public:
  // The callback reads openDialogFileName on each call, so a test can change it between showings.
  // Errors are collected instead of shown, so a test can assert on them without a modal box.
  explicit FindWindowHarness(QString commandLineTreeFile = {})
      : form(std::make_unique<FindWindow>([this] { return openDialogFileName; },
                                      std::move(commandLineTreeFile))) {
    form->SetErrorReporter([this](const QString& message) { errors << message; });
  }
  // Closes the window before the owning pointer destroys it.
  ~FindWindowHarness() { form->close(); }

  template <typename T>
  T* Child(const char* name) const {
    return tallyscope::testing::Part<T>(*form, name);
  }
  ResultPane* Pane() const { return Child<ResultPane>("resultPane"); }
  QToolButton* StartButton() const { return Child<QToolButton>("startButton"); }
  QString Status() const { return Child<QLabel>("statusPanel")->text(); }
  // Drops the empty element left by a final newline. For example, "a\n" gives {"a"}, and an empty
  // pane gives {} rather than {""}.
  QStringList PaneLines() const {
    QStringList lines = Pane()->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
  }

  // Shows the window and waits until the list file is in the pane.
  void Show() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    WaitUntilIdle();
  }
  // An enabled start button is the idle signal. The button stays disabled while a load, search or
  // save runs.
  void WaitUntilIdle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return StartButton()->isEnabled(); }, kTimeoutMs));
  }

  // The defaults match the checkbox defaults checked in the first test, with folder names on.
  struct Options {
    bool wholeFile = false;
    bool folderNames = true;
    bool caseSensitive = false;
    bool wildcards = false;
  };
  void Search(const QString& pattern, Options options) {
    StartSearch(pattern, options);
    WaitUntilIdle();
  }
  // Sets all four boxes every time, so one search's options never carry over into the next. It
  // does not wait, so a test can act while the search runs.
  void StartSearch(const QString& pattern, Options options) {
    Child<QLineEdit>("patternEdit")->setText(pattern);
    Child<QCheckBox>("wholeFileBox")->setChecked(options.wholeFile);
    Child<QCheckBox>("folderNamesBox")->setChecked(options.folderNames);
    Child<QCheckBox>("caseSensitiveBox")->setChecked(options.caseSensitive);
    Child<QCheckBox>("wildcardsBox")->setChecked(options.wildcards);
    StartButton()->click();
  }

  // The next save dialog picks this file type (0-based) and name, typed
  // into the dialog when it exists, or else taken as it is.
  void ChooseSaveTarget(int fileType, const std::string& path, bool throughDialog = true) {
    // Without the dialog, the choice is handed back directly. Through it, the filter is picked by
    // its index in nameFilters(), and value() gives an empty filter for an index out of range.
    form->SetSaveDialogRunner(
        [=](QFileDialog& dialog) -> std::optional<ResultSaveChoice> {
          if (!throughDialog) return ResultSaveChoice{Q(path), fileType};
          dialog.selectNameFilter(dialog.nameFilters().value(fileType));
          dialog.selectFile(Q(path));
          return tallyscope::ui::ChoiceOf(dialog);
        });
  }
  void Save() {
    Child<QToolButton>("saveButton")->click();
    WaitUntilIdle();
  }
  // Keys typed into the pane; other than ASCII through the input method, as
  // Chinese is typed.
  void Type(const QString& text) {
    // keyClick takes a Latin-1 char, so characters from 0x80 up are sent as an input-method commit
    // string, one per event.
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(Pane(), c.toLatin1());
      } else {
        QInputMethodEvent event;
        event.setCommitString(QString(c));
        QApplication::sendEvent(Pane(), &event);
      }
    }
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Pane(), key, modifiers);
  }

  // Read by the open-dialog callback each time the window asks, not copied at construction.
  QString openDialogFileName;
  QStringList errors;
  std::unique_ptr<FindWindow> form;
};

TEST(FindWindowTest, ControlsCarryTheirTextsHintsAndDefaults) {
  FindWindowHarness w;
  FindWindow& form = *w.form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("查找文件"));
  EXPECT_EQ(form.size(), QSize(570, 352));
  EXPECT_EQ(w.Child<QToolButton>("promptButton")->text(), QStringLiteral("请输入要查找的内容:"));
  EXPECT_EQ(w.StartButton()->text(), QStringLiteral("开始查找"));
  EXPECT_EQ(w.Child<QToolButton>("saveButton")->text(), QStringLiteral("保存..."));
  EXPECT_EQ(w.Child<QToolButton>("closeButton")->text(), QStringLiteral("关闭"));
  auto* edit = w.Child<QLineEdit>("patternEdit");
  EXPECT_TRUE(edit->text().isEmpty());
  // The pattern field is left out of the Tab order.
  EXPECT_FALSE(edit->focusPolicy() & Qt::TabFocus);

  struct Box {
    const char* name;
    QString text;
    bool checked;
    QString hint;
  } boxes[] = {
      {"wholeFileBox", QStringLiteral("全文件查找"), false,
       QStringLiteral("如果选中则全文件查找,否则在当前结果列表中查找的")},
      {"folderNamesBox", QStringLiteral("搜索文件夹名"), true, {}},
      {"caseSensitiveBox", QStringLiteral("区分大小写"), false, {}},
      {"wildcardsBox", QStringLiteral("使用通配符(*?)     "), false,
       QStringLiteral("如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*")},
  };
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    auto* check = w.Child<QCheckBox>(box.name);
    EXPECT_EQ(check->text(), box.text);
    EXPECT_EQ(check->isChecked(), box.checked);
    EXPECT_EQ(check->toolTip(), box.hint);
    EXPECT_EQ(check->font().pixelSize(), 13);
  }

  ResultPane* pane = w.Pane();
  EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(pane->palette().color(QPalette::Text), QColor(Qt::blue));
  EXPECT_EQ(pane->font().pixelSize(), 13);
  EXPECT_TRUE(pane->font().families().contains(QStringLiteral("SimSun")));

  // Widths of the three status bar panels, in the order they are listed in `panels`.
  const int widths[] = {450, 50, 50};
  const char* const panels[] = {"statusPanel", "sparePanel1", "sparePanel2"};
  for (int i = 0; i < 3; ++i) {
    auto* panel = w.Child<QLabel>(panels[i]);
    EXPECT_EQ(panel->width(), widths[i]);
    EXPECT_TRUE(panel->text().isEmpty());
  }

  auto* dialog = w.Child<QFileDialog>("saveDialog");
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存查找的结果在..."));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  // The dialog shows a run of blanks as one.
  EXPECT_THAT(dialog->nameFilters(),
              ElementsAre(QStringLiteral("Rich TEXT File (*.rtf)"), QStringLiteral("*.*"),
                          QStringLiteral("TEXT FILE(*.txt)")));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Rich TEXT File (*.rtf)"));
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("rtf"));
  // With this option set, an existing file is replaced without asking, as the saving test below
  // expects.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(FindWindowTest, ShowsCentredOnTheScreen) {
  FindWindowHarness w;
  w.Show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint offset = w.form->geometry().center() - screen.center();
  // Allows the window centre to be up to 40 pixels off, counted as x plus y.
  EXPECT_LE(offset.manhattanLength(), 40) << offset.x() << "," << offset.y();
}

TEST(FindWindowTest, ShowingLoadsTheListFileOfTheOpenDialogNameBeforeTheCommandLine) {
  TempDir dir;
  const std::string posix = CopyCatalog(dir, "work-posix");
  const std::string windows = CopyCatalog(dir, "work-windows");

  // With no open-dialog name, the command line's tree file decides which list file is loaded: the
  // same name with .kl.
  FindWindowHarness w(Q(windows));
  w.Show();
  EXPECT_EQ(w.form->SearchListFile(), Q(dir / "work-windows.kl"));
  EXPECT_EQ(w.PaneLines().value(0), QStringLiteral("folder:D:\\Work"));
  EXPECT_EQ(w.PaneLines().size(), 9);

  // Once the open-dialog name is set, it wins over the command-line tree file on the next showing.
  w.form->close();
  w.openDialogFileName = Q(posix);
  w.Show();
  EXPECT_EQ(w.form->SearchTreeFile(), Q(posix));
  EXPECT_EQ(w.form->SearchListFile(), Q(dir / "work-posix.kl"));
  EXPECT_EQ(w.PaneLines().value(0), QStringLiteral("folder:/media/cd/Work"));
  // The index is 0-based, so this is the seventh line of the list file.
  EXPECT_EQ(w.PaneLines().value(6), QStringLiteral("         b.jpg            1.12GB"));
  EXPECT_TRUE(w.Status().isEmpty());
}

TEST(FindWindowTest, EnterInThePatternFieldSearchesAndEscClosesTheWindow) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  auto* edit = w.Child<QLineEdit>("patternEdit");
  QTest::keyClicks(edit, QStringLiteral("jpg"));
  QTest::keyClick(edit, Qt::Key_Return);
  w.WaitUntilIdle();
  EXPECT_EQ(w.Status(), QStringLiteral("共找到2个相关文件夹或文件"));

  // The window must be active for Escape to reach it and close it.
  w.form->activateWindow();
  QApplication::setActiveWindow(w.form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(w.form->isVisible());
}

TEST(FindWindowTest, AnUnreadableListFileKeepsThePaneAndAWholeFileSearchFindsNothing) {
  FindWindowHarness w;
  // Typed before the first showing, with no catalog to load, so the pane keeps it.
  w.Type(QStringLiteral("typed before"));
  w.Show();  // no catalog opened
  EXPECT_EQ(w.PaneLines(), QStringList{QStringLiteral("typed before")});

  // There is no list file to read, so a whole-file search shows only the no-results line, with a
  // count of 0.
  w.Search(QStringLiteral("typed"), {.wholeFile = true});
  EXPECT_EQ(w.PaneLines(), QStringList{QStringLiteral("没有找到任何相关文件")});
  EXPECT_EQ(w.Status(), QStringLiteral("共找到0个相关文件夹或文件"));

  // A catalog whose list file has gone: nothing to show (closing freed the
  // earlier results) and no error.
  TempDir dir;
  const std::string tree = CopyCatalog(dir, "work-posix");
  // Leaves the tree file in place but takes its list file away.
  std::remove((dir / "work-posix.kl").c_str());
  w.form->close();
  w.openDialogFileName = Q(tree);
  w.Show();
  EXPECT_TRUE(w.PaneLines().isEmpty());
  EXPECT_TRUE(w.Status().isEmpty());
  EXPECT_TRUE(w.errors.isEmpty());
}

struct SearchCase {
  const char* name;
  QString pattern;
  FindWindowHarness::Options options;
  QStringList lines;
  // The hit count shown in the status line. Folder header lines that only give a hit its context
  // do not count.
  int count;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class WholeFileSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(WholeFileSearchTest, GivesTheMatchingLinesWithTheirFolders) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  const SearchCase& c = GetParam();
  FindWindowHarness::Options options = c.options;
  // Forced on, so every case reads the list file whatever the pane holds.
  options.wholeFile = true;
  w.Search(c.pattern, options);
  EXPECT_EQ(w.PaneLines(), c.lines);
  EXPECT_EQ(w.Status(), QStringLiteral("共找到%1个相关文件夹或文件").arg(c.count));
}

const QString kWork = QStringLiteral("folder:/media/cd/Work");
const QString kAlbums = QStringLiteral("folder:/media/cd/Work/Albums");
const QString k2004 = QStringLiteral("folder:/media/cd/Work/Albums/2004");
const QString kOldZip = QStringLiteral("folder:/media/cd/Work/old.zip");
const QString kNotes = QStringLiteral("         notes.txt        2KB");
const QString kOldZipEntry = QStringLiteral("         old.zip        69KB");
const QString kA = QStringLiteral("         a.jpg        2MB");
const QString kB = QStringLiteral("         b.jpg            1.12GB");
const QString kNothing = QStringLiteral("没有找到任何相关文件");

// For example, "jpg" shows two headers and two files, but the count is 2 because the headers only
// place the hits. "old.zip" also hits the old.zip folder's own header, giving 2. With wildcards
// the pattern must cover the whole name, so "?.jpg" finds a.jpg and b.jpg while "jpg" finds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, WholeFileSearchTest,
    ::testing::Values(
        SearchCase{"substring", QStringLiteral("jpg"), {}, {kAlbums, kA, k2004, kB}, 2},
        SearchCase{"ignoring case", QStringLiteral("NOTES"), {}, {kWork, kNotes}, 1},
        SearchCase{"case sensitive", QStringLiteral("NOTES"), {.caseSensitive = true}, {kNothing}, 0},
        SearchCase{"folder name hit", QStringLiteral("old.zip"), {},
                   {kWork, kOldZipEntry, kOldZip}, 2},
        SearchCase{"folder names off", QStringLiteral("old.zip"), {.folderNames = false},
                   {kWork, kOldZipEntry}, 1},
        SearchCase{"wildcards", QStringLiteral("?.jpg"), {.wildcards = true},
                   {kAlbums, kA, k2004, kB}, 2},
        SearchCase{"wildcards anchor the name", QStringLiteral("jpg"), {.wildcards = true},
                   {kNothing}, 0},
        SearchCase{"blanks in the pattern count", QStringLiteral(" jpg"), {}, {kNothing}, 0}),
    [](const auto& info) {
      // Non-alphanumeric characters become underscores, because gtest allows only those in
      // parameter names.
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(FindWindowTest, SearchesWithoutTheWholeFileNarrowTheCurrentResults) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  w.Search(QStringLiteral("jpg"), {});
  ASSERT_EQ(w.PaneLines(), (QStringList{kAlbums, kA, k2004, kB}));

  // The first result line is a header matched by its folder's name.
  w.Search(QStringLiteral("b"), {});
  // "b" keeps the Albums header, matched by its own name, and b.jpg with its 2004 header. a.jpg
  // goes, so the count is 2.
  EXPECT_EQ(w.PaneLines(), (QStringList{kAlbums, k2004, kB}));
  EXPECT_EQ(w.Status(), QStringLiteral("共找到2个相关文件夹或文件"));

  // What the user types into the pane takes part.
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Type(QStringLiteral("         typed b.txt        1KB"));
  // With folder names off, "b." hits b.jpg and the typed b.txt line. The 2004 header stays only as
  // b.jpg's folder.
  w.Search(QStringLiteral("b."), {.folderNames = false});
  EXPECT_EQ(w.PaneLines(), (QStringList{k2004, kB, QStringLiteral("         typed b.txt        1KB")}));
  EXPECT_EQ(w.Status(), QStringLiteral("共找到2个相关文件夹或文件"));

  // The no-results line searched again is tested by its whole text.
  w.Search(QStringLiteral("zzz"), {});
  w.Search(QStringLiteral("任何"), {});
  EXPECT_EQ(w.PaneLines(), QStringList{kNothing});
  EXPECT_EQ(w.Status(), QStringLiteral("共找到1个相关文件夹或文件"));

  // The whole file again, whatever the pane holds.
  w.Search(QStringLiteral("readme"), {.wholeFile = true});
  EXPECT_EQ(w.PaneLines(), (QStringList{kOldZip, QStringLiteral("         readme.txt        1KB")}));
}

TEST(FindWindowTest, SearchesAGbkCatalogByItsOwnBytes) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "gbk-windows"));
  w.Show();
  EXPECT_EQ(w.PaneLines().value(0), QStringLiteral("folder:D:\\资料"));

  // 嘰's trail byte is a backslash: the folder's name is 嘰, not empty.
  w.Search(QStringLiteral("嘰"), {.wholeFile = true});
  // The 嘰 folder's header hits by its name, and the file in it hits too, for a count of 2.
  EXPECT_EQ(w.PaneLines(), (QStringList{QStringLiteral("folder:D:\\资料\\嘰"),
                                        QStringLiteral("         表格 嘰.txt        3KB")}));
  EXPECT_EQ(w.Status(), QStringLiteral("共找到2个相关文件夹或文件"));

  // A narrowing search with folder names off: only the file hits, and its folder header is kept as
  // context, so the count is 1.
  w.Search(QStringLiteral("表格"), {.folderNames = false});
  EXPECT_EQ(w.PaneLines(), (QStringList{QStringLiteral("folder:D:\\资料\\嘰"),
                                        QStringLiteral("         表格 嘰.txt        3KB")}));
  EXPECT_EQ(w.Status(), QStringLiteral("共找到1个相关文件夹或文件"));

  // Neither remaining line contains the pattern, so the pane falls back to the no-results line.
  w.Search(QStringLiteral("没有"), {});
  EXPECT_EQ(w.PaneLines(), QStringList{kNothing});
}

// A character the catalog's encoding cannot hold is no '?': the search finds
// nothing, with or without wildcards, where '*???*' would find most names.
TEST(FindWindowTest, APatternCharacterTheCatalogCannotHoldFindsNothing) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "gbk-windows"));
  w.Show();
  // Run once without wildcards and once with them: the pattern must find nothing either way.
  for (const bool wildcards : {false, true}) {
    w.Search(QStringLiteral("*\uE82C*"), {.wholeFile = true, .wildcards = wildcards});
    EXPECT_EQ(w.PaneLines(), QStringList{kNothing}) << wildcards;
    EXPECT_EQ(w.Status(), QStringLiteral("共找到0个相关文件夹或文件"));
  }
  EXPECT_TRUE(w.errors.isEmpty());
}

// List files that are no list files are unreadable ones: nothing is said,
// the pane keeps its text, and a whole-file search finds nothing.
TEST(FindWindowTest, BadListFilesAreUnreadableOnes) {
  TempDir dir;
  const std::string tree = CopyCatalog(dir, "work-posix");
  const std::string list = dir / "work-posix.kl";
  // Four list files that are not plain readable list files: a FIFO, a symlink to /dev/zero, a
  // directory, and a header followed by one line of 17 << 20 'x' characters.
  const std::function<void()> makers[] = {
      [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); },
      [&] { ASSERT_EQ(::symlink("/dev/zero", list.c_str()), 0); },
      [&] { ASSERT_EQ(::mkdir(list.c_str(), 0700), 0); },
      [&] { WriteFile(list, "folder:/r\r\n" + std::string(17 << 20, 'x')); },
  };
  FindWindowHarness w;
  w.openDialogFileName = Q(tree);
  for (const auto& make : makers) {
    // remove_all also clears the directory made by the previous maker, so each maker starts from
    // nothing at the list file's path.
    std::filesystem::remove_all(list);
    make();
    // Taken while the window is closed, before this showing's load.
    const QStringList before = w.PaneLines();
    w.Show();
    EXPECT_EQ(w.PaneLines(), before);
    w.Search(QStringLiteral("a"), {.wholeFile = true});
    EXPECT_EQ(w.PaneLines(), QStringList{kNothing});
    // Closing makes the next Show load the list file again for the next maker.
    w.form->close();
  }
  EXPECT_TRUE(w.errors.isEmpty());
}

// A list file of `folders` sections of ten files each.
std::string BigListFile(int folders) {
  std::string text;
  for (int f = 0; f < folders; ++f) {
    text += "folder:/data/f" + std::to_string(f) + "\r\n";
    for (int i = 0; i < 10; ++i) {
      text += "         file" + std::to_string(i) + ".txt        1KB\r\n";
    }
  }
  return text;
}

TEST(FindWindowTest, ClosingDuringASearchStopsItAndKeepsNoResults) {
  TempDir dir;
  // A one-line tree file; the window loads the list file of the same name.
  WriteFile(dir / "big.KT", "data        1KB\r\n");
  WriteFile(dir / "big.kl", BigListFile(1000));
  FindWindowHarness w;
  w.openDialogFileName = Q(dir / "big.KT");
  w.Show();

  // The walk waits until the window closes, so it stops at its first line.
  std::atomic<bool> walkStarted{false};
  // The hook runs on the worker thread with the job's kind and its stop flag. For a search it
  // spins until the stop flag is set, which closing the window does.
  w.form->SetWorkerHook([&walkStarted](FindJob::Kind kind, const std::atomic<bool>& stop) {
    if (kind != FindJob::Kind::Search) return;
    walkStarted = true;
    while (!stop) std::this_thread::yield();
  });
  w.StartSearch(QStringLiteral("file"), {});
  // While a search runs, the status says so, the start button is disabled, and both the button and
  // the pane's viewport show the wait cursor.
  EXPECT_EQ(w.Status(), QStringLiteral("正在查找..."));
  EXPECT_FALSE(w.StartButton()->isEnabled());
  EXPECT_EQ(w.StartButton()->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(w.Pane()->viewport()->cursor().shape(), Qt::WaitCursor);
  ASSERT_TRUE(QTest::qWaitFor([&walkStarted] { return walkStarted.load(); }, kTimeoutMs));

  // The spy is made before the close, so the one searchFinished the stopped search sends is
  // counted.
  QSignalSpy finished(w.form.get(), &FindWindow::searchFinished);
  w.Child<QToolButton>("closeButton")->click();
  EXPECT_FALSE(w.form->isVisible());
  w.WaitUntilIdle();
  EXPECT_EQ(finished.count(), 1);
  // The results of a search that ends after the window closed are not kept.
  EXPECT_TRUE(w.PaneLines().isEmpty());
  EXPECT_EQ(w.Status(), QStringLiteral("共找到0个相关文件夹或文件"));
  EXPECT_TRUE(w.StartButton()->isEnabled());
  // The start button's own cursor has been unset, not just changed.
  EXPECT_FALSE(w.StartButton()->testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(w.Pane()->viewport()->cursor().shape(), Qt::PointingHandCursor);

  // The next showing starts afresh.
  w.form->SetWorkerHook({});
  w.Show();
  // 1000 sections of 11 lines.
  EXPECT_EQ(w.PaneLines().size(), 11000);
  EXPECT_TRUE(w.Status().isEmpty());

  // Stopped wherever the walk is, the results are a prefix of the whole.
  w.Search(QStringLiteral("file7"), {.wholeFile = true});
  const QStringList whole = w.PaneLines();
  // "file7" hits one entry per folder: 1000 entries plus their 1000 headers.
  ASSERT_EQ(whole.size(), 2000);
  w.StartSearch(QStringLiteral("file7"), {.wholeFile = true});
  w.form->close();
  w.WaitUntilIdle();
  const QStringList partial = w.PaneLines();
  // A stop before the first hit leaves only the no-results line. Otherwise the partial result must
  // be the leading lines of the whole one.
  if (partial != QStringList{kNothing}) {
    EXPECT_EQ(partial, whole.mid(0, partial.size()));
  }
}

TEST(FindWindowTest, TheStartButtonIsRefusedWhileASearchRuns) {
  TempDir dir;
  WriteFile(dir / "big.KT", "data        1KB\r\n");
  WriteFile(dir / "big.kl", BigListFile(10));
  FindWindowHarness w;
  w.openDialogFileName = Q(dir / "big.KT");
  w.Show();
  std::atomic<bool> release{false};
  // Holds every job until released, so the second click comes while the first search is still
  // running.
  w.form->SetWorkerHook([&release](FindJob::Kind, const std::atomic<bool>&) {
    while (!release) std::this_thread::yield();
  });
  QSignalSpy finished(w.form.get(), &FindWindow::searchFinished);
  w.StartSearch(QStringLiteral("file1"), {});
  w.StartButton()->click();
  release = true;
  w.WaitUntilIdle();
  EXPECT_EQ(finished.count(), 1);
  // The narrowing "file1" hits one entry in each of 10 folders: 10 entries plus 10 headers. One
  // finished signal means the second click started nothing.
  EXPECT_EQ(w.PaneLines().size(), 20);
}

struct SaveCase {
  const char* name;
  int fileType;  // 0-based position in the dialog's list
  const char* typedName;
  const char* savedName;
  bool rtf;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

// The file type alone decides the format.
TEST_P(SaveTest, WritesTheFormatOfTheChosenFileType) {
  const SaveCase& c = GetParam();
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "gbk-windows"));
  w.Show();
  w.ChooseSaveTarget(c.fileType, dir / c.typedName);
  w.Save();
  ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
  const std::string saved = ReadFile(dir / c.savedName);
  if (c.rtf) {
    // rfind from position 0 succeeds only when the file starts with the RTF header.
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
    // 资料 in GBK bytes, the blanks of the entry lines as they are.
    EXPECT_THAT(saved, HasSubstr("folder:D:\\\\\\'d7\\'ca\\'c1\\'cf\\par"));
    EXPECT_THAT(saved, HasSubstr("\\fcharset134"));
  } else {
    // Straight back to the catalog's bytes: the saved text is the list file.
    EXPECT_EQ(saved, ReadFile(dir / "gbk-windows.kl"));
  }
}

// The "*.*" type writes RTF even under a .txt name. A name without an extension gets rtf or txt
// from the chosen type.
INSTANTIATE_TEST_SUITE_P(
    FileTypes, SaveTest,
    ::testing::Values(SaveCase{"rtf_type", 0, "a.rtf", "a.rtf", true},
                      SaveCase{"all_files_type_with_txt_name", 1, "b.txt", "b.txt", true},
                      SaveCase{"text_type_with_rtf_name", 2, "c.rtf", "c.rtf", false},
                      SaveCase{"rtf_type_without_extension", 0, "d", "d.rtf", true},
                      SaveCase{"text_type_without_extension", 2, "e", "e.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedNameCase {
  const char* name;
  const char* typedName;
  int fileType;  // chosen after the name is typed
  const char* savedName;
  bool rtf;
};

void PrintTo(const TypedNameCase& c, std::ostream* os) { *os << c.name; }

class TypedNameTest : public ::testing::TestWithParam<TypedNameCase> {};

// As a user does it: the name typed into the dialog's name box, then the
// file type picked from its list with the keyboard.
TEST_P(TypedNameTest, KeepsATypedExtensionAndAddsTheDefaultOnlyToANameWithoutOne) {
  const TypedNameCase& c = GetParam();
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  QString shownName;
  // Works the dialog's own name box and type list, found by object name. If either is missing, it
  // returns no choice (a cancel), and the read of the saved file then fails the test.
  w.form->SetSaveDialogRunner([&](QFileDialog& dialog) -> std::optional<ResultSaveChoice> {
    dialog.setDirectory(Q(dir.path()));
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* typeBox = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (nameBox == nullptr || typeBox == nullptr) return std::nullopt;
    nameBox->clear();
    QTest::keyClicks(nameBox, QString::fromUtf8(c.typedName));
    while (typeBox->currentIndex() < c.fileType) QTest::keyClick(typeBox, Qt::Key_Down);
    while (typeBox->currentIndex() > c.fileType) QTest::keyClick(typeBox, Qt::Key_Up);
    // Read after the type is picked: picking a type must not rewrite the typed name.
    shownName = nameBox->text();
    return tallyscope::ui::ChoiceOf(dialog);
  });
  w.Save();
  ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(shownName, QString::fromUtf8(c.typedName));
  const std::string saved = ReadFile(dir / c.savedName);
  EXPECT_EQ(saved.rfind("{\\rtf1", 0) == 0, c.rtf) << saved.substr(0, 40);
}

// A typed extension is always kept, even an unknown one like ".v2". Only "results" gets one added,
// from the default of the chosen type: txt for the text type and rtf for "*.*".
INSTANTIATE_TEST_SUITE_P(
    Names, TypedNameTest,
    ::testing::Values(
        TypedNameCase{"txt_name_all_files_type", "results.txt", 1, "results.txt", true},
        TypedNameCase{"txt_name_rtf_type", "results.txt", 0, "results.txt", true},
        TypedNameCase{"rtf_name_text_type", "notes.rtf", 2, "notes.rtf", false},
        TypedNameCase{"other_extension_rtf_type", "list.v2", 0, "list.v2", true},
        TypedNameCase{"no_extension_text_type", "results", 2, "results.txt", false},
        TypedNameCase{"no_extension_all_files_type", "results", 1, "results.rtf", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindWindowTest, SavingOffersTheLastNameAndTypeAndReplacesWithoutAsking) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  // A pattern that finds nothing leaves only the no-results line to save.
  w.Search(QStringLiteral("nothing like it"), {});
  const std::string target = dir / "results.txt";
  // The existing content is longer than what is saved, so a write that kept the old tail would
  // show here.
  WriteFile(target, "older and longer content\r\n");
  w.ChooseSaveTarget(2, target);
  w.Save();
  EXPECT_EQ(ReadFile(target), "没有找到任何相关文件\r\n");

  QString offeredName, offeredType;
  // Records what the dialog offers and then cancels, so the file must stay as the last save left
  // it.
  w.form->SetSaveDialogRunner([&](QFileDialog& dialog) {
    offeredName = dialog.selectedFiles().value(0);
    offeredType = dialog.selectedNameFilter();
    return std::nullopt;  // cancelled: nothing happens
  });
  w.Save();
  EXPECT_EQ(offeredName, Q(target));
  EXPECT_EQ(offeredType, QStringLiteral("TEXT FILE(*.txt)"));
  EXPECT_EQ(ReadFile(target), "没有找到任何相关文件\r\n");

  // What the user typed into the pane is saved too.
  w.Key(Qt::Key_End, Qt::ControlModifier);
  // The typed text is appended at the end, so it becomes the second saved line.
  w.Type(QStringLiteral("typed 笔记"));
  w.ChooseSaveTarget(2, target);
  w.Save();
  EXPECT_EQ(ReadFile(target), "没有找到任何相关文件\r\ntyped 笔记\r\n");
}

TEST(FindWindowTest, AFileThatCannotBeCreatedIsReportedAndTheWindowKeepsItsState) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  w.Search(QStringLiteral("jpg"), {});
  const QStringList before = w.PaneLines();
  // The folder does not exist, so the file cannot be created.
  const std::string target = dir / "missing/results.rtf";
  // Hands the path over without the dialog.
  w.ChooseSaveTarget(0, target, /*throughDialog=*/false);
  w.Save();
  ASSERT_EQ(w.errors.size(), 1);
  EXPECT_EQ(w.errors[0],
            QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(Q(target)));
  EXPECT_EQ(w.PaneLines(), before);
  // The failed save leaves the results and their count as they were.
  EXPECT_EQ(w.Status(), QStringLiteral("共找到2个相关文件夹或文件"));
}

TEST(FindWindowTest, SaveFailuresReachTheStandardErrorBox) {
  TempDir dir;
  // Built without the harness, so the window's own error reporting stays in place and shows a
  // message box.
  FindWindow form([] { return QString(); }, QString());
  const std::string target = dir / "missing/results.txt";
  form.SetSaveDialogRunner([&target](QFileDialog&) {
    return std::optional<ResultSaveChoice>({Q(target), 2});
  });
  QString shownText, shownTitle;
  QTimer closer;
  // The box is modal and blocks the click. A timer polls every 10 ms, records the box's text and
  // title, and accepts it.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownText = box->text();
      shownTitle = box->windowTitle();
      box->accept();
    }
  });
  closer.start(10);
  tallyscope::testing::Part<QToolButton>(form, "saveButton")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shownText.isEmpty(); }, kTimeoutMs));
  EXPECT_EQ(shownTitle, QStringLiteral("Tallyscope"));
  EXPECT_EQ(shownText,
            QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(Q(target)));
}

TEST(FindWindowTest, ASearchAfterAnEditSearchesTheEditedTextAndASaveWritesIt) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  ResultPane* pane = w.Pane();
  pane->setFocus();
  // Line 4 ("a.jpg") goes whole; "b.jpg" becomes "new b.jpg" within its line.
  w.Key(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 4; ++i) w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Home);
  w.Key(Qt::Key_Down, Qt::ShiftModifier);
  w.Key(Qt::Key_Delete);
  w.Key(Qt::Key_Down);
  for (int i = 0; i < 9; ++i) w.Key(Qt::Key_Right);
  w.Type(QStringLiteral("new "));
  const QString kNewB = QStringLiteral("         new b.jpg            1.12GB");
  ASSERT_EQ(w.PaneLines(), (QStringList{kWork, kNotes, kOldZipEntry, kAlbums, k2004, kNewB, kOldZip,
                                         QStringLiteral("         readme.txt        1KB")}));

  const std::string saved = dir / "edited.txt";
  w.ChooseSaveTarget(2, saved, /*throughDialog=*/false);
  w.Save();
  EXPECT_EQ(ReadFile(saved),
            "folder:/media/cd/Work\r\n         notes.txt        2KB\r\n         old.zip        69KB\r\n"
            "folder:/media/cd/Work/Albums\r\nfolder:/media/cd/Work/Albums/2004\r\n"
            "         new b.jpg            1.12GB\r\nfolder:/media/cd/Work/old.zip\r\n"
            "         readme.txt        1KB\r\n");

  // The narrowing search runs over the edited text: a.jpg is gone, so only the renamed b.jpg hits,
  // placed under its 2004 header.
  w.Search(QStringLiteral("jpg"), {});
  EXPECT_EQ(w.PaneLines(), (QStringList{k2004, kNewB}));
  EXPECT_EQ(w.Status(), QStringLiteral("共找到1个相关文件夹或文件"));

  // A result is a new text: the edits before it are not undone into it.
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.PaneLines(), (QStringList{k2004, kNewB}));
}

TEST(FindWindowTest, TypingUndoAndRedoWorkAcrossLines) {
  FindWindowHarness w;
  w.Type(QStringLiteral("abc"));
  w.Key(Qt::Key_Return);
  w.Type(QStringLiteral("表格"));
  EXPECT_EQ(w.Pane()->toPlainText(), QStringLiteral("abc\n表格"));
  // Select from the middle of the first line to the middle of the second.
  w.Key(Qt::Key_Left);
  w.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(w.Pane()->selectedText(), QStringLiteral("c\n表"));
  w.Key(Qt::Key_Backspace);
  EXPECT_EQ(w.Pane()->toPlainText(), QStringLiteral("ab格"));
  // Ctrl+Z undoes the deletion and Ctrl+Shift+Z redoes it. Below, Ctrl+Y redoes as well.
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.Pane()->toPlainText(), QStringLiteral("abc\n表格"));
  w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.Pane()->toPlainText(), QStringLiteral("ab格"));
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  w.Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.Pane()->toPlainText(), QStringLiteral("ab格"));
  // Typing is undone a word's worth at a time, not key by key.
  w.Key(Qt::Key_End);
  w.Type(QStringLiteral("xyz"));
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.Pane()->toPlainText(), QStringLiteral("ab格"));
}

TEST(FindWindowTest, ThePatternFieldHasTheFocusAndTabLeavesThePane) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  // Activated so focusWidget() reports the field the window gives focus to.
  QApplication::setActiveWindow(w.form.get());
  EXPECT_EQ(w.form->focusWidget(), w.Child<QLineEdit>("patternEdit"));

  w.Pane()->setFocus();
  ASSERT_TRUE(w.Pane()->hasFocus());
  const QString before = w.Pane()->toPlainText();
  // Tab must move the focus on without putting a tab into the text.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_FALSE(w.Pane()->hasFocus());
  EXPECT_EQ(w.Pane()->toPlainText(), before);
}

TEST(FindWindowTest, EachNewResultShowsFromItsFirstLine) {
  TempDir dir;
  WriteFile(dir / "big.KT", "data        1KB\r\n");
  WriteFile(dir / "big.kl", BigListFile(1000));
  FindWindowHarness w;
  w.openDialogFileName = Q(dir / "big.KT");
  w.Show();
  w.Pane()->setFocus();
  w.Key(Qt::Key_End, Qt::ControlModifier);
  // Scrolled well down the 11000 lines before searching.
  ASSERT_GT(w.Pane()->verticalScrollBar()->value(), 10000);
  w.Search(QStringLiteral("file"), {});
  // Every entry holds "file" and no header does, so 10000 hits plus their 1000 headers fill 11000
  // lines again.
  EXPECT_EQ(w.PaneLines().size(), 11000);
  // The new result starts scrolled to the top with the caret at its first line.
  EXPECT_EQ(w.Pane()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(w.Pane()->caretPosition(), QPoint(0, 0));
}

TEST(FindWindowTest, ShowingAgainAfterClosingMidLoadStartsAtOnceWithTheNewCatalog) {
  TempDir dir;
  const std::string first = CopyCatalog(dir, "work-posix");
  const std::string second = CopyCatalog(dir, "work-windows");
  FindWindowHarness w;
  // The first load hangs until the test lets it go, whatever its stop flag.
  std::atomic<int> loads{0};
  std::atomic<bool> release{false};
  std::atomic<bool> firstLoadEnded{false};
  // Counts loads. Only the first load spins, until the test releases it, whatever its stop flag
  // says; later loads pass straight through.
  w.form->SetWorkerHook([&](FindJob::Kind kind, const std::atomic<bool>&) {
    if (kind != FindJob::Kind::Load || loads++ > 0) return;
    while (!release) std::this_thread::yield();
    firstLoadEnded = true;
  });
  w.openDialogFileName = Q(first);
  w.form->show();
  // Waits until the first load is inside the hook, so the close below lands mid-load.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 1; }, kTimeoutMs));
  w.form->close();
  w.openDialogFileName = Q(second);
  w.Show();  // waits for the second load only
  // The second showing finished while the first load was still held.
  EXPECT_FALSE(firstLoadEnded);
  EXPECT_EQ(w.PaneLines().value(0), QStringLiteral("folder:D:\\Work"));

  // The first load ends late and changes nothing.
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstLoadEnded.load(); }, kTimeoutMs));
  // Gives any late result of the first load time to be delivered before checking it changed
  // nothing.
  QTest::qWait(50);
  EXPECT_EQ(w.PaneLines().value(0), QStringLiteral("folder:D:\\Work"));
  EXPECT_TRUE(w.StartButton()->isEnabled());
}

TEST(FindWindowTest, ClosingFreesThePaneAndTheNextShowingLoadsTheListFileAgain) {
  TempDir dir;
  const std::string tree = CopyCatalog(dir, "work-posix");
  FindWindowHarness w;
  w.openDialogFileName = Q(tree);
  w.Show();
  w.Pane()->setFocus();
  // Moves the caret, so the check after reshowing proves it was reset.
  w.Key(Qt::Key_Down);
  w.form->close();
  // A closed window holds no text.
  EXPECT_TRUE(w.PaneLines().isEmpty());
  w.Show();
  EXPECT_EQ(w.PaneLines().size(), 9);
  EXPECT_EQ(w.Pane()->caretPosition(), QPoint(0, 0));

  // An edit is not kept: the list file is shown as it is.
  w.Type(QStringLiteral("typed"));
  w.form->close();
  w.Show();
  EXPECT_EQ(w.PaneLines().value(0), kWork);

  // Nor is a list file that changed.
  w.form->close();
  // Written while the window is closed, so the next showing must read the new content.
  WriteFile(dir / "work-posix.kl", "folder:/media/cd/Other\r\n");
  w.Show();
  EXPECT_EQ(w.PaneLines(), QStringList{QStringLiteral("folder:/media/cd/Other")});
}

TEST(FindWindowTest, ThePaneTellsTheLineUnderAPointAndOffersTheEditingCommands) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  ResultPane* pane = w.Pane();
  const int height = QFontMetrics(pane->font()).height();
  EXPECT_EQ(pane->lineAt(QPoint(3, 2 * height + 1)), 2);
  EXPECT_EQ(pane->lineText(pane->lineAt(QPoint(3, 2 * height + 1))), kOldZipEntry);
  EXPECT_EQ(pane->lineAt(QPoint(3, 12 * height)), -1);

  // A right click on a line offers the menu and names the line.
  int clickedLine = -2;
  QPointer<QMenu> shown;
  QObject::connect(pane, &ResultPane::contextMenuAboutToShow, [&](QMenu* menu, int line) {
    clickedLine = line;
    shown = menu;
  });
  const QPoint onLine2(3, 2 * height + 1);
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onLine2, pane->viewport()->mapToGlobal(onLine2));
  QApplication::sendEvent(pane->viewport(), &rightClick);
  EXPECT_EQ(clickedLine, 2);
  ASSERT_FALSE(shown.isNull());
  // Closes the shown menu so it does not stay open.
  shown->close();

  pane->setFocus();
  // A selection enables cut, copy and delete.
  w.Key(Qt::Key_Down, Qt::ShiftModifier);
  std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
  const QList<QAction*> items = menu->actions();
  QStringList enabled;
  for (QAction* item : items) {
    if (!item->isSeparator() && item->isEnabled()) enabled << item->shortcut().toString();
  }
  // The enabled items in menu order are cut, copy, delete (which has no shortcut, so an empty
  // string) and select all.
  EXPECT_EQ(enabled, (QStringList{QKeySequence(QKeySequence::Cut).toString(),
                                  QKeySequence(QKeySequence::Copy).toString(),
                                  QString(),  // delete
                                  QKeySequence(QKeySequence::SelectAll).toString()}))
      << enabled.join(QLatin1Char('|')).toStdString();
}

TEST(FindWindowTest, ASaveGoesOnToItsEndWhenTheWindowCloses) {
  TempDir dir;
  FindWindowHarness w;
  w.openDialogFileName = Q(CopyCatalog(dir, "work-posix"));
  w.Show();
  std::atomic<bool> saving{false};
  std::atomic<bool> release{false};
  // Holds only the Save job, until the test releases it.
  w.form->SetWorkerHook([&](FindJob::Kind kind, const std::atomic<bool>&) {
    if (kind != FindJob::Kind::Save) return;
    saving = true;
    while (!release) std::this_thread::yield();
  });
  const std::string target = dir / "results.txt";
  w.ChooseSaveTarget(2, target, /*throughDialog=*/false);
  w.Child<QToolButton>("saveButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return saving.load(); }, kTimeoutMs));
  // While saving, both the start and save buttons are disabled.
  EXPECT_FALSE(w.StartButton()->isEnabled());
  EXPECT_FALSE(w.Child<QToolButton>("saveButton")->isEnabled());
  // The window closes while the save is held. After release, the file must still hold the whole
  // list file.
  w.form->close();
  release = true;
  w.WaitUntilIdle();
  EXPECT_EQ(ReadFile(target), ReadFile(dir / "work-posix.kl"));
}

TEST(FindWindowTest, AWholeFileSearchReadsAListFileThatChangedSinceTheShowing) {
  TempDir dir;
  const std::string tree = CopyCatalog(dir, "work-posix");
  FindWindowHarness w;
  w.openDialogFileName = Q(tree);
  w.Show();
  // Rewritten after the showing loaded the old content, so the whole-file search must read the
  // list file again.
  WriteFile(dir / "work-posix.kl", "folder:/media/cd/Work\r\n         c.jpg        1KB\r\n");
  w.Search(QStringLiteral("jpg"), {.wholeFile = true});
  EXPECT_EQ(w.PaneLines(), (QStringList{kWork, QStringLiteral("         c.jpg        1KB")}));
}

}  // namespace
