// The copies window on the offscreen platform: groups and their evidence,
// sorting, coverage as a tree, what a double-click asks of the main window,
// saving (the command line's own text), stopping, and the 文件 menu item.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/main_window.h"
#include "collection/collection_folders.h"
#include "collection/ui/collection_window.h"
#include "duplicates/ui/copy_group_model.h"
#include "duplicates/ui/duplicates_window.h"
#include "duplicates/ui/main_window_duplicates.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

namespace {

using tallyscope::Evidence;
using tallyscope::testing::Part;
using tallyscope::testing::Q;
using tallyscope::testing::ReadFile;
using tallyscope::testing::RunCliProgram;
using tallyscope::testing::TempDir;
using tallyscope::testing::WriteFile;
using tallyscope::ui::CopyGroupModel;
using tallyscope::ui::DuplicatesWindow;

// Upper bound on waiting for a background run to send workFinished, so that a run that never ends
// fails the assertion instead of hanging the suite.
constexpr int kTimeoutMs = 60000;

// One request the window makes of its show callback: the catalog file, the folder path as the
// catalog's raw bytes, and the entry name, which is empty when a folder itself is to be shown.
struct Shown {
  QString treeFile;
  QByteArray folderPath;
  QByteArray entryName;
  // The defaulted comparison lets EXPECT_EQ compare whole requests field by field.
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, because it sits in the same
// namespace as Shown, so a failed comparison prints the three fields.
void PrintTo(const Shown& shown, std::ostream* os) {
  *os << shown.treeFile.toStdString() << " | " << shown.folderPath.toStdString() << " | "
      << shown.entryName.toStdString();
}

// Two discs from here and one from Windows (GBK): the photos folder of a is
// b's pics under another name; song.mp3 is on all three; notes.txt and
// 报告.txt only on a.
class DuplicatesWindowTest : public ::testing::Test {
 protected:
  // Each .KT file holds the disc's name line and its top folders, and each .kl file holds folder:
  // header lines with their indented entries, all ending in CR LF.
  void SetUp() override {
    // Set before any window exists, so the folder list saved at the end of SetUp is the one the
    // windows read, and no settings outside the temporary folder are touched.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_ / "config"));
    QLocale::setDefault(QLocale::c());  // amounts as "1.0 kB" whatever the machine's locale
    WriteFile(dir_ / "discs/a.KT", "a        8MB\r\n\tphotos        4MB\r\n");
    WriteFile(dir_ / "discs/a.kl",
              "folder:/mnt/a\r\n         song.mp3        3MB\r\n         notes.txt        1KB\r\n"
              "         \xe6\x8a\xa5\xe5\x91\x8a.txt        2KB\r\n"
              "folder:/mnt/a/photos\r\n         p1.jpg        2MB\r\n         p2.jpg        2MB\r\n");
    WriteFile(dir_ / "discs/b.KT", "b        7MB\r\n\tpics        4MB\r\n");
    WriteFile(dir_ / "discs/b.kl",
              "folder:/mnt/b\r\n         song.mp3        3MB\r\n"
              "folder:/mnt/b/pics\r\n         p1.jpg        2MB\r\n         p2.jpg        2MB\r\n");
    // 音乐 (music) in GBK is D2 F4 C0 D6.
    WriteFile(dir_ / "discs/c.KT", "E:\\        3MB\r\n\t\xD2\xF4\xC0\xD6        3MB\r\n");
    WriteFile(dir_ / "discs/c.kl",
              "folder:E:\\\r\nfolder:E:\\\xD2\xF4\xC0\xD6\r\n         song.mp3        3MB\r\n");
    // Saved last, so a window built in a test starts with exactly this one folder.
    tallyscope::SaveCollectionFolders(foldersFile_, {dir_ / "discs"});
  }
  // Undoes both process-wide changes from SetUp, so later tests in the same binary see the usual
  // environment and locale.
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    QLocale::setDefault(QLocale::system());
  }

  // The callback records show requests in shown_ in place of a main window. The window is shown at
  // once because several checks ask whether its parts are visible.
  std::unique_ptr<DuplicatesWindow> MakeWindow() {
    auto window = std::make_unique<DuplicatesWindow>(
        [this](const QString& tree, const QByteArray& folder, const QByteArray& entry) {
          shown_.push_back({tree, folder, entry});
        });
    window->show();
    return window;
  }

  // Starts the chosen run through a member pointer with the spy already attached. count() > 0
  // covers a run that finished before wait() was entered, which would otherwise sit out the whole
  // timeout.
  static void Run(DuplicatesWindow& window, void (DuplicatesWindow::*start)()) {
    QSignalSpy finished(&window, &DuplicatesWindow::workFinished);
    (window.*start)();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
    EXPECT_FALSE(window.Busy());
  }

  // Scrolling first makes visualRect give a rectangle inside the viewport, and the clicks land at
  // its centre.
  static void DoubleClick(QTreeView& view, const QModelIndex& index) {
    view.scrollTo(index);
    const QRect cell = view.visualRect(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  }

  static QString Cell(const QAbstractItemModel& model, const QModelIndex& index) {
    return model.data(index).toString();
  }

  TempDir dir_;
  // Initialized after dir_ because it is declared after it. It uses the same config folder that
  // XDG_CONFIG_HOME points at.
  const std::string foldersFile_ = dir_ / "config/tallyscope/collection-folders";
  std::vector<Shown> shown_;
};

TEST_F(DuplicatesWindowTest, GroupsLargestWasteFirstWithTheirEvidenceAndCopies) {
  auto window = MakeWindow();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("重复文件和备份覆盖"));
  EXPECT_EQ(window->Folders(), QStringList{Q(dir_ / "discs")});
  auto* view = Part<QTreeView>(*window, "groupView");
  // Fatal mode stops the test the moment the model breaks an item-model rule, at any point in the
  // runs and sorts that follow.
  QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Run(*window, &DuplicatesWindow::StartDuplicates);
  const QAbstractItemModel& model = *view->model();

  // The song's two extra copies hold 6 MB, the folder's one 4 MB; by their
  // size texts (a whole MB is from 2.5 MB on), at least 5 MB and 3 MB.
  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex song = model.index(0, 0);
  const QModelIndex folder = model.index(1, 0);
  EXPECT_EQ(Cell(model, song), QStringLiteral("song.mp3"));
  EXPECT_EQ(Cell(model, song.siblingAtColumn(CopyGroupModel::WastedColumn)), QStringLiteral("5.0 MB"));
  // On a group row the catalog column counts the copies instead of naming a catalog.
  EXPECT_EQ(Cell(model, song.siblingAtColumn(CopyGroupModel::CatalogColumn)), QStringLiteral("3 个副本"));
  EXPECT_EQ(Cell(model, folder), QStringLiteral("photos"));
  EXPECT_EQ(Cell(model, folder.siblingAtColumn(CopyGroupModel::SizeColumn)), QStringLiteral("4MB"));
  // Evidence in words and an icon.
  const QModelIndex evidence = song.siblingAtColumn(CopyGroupModel::EvidenceColumn);
  EXPECT_EQ(Cell(model, evidence), QStringLiteral("名称和大小文字相同"));
  EXPECT_FALSE(model.data(evidence, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(model.data(evidence, Qt::ToolTipRole).toString().isEmpty());

  // The copies: their paths (GBK shown as text) and catalogs.
  ASSERT_EQ(model.rowCount(song), 3);
  // The copies come in catalog order a, b, c. The third path shows c's GBK folder name as text,
  // joined with backslashes.
  const std::vector<std::pair<QString, QString>> copies{
      {QStringLiteral("/mnt/a/song.mp3"), QStringLiteral("a.KT")},
      {QStringLiteral("/mnt/b/song.mp3"), QStringLiteral("b.KT")},
      {QStringLiteral("E:\\音乐\\song.mp3"), QStringLiteral("c.KT")}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Cell(model, model.index(row, CopyGroupModel::NameColumn, song)), copies[size_t(row)].first);
    EXPECT_EQ(Cell(model, model.index(row, CopyGroupModel::SizeColumn, song)), QStringLiteral("3MB"));
    EXPECT_EQ(Cell(model, model.index(row, CopyGroupModel::CatalogColumn, song)), copies[size_t(row)].second);
  }
  // The folder group has one row per copy, a's photos then b's pics, and a folder copy's path ends
  // in a slash.
  ASSERT_EQ(model.rowCount(folder), 2);
  EXPECT_EQ(Cell(model, model.index(1, 0, folder)), QStringLiteral("/mnt/b/pics/"));

  // 5.0 MB from the song plus 3.0 MB from the folder gives 8.0 MB, and 3 song copies plus 2 folder
  // copies give 5 files.
  EXPECT_EQ(Part<QLabel>(*window, "summaryLabel")->text(),
            QStringLiteral("2 组, 5 个文件, 第一份以外的副本占用 至少 8.0 MB"));
  // The bar is hidden once a run has finished; the stopping test shows it during a run.
  EXPECT_FALSE(Part<QProgressBar>(*window, "progressBar")->isVisible());

  // Sorting orders the groups; their copies stay in catalog order.
  view->expandAll();
  view->sortByColumn(CopyGroupModel::WastedColumn, Qt::DescendingOrder);
  EXPECT_EQ(Cell(model, model.index(0, 0)), QStringLiteral("photos"));
  view->sortByColumn(CopyGroupModel::SizeColumn, Qt::AscendingOrder);
  EXPECT_EQ(Cell(model, model.index(0, 0)), QStringLiteral("photos"));
  // The song group, now at row 1, stays expanded, and its children are not reordered, so the copy
  // from c.KT is still third.
  EXPECT_TRUE(view->isExpanded(model.index(1, 0)));
  EXPECT_EQ(Cell(model, model.index(2, 0, model.index(1, 0))), QStringLiteral("E:\\音乐\\song.mp3"));
  view->sortByColumn(CopyGroupModel::NameColumn, Qt::DescendingOrder);
  EXPECT_EQ(Cell(model, model.index(0, 0)), QStringLiteral("song.mp3"));

  // Stronger evidence than the catalogs hold finds nothing, and says why.
  auto* evidenceBox = Part<QComboBox>(*window, "evidenceBox");
  // The box items carry each Evidence value as an int, which findData looks up.
  evidenceBox->setCurrentIndex(evidenceBox->findData(int(Evidence::Exact)));
  Run(*window, &DuplicatesWindow::StartDuplicates);
  // The catalogs hold only names and size texts, so no group can meet Exact, and the two earlier
  // groups are gone.
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(Part<QLabel>(*window, "summaryLabel")->text().contains(QStringLiteral("没有目录具备所要求的依据")));
}

TEST_F(DuplicatesWindowTest, DoubleClickShowsTheCopyOrTheUncoveredFileInItsCatalog) {
  auto window = MakeWindow();
  Run(*window, &DuplicatesWindow::StartDuplicates);
  auto* view = Part<QTreeView>(*window, "groupView");
  const QAbstractItemModel& model = *view->model();
  view->expandAll();
  // Group 0 is the song group, so its third child is c.KT's copy, and group 1's first child is a's
  // photos folder. A group row is not a place in a catalog and makes no request.
  DoubleClick(*view, model.index(2, 0, model.index(0, 0)));  // the GBK copy
  DoubleClick(*view, model.index(0, 0, model.index(1, 0)));  // a folder
  DoubleClick(*view, model.index(0, 0));                     // a group: nothing to show
  ASSERT_EQ(shown_.size(), 2u);
  // The folder path comes back as the catalog's raw GBK bytes, not as the decoded text the view
  // shows.
  EXPECT_EQ(shown_[0], (Shown{Q(dir_ / "discs/c.KT"), QByteArray("E:\\\xD2\xF4\xC0\xD6"), QByteArray("song.mp3")}));
  // For a folder copy the entry name is empty and the folder path has no trailing slash.
  EXPECT_EQ(shown_[1], (Shown{Q(dir_ / "discs/a.KT"), QByteArray("/mnt/a/photos"), QByteArray()}));

  // Coverage of a: its two small files have no copy anywhere else.
  window->SetCatalogChooser([this](QWidget*) { return Q(dir_ / "discs/a.KT"); });
  QSignalSpy finished(window.get(), &DuplicatesWindow::workFinished);
  Part<QPushButton>(*window, "chooseCatalogButton")->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
  // Finishing a coverage run switches the tabs to the coverage page.
  EXPECT_EQ(Part<QTabWidget>(*window, "tabs")->currentIndex(), DuplicatesWindow::CoverageTab);
  auto* tree = Part<QTreeView>(*window, "coverageView");
  const QAbstractItemModel& coverage = *tree->model();
  // / → mnt → a → the two files, each folder on the way with the bytes below it.
  QModelIndex at;
  // The tree nests one row per path part from the root. Each level has a single child because only
  // /mnt/a holds files without copies.
  for (const QString& name : {QStringLiteral("/"), QStringLiteral("mnt"), QStringLiteral("a")}) {
    ASSERT_EQ(coverage.rowCount(at), 1) << name.toStdString();
    at = coverage.index(0, 0, at);
    EXPECT_EQ(Cell(coverage, at), name);
    EXPECT_EQ(Cell(coverage, at.siblingAtColumn(1)), QStringLiteral("1.0 kB"));  // 1 + 1025 bytes at least
  }
  // song.mp3 and the photos folder have copies on the other discs, so only the two small files are
  // left.
  ASSERT_EQ(coverage.rowCount(at), 2);
  EXPECT_EQ(Cell(coverage, coverage.index(0, 0, at)), QStringLiteral("notes.txt"));
  EXPECT_EQ(Cell(coverage, coverage.index(1, 0, at)), QStringLiteral("报告.txt"));
  EXPECT_EQ(Cell(coverage, coverage.index(1, 1, at)), QStringLiteral("2KB"));
  // Double-clicking the size cell, not the name, still reports the file, with its folder /mnt/a
  // and its name as the catalog's bytes.
  DoubleClick(*tree, coverage.index(1, 1, at));
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2], (Shown{Q(dir_ / "discs/a.KT"), QByteArray("/mnt/a"), QByteArray("\xe6\x8a\xa5\xe5\x91\x8a.txt")}));
  // The covered files are song.mp3, p1.jpg and p2.jpg, that is 3MB + 2MB + 2MB.
  EXPECT_EQ(Part<QLabel>(*window, "summaryLabel")->text(),
            QStringLiteral("有副本: 3 个文件, 至少 5.5 MB; 没有副本: 2 个文件, 至少 1.0 kB"));
}

// What the window saves is what tallyscope-cli writes, byte for byte.
TEST_F(DuplicatesWindowTest, SavesTheTextOfTheCommandLine) {
  auto window = MakeWindow();
  auto* save = Part<QPushButton>(*window, "saveButton");
  // Saving stays disabled until a run has produced a result.
  EXPECT_FALSE(save->isEnabled());
  Run(*window, &DuplicatesWindow::StartDuplicates);
  ASSERT_TRUE(save->isEnabled());
  // A fixed path replaces the save dialog, so the click writes the file at once.
  window->SetSaveChooser([this](QWidget*) { return Q(dir_ / "copies.txt"); });
  save->click();
  // The command line over the same folder must print exactly the bytes the window wrote, line
  // endings included.
  const tallyscope::testing::CliResult dupes = RunCliProgram({"dupes", dir_ / "discs"});
  ASSERT_EQ(dupes.status, 0) << dupes.err;
  EXPECT_EQ(ReadFile(dir_ / "copies.txt"), dupes.out);

  // SetCatalog followed by StartCoverage does what the choose button does, without the chooser.
  window->SetCatalog(Q(dir_ / "discs/a.KT"));
  Run(*window, &DuplicatesWindow::StartCoverage);
  ASSERT_TRUE(window->SaveText(Q(dir_ / "coverage.txt")));
  const tallyscope::testing::CliResult coverage =
      RunCliProgram({"coverage", dir_ / "discs/a.KT", dir_ / "discs"});
  // The status must be 1 for a's coverage before its output is compared; any other status fails
  // here and shows stderr.
  ASSERT_EQ(coverage.status, 1) << coverage.err;
  EXPECT_EQ(ReadFile(dir_ / "coverage.txt"), coverage.out);

  // A file that cannot be written is said so, and nothing is claimed saved.
  EXPECT_FALSE(window->SaveText(Q(dir_ / "no such folder/coverage.txt")));
}

TEST_F(DuplicatesWindowTest, StoppingShowsNothingHalfDone) {
  auto window = MakeWindow();
  QSignalSpy finished(window.get(), &DuplicatesWindow::workFinished);
  // Started directly rather than through Run, so the stop button can be pressed while the work is
  // still going.
  window->StartDuplicates();
  // The call returns while the run is still busy, so it continues in the background and the stop
  // below arrives in time.
  ASSERT_TRUE(window->Busy());
  auto* stop = Part<QPushButton>(*window, "stopButton");
  EXPECT_TRUE(stop->isVisible());
  EXPECT_TRUE(Part<QProgressBar>(*window, "progressBar")->isVisible());
  stop->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
  EXPECT_FALSE(window->Busy());
  EXPECT_FALSE(stop->isVisible());
  // A stopped run leaves neither groups nor text to save.
  EXPECT_EQ(Part<QLabel>(*window, "summaryLabel")->text(), QStringLiteral("已停止"));
  EXPECT_EQ(Part<QTreeView>(*window, "groupView")->model()->rowCount(), 0);
  EXPECT_FALSE(Part<QPushButton>(*window, "saveButton")->isEnabled());
}

// The folders are the collection search's: one list, one file.
TEST_F(DuplicatesWindowTest, FoldersAreTheCollectionSearchFolders) {
  // Built first, so both windows exist at once and share the one folder file.
  tallyscope::ui::CollectionWindow collection([](const QString&, const QByteArray&, const QByteArray&) {});
  auto window = MakeWindow();
  // The chooser answers with a trailing slash, and the saved list adds the path without it after
  // the existing folder.
  window->SetFolderChooser([this](QWidget*) { return Q(dir_ / "more/"); });
  Part<QPushButton>(*window, "addFolderButton")->click();
  EXPECT_EQ(tallyscope::LoadCollectionFolders(foldersFile_),
            (std::vector<std::string>{dir_ / "discs", dir_ / "more"}));
  collection.show();
  EXPECT_EQ(collection.Folders(), (QStringList{Q(dir_ / "discs"), Q(dir_ / "more")}));
  // Changed elsewhere while hidden: shown anew.
  window->hide();
  tallyscope::SaveCollectionFolders(foldersFile_, {dir_ / "other"});
  window->show();
  EXPECT_EQ(window->Folders(), QStringList{Q(dir_ / "other")});
  // dir_/other holds no catalogs, so the run ends with no groups.
  Run(*window, &DuplicatesWindow::StartDuplicates);
  EXPECT_EQ(Part<QTreeView>(*window, "groupView")->model()->rowCount(), 0);
}

TEST_F(DuplicatesWindowTest, TheFileMenuOpensItWithTheCatalogOnShow) {
  tallyscope::ui::MainWindow form;
  // Error reports are dropped and any open dialog answers as cancelled, so nothing blocks on the
  // offscreen platform.
  form.SetErrorReporter([](const QString&) {});
  form.SetOpenDialogRunner([](QFileDialog&) { return false; });
  const auto window = tallyscope::ui::AttachDuplicatesWindow(form);
  form.show();
  auto* action = Part<QAction>(form, "duplicatesAction");
  // The trailing spaces are part of the expected text.
  EXPECT_EQ(action->text(), QStringLiteral("重复文件和备份覆盖 ......        "));
  action->trigger();
  EXPECT_TRUE(window->isVisible());
  // Opening from the menu passes along the catalog the main window shows.
  EXPECT_EQ(window->Catalog(), form.CatalogOnShow());
}

}  // namespace
