// The collection window on the offscreen platform: its folders, its results
// as they arrive, sorting, and what a double-click asks of the main window.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QToolButton>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "builder/catalog_build.h"
#include "browser/ui/icon_registry.h"
#include "collection/collection_folders.h"
#include "collection/ui/collection_result_model.h"
#include "collection/ui/collection_window.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

namespace {

using tallyscope::testing::Part;
using tallyscope::testing::ReadFile;
using tallyscope::testing::TempDir;
using tallyscope::testing::Q;
using tallyscope::testing::WriteFile;
using tallyscope::ui::CollectionWindow;
using tallyscope::ui::CollectionResultModel;

// Bound for every wait for searchFinished. A search that never finishes fails the test instead of
// hanging it.
constexpr int kTimeoutMs = 60000;

// One call of the window's show callback: the tree file as text, the folder path as the catalog's
// own bytes, and the entry name as bytes. The entry is empty when a folder is opened itself. The
// defaulted == lets EXPECT_EQ compare whole calls.
struct Shown {
  QString treeFile;
  QByteArray folderPath;
  QByteArray entryName;
  bool operator==(const Shown&) const = default;
};

// Lets googletest print a mismatching Shown as its three fields, rather than as raw bytes.
void PrintTo(const Shown& shown, std::ostream* os) {
  *os << shown.treeFile.toStdString() << " | " << shown.folderPath.toStdString() << " | "
      << shown.entryName.toStdString();
}

// A collection of two catalogs (a GBK one from Windows, a UTF-8 one from
// here) in the test's own folder, and the settings and cache in it too.
class CollectionWindowTest : public ::testing::Test {
 protected:
  // The variables come first, so the folders file saved below is the one the window reads.
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_ / "config"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir_ / "cache"));
    // 照片 (photos) in GBK is D5 D5 C6 AC.
    WriteFile(dir_ / "discs/cd1.KT", "D:\\        3MB\r\n\t\xD5\xD5\xC6\xAC        3MB\r\n");
    // The list file groups files under "folder:" headers that repeat the tree's paths. beach.jpg
    // is in the root and beach 2.jpg in the GBK folder.
    WriteFile(dir_ / "discs/cd1.kl",
              "folder:D:\\\r\n         beach.jpg        1MB\r\n"
              "folder:D:\\\xD5\xD5\xC6\xAC\r\n         beach 2.jpg        2MB\r\n");
    // A lower-case .kt extension, found like .KT. Its subfolder beach makes a folder hit for
    // "beach".
    WriteFile(dir_ / "discs/home.kt", "home        5KB\r\n\tbeach        5KB\r\n");
    WriteFile(dir_ / "discs/home.kl",
              "folder:/home\r\n         notes.txt        1KB\r\n"
              "folder:/home/beach\r\n         sand.png        4KB\r\n");
    // The collection holds only discs, so every catalog written there is searched.
    tallyscope::SaveCollectionFolders(dir_ / "config/tallyscope/collection-folders", {dir_ / "discs"});
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
  }

  // The callback records each request to show a hit in shown_, standing in for the main window.
  // The window is shown so its view has real geometry for visualRect and mouse events.
  std::unique_ptr<CollectionWindow> MakeWindow() {
    auto window = std::make_unique<CollectionWindow>([this](const QString& tree, const QByteArray& folder,
                                                            const QByteArray& entry) {
      shown_.push_back({tree, folder, entry});
    });
    window->show();
    return window;
  }

  // The spy exists before StartSearch. The count check covers a search that has already emitted;
  // otherwise wait would sit until a second emission or the timeout.
  static void Search(CollectionWindow& window, const QString& pattern) {
    QSignalSpy finished(&window, &CollectionWindow::searchFinished);
    Part<QLineEdit>(window, "patternEdit")->setText(pattern);
    window.StartSearch();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
  }

  static QTreeView* View(CollectionWindow& window) {
    return Part<QTreeView>(window, "resultView");
  }
  // Reads through the view's own model, so rows come in the order the view shows them, including
  // after sorting.
  static QString Cell(CollectionWindow& window, int row, int column) {
    QAbstractItemModel* model = View(window)->model();
    return model->data(model->index(row, column)).toString();
  }
  static QString Count(CollectionWindow& window) {
    return Part<QLabel>(window, "countLabel")->text();
  }

  TempDir dir_;
  std::vector<Shown> shown_;
};

// Matching ignores case: "BEACH" finds beach.jpg and beach 2.jpg in cd1 and the folder beach in
// home. notes.txt and sand.png don't match.
TEST_F(CollectionWindowTest, ShowsHitsOfEveryCatalogInFourColumnsWithTheCount) {
  auto window = MakeWindow();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("在所有目录中查找"));
  EXPECT_EQ(window->Folders(), QStringList{Q(dir_ / "discs")});
  Search(*window, QStringLiteral("BEACH"));

  QAbstractItemModel* model = View(*window)->model();
  ASSERT_EQ(model->rowCount(), 3);
  ASSERT_EQ(model->columnCount(), 4);
  const QStringList headers{QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("文件夹"),
                            QStringLiteral("目录")};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(model->headerData(column, Qt::Horizontal), headers[column]);
  }
  // Catalogs in byte order of their names, hits in list-file order; the GBK
  // names shown as text.
  const std::vector<std::vector<QString>> expected{
      {QStringLiteral("beach.jpg"), QStringLiteral("1MB"), QStringLiteral("D:\\"), QStringLiteral("cd1")},
      {QStringLiteral("beach 2.jpg"), QStringLiteral("2MB"), QStringLiteral("D:\\照片"), QStringLiteral("cd1")},
      {QStringLiteral("beach"), QStringLiteral("5KB"), QStringLiteral("/home"), QStringLiteral("home")}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(Cell(*window, row, column), expected[size_t(row)][size_t(column)]) << row << "," << column;
    }
  }
  EXPECT_EQ(Count(*window), QStringLiteral("共找到3个相关文件夹或文件"));
  EXPECT_FALSE(window->Busy());

  // The options are the find window's: folder names off drops the folder.
  Part<QCheckBox>(*window, "folderNamesBox")->setChecked(false);
  // The spy is made after setChecked. This works because the new search's searchFinished comes
  // later, not inside setChecked.
  QSignalSpy finished(window.get(), &CollectionWindow::searchFinished);
  ASSERT_TRUE(finished.wait(kTimeoutMs));
  // Three rows become two: the home catalog's folder beach is dropped.
  EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(CollectionWindowTest, DoubleClickShowsTheCatalogFolderAndEntry) {
  auto window = MakeWindow();
  Search(*window, QStringLiteral("beach"));
  QTreeView* view = View(*window);
  ASSERT_EQ(view->model()->rowCount(), 3);
  // Row 1 is beach 2.jpg, a file in the GBK folder. Row 2 is the folder beach.
  for (int row : {1, 2}) {
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // A double-click is a click followed by a second press, as a mouse sends it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // One show request per double-click, and none from the single clicks before them.
  ASSERT_EQ(shown_.size(), 2u);
  // A file: its catalog, its folder's header path in the catalog's bytes,
  // its name.
  EXPECT_EQ(shown_[0], (Shown{Q(dir_ / "discs/cd1.KT"), QByteArray("D:\\\xD5\xD5\xC6\xAC"), QByteArray("beach 2.jpg")}));
  // A folder: selected as an entry of its parent.
  EXPECT_EQ(shown_[1], (Shown{Q(dir_ / "discs/home.kt"), QByteArray("/home"), QByteArray("beach")}));
}

// The results' menu: 打开 enters a folder, 转到文件夹 selects the entry in its
// folder, 复制完整路径 (and Ctrl+Shift+C) copies the selected rows' paths with
// each catalog's own separator.
TEST_F(CollectionWindowTest, TheResultMenuOpensGoesToFolderAndCopiesFullPaths) {
  // The window is made active and the test waits for it. Keyboard input sent at the end then goes
  // to this window.
  auto window = MakeWindow();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Search(*window, QStringLiteral("beach"));
  QTreeView* view = View(*window);
  ASSERT_EQ(view->model()->rowCount(), 3);
  // Sends a mouse context-menu event at the centre of the row's name cell, then takes the menu as
  // the active popup. It throws MissingPart when no popup opened, so later lines never dereference
  // null.
  const auto menuOver = [&](int row) {
    const QPoint pos = view->visualRect(view->model()->index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) throw tallyscope::testing::MissingPart("no menu over row " + std::to_string(row));
    return menu;
  };
  // Closes the open popup, so the next menuOver gets a fresh menu for its own row.
  const auto closeMenu = [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  };

  // Row 1 is beach 2.jpg in the GBK folder.
  QMenu* menu = menuOver(1);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    // Separators have no text, so they are left out and only the three actions' texts are
    // compared.
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, (QStringList{QStringLiteral("打开(&O)"), QStringLiteral("转到文件夹(&G)"),
                                QStringLiteral("复制完整路径")}));
  EXPECT_EQ(Part<QAction>(*menu, "copyPathAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  Part<QAction>(*menu, "copyPathAction")->trigger();
  // The folder's display text and the name are joined with backslash, the separator of this
  // Windows catalog.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\照片\\beach 2.jpg"));
  // For a file, 转到文件夹 asks for the same thing as a double-click: its folder, with the file as the
  // entry. That gives shown_[0].
  Part<QAction>(*menu, "goToFolderAction")->trigger();
  closeMenu();
  // A file opens where it lies.
  Part<QAction>(*menuOver(1), "openAction")->trigger();
  closeMenu();
  // A folder opens itself, or goes to its parent with it selected.
  Part<QAction>(*menuOver(2), "openAction")->trigger();
  closeMenu();
  // The folder beach is gone to as an entry of /home.
  Part<QAction>(*menuOver(2), "goToFolderAction")->trigger();
  closeMenu();
  const Shown photos{Q(dir_ / "discs/cd1.KT"), QByteArray("D:\\\xD5\xD5\xC6\xAC"), QByteArray("beach 2.jpg")};
  EXPECT_EQ(shown_, (std::vector<Shown>{photos, photos,
                                        {Q(dir_ / "discs/home.kt"), QByteArray("/home/beach"), QByteArray()},
                                        {Q(dir_ / "discs/home.kt"), QByteArray("/home"), QByteArray("beach")}}));

  // Two rows selected: both paths, one a line, by the key alone; a root
  // folder gets no second separator.
  view->selectionModel()->select(view->model()->index(0, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->selectionModel()->select(view->model()->index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\beach.jpg\n/home/beach"));
}

// With the browser's icon registry each file shows its type's icon, as in the
// main window; folders the folder icon.
TEST_F(CollectionWindowTest, ResultsShowTheBrowsersFileTypeIcons) {
  // Declared before the window, so it is destroyed after it.
  tallyscope::ui::IconRegistry icons;
  auto window = MakeWindow();
  window->SetIconRegistry(icons);
  // "." matches only the four files, since no folder name in the catalogs has a dot.
  Search(*window, QStringLiteral("."));  // the files
  QAbstractItemModel* model = View(*window)->model();
  ASSERT_EQ(model->rowCount(), 4);
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString name = Cell(*window, row, 0);
    const auto icon = model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>();
    // Stays -1 only for a name with none of the three extensions; every row here has one.
    int32_t wanted = -1;
    if (name.endsWith(QLatin1String(".jpg"))) wanted = icons.IndexForExtension(".jpg", tallyscope::TextEncoding::Utf8);
    if (name.endsWith(QLatin1String(".png"))) wanted = icons.IndexForExtension(".png", tallyscope::TextEncoding::Utf8);
    if (name.endsWith(QLatin1String(".txt"))) wanted = icons.IndexForExtension(".txt", tallyscope::TextEncoding::Utf8);
    // Equal cache keys mean the same icon data as the registry's, not merely a similar picture.
    EXPECT_EQ(icon.cacheKey(), icons.Icon(wanted).cacheKey()) << name.toStdString();
  }
  // If the two extensions shared one icon, the loop above could not tell a wrong icon from a right
  // one.
  EXPECT_NE(icons.IndexForExtension(".jpg", tallyscope::TextEncoding::Utf8),
            icons.IndexForExtension(".png", tallyscope::TextEncoding::Utf8));
  Search(*window, QStringLiteral("beach"));
  // In catalog order, the home catalog's folder hit comes last, at row 2.
  ASSERT_EQ(Cell(*window, 2, 0), QStringLiteral("beach"));
  EXPECT_EQ(model->data(model->index(2, 0), Qt::DecorationRole).value<QIcon>().cacheKey(),
            icons.Icon(icons.FolderIndex()).cacheKey());
}

TEST_F(CollectionWindowTest, SortsByEveryColumnAndSizesByTheirBytes) {
  auto window = MakeWindow();
  QTreeView* view = View(*window);
  // Attached before any search, so every reset and re-sort of the model is checked. Fatal stops at
  // the first broken rule.
  QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Search(*window, QStringLiteral("."));  // the files only
  ASSERT_EQ(view->model()->rowCount(), 4);
  // Sorting goes by bytes, not by text: as text, descending order would put 4KB before 2MB.
  view->sortByColumn(CollectionResultModel::SizeColumn, Qt::DescendingOrder);
  EXPECT_EQ(Cell(*window, 0, 1), QStringLiteral("2MB"));
  EXPECT_EQ(Cell(*window, 1, 1), QStringLiteral("1MB"));
  EXPECT_EQ(Cell(*window, 2, 1), QStringLiteral("4KB"));
  EXPECT_EQ(Cell(*window, 3, 1), QStringLiteral("1KB"));
  // "beach 2.jpg" comes before "beach.jpg" because a space sorts before a dot. "sand.png" sorts
  // after "notes.txt".
  view->sortByColumn(CollectionResultModel::NameColumn, Qt::AscendingOrder);
  EXPECT_EQ(Cell(*window, 0, 0), QStringLiteral("beach 2.jpg"));
  EXPECT_EQ(Cell(*window, 3, 0), QStringLiteral("sand.png"));
  // A new search keeps the order asked for.
  Search(*window, QStringLiteral("a"));
  EXPECT_EQ(Cell(*window, 0, 0), QStringLiteral("beach"));

  // KB is 1024 and MB is 2^20. "1.50GB" is 1.5 × 2^30 = 1610612736, with the leading spaces
  // skipped and a comma taken as the decimal point. An empty text gives -1.
  for (const auto& [text, bytes] : std::vector<std::pair<QString, qint64>>{
           {QStringLiteral("0KB"), 0}, {QStringLiteral("3KB"), 3072}, {QStringLiteral("2MB"), 2 << 20},
           {QStringLiteral("    1.50GB"), qint64(1610612736)}, {QStringLiteral("    1,50GB"), qint64(1610612736)},
           {QString(), -1}}) {
    EXPECT_EQ(CollectionResultModel::SizeKey(text), bytes) << text.toStdString();
  }
}

// A folder whose name is no UTF-8 is shown as well as it can be, and kept and
// saved as its own bytes.
TEST_F(CollectionWindowTest, FolderNamesThatAreNotUtf8SurviveTheWindow) {
  const std::string file = dir_ / "config/tallyscope/collection-folders";
  // The path's last name holds the bytes FF and FE, which are not valid UTF-8, and a carriage
  // return. The file stores it escaped.
  const std::string odd = dir_ / "disc\xff\xfe\r";
  tallyscope::SaveCollectionFolders(file, {dir_ / "discs", odd});
  auto window = MakeWindow();
  // FolderPaths gives the stored bytes, while Folders gives display text.
  ASSERT_EQ(window->FolderPaths(), (std::vector<std::string>{dir_ / "discs", odd}));
  // The folder chooser is replaced, so no dialog opens.
  window->SetFolderChooser([this](QWidget*) { return Q(dir_ / "more"); });
  // Adding a folder rewrites the file. The odd path comes back byte for byte, so it was kept as
  // bytes and not rebuilt from its display text.
  Part<QPushButton>(*window, "addFolderButton")->click();
  EXPECT_EQ(tallyscope::LoadCollectionFolders(file),
            (std::vector<std::string>{dir_ / "discs", odd, dir_ / "more"}));
}

TEST_F(CollectionWindowTest, FoldersAreAddedRemovedAndRemembered) {
  const std::string file = dir_ / "config/tallyscope/collection-folders";
  {
    auto window = MakeWindow();
    // The trailing slash of the chosen folder is dropped before the folder is stored.
    window->SetFolderChooser([this](QWidget*) { return Q(dir_ / "more/"); });
    Part<QPushButton>(*window, "addFolderButton")->click();
    EXPECT_EQ(window->Folders(), (QStringList{Q(dir_ / "discs"), Q(dir_ / "more")}));
    // A header line, then one path per line. These paths need no escaping, so they appear as they
    // are.
    EXPECT_EQ(ReadFile(file), "# tallyscope collection folders, escaped\n" + (dir_ / "discs") + "\n" +
                                  (dir_ / "more") + "\n");
    auto* list = Part<QListWidget>(*window, "folderList");
    list->item(0)->setSelected(true);
    Part<QPushButton>(*window, "removeFolderButton")->click();
    EXPECT_EQ(window->Folders(), QStringList{Q(dir_ / "more")});
  }
  auto again = MakeWindow();
  EXPECT_EQ(again->Folders(), QStringList{Q(dir_ / "more")});
  // Only the folder more is left, and it holds no catalogs, so the search finds nothing. The count
  // label still reads 0.
  Search(*again, QStringLiteral("beach"));
  EXPECT_EQ(View(*again)->model()->rowCount(), 0);
  EXPECT_EQ(Count(*again), QStringLiteral("共找到0个相关文件夹或文件"));
}

TEST_F(CollectionWindowTest, ANewPatternReplacesTheRunningSearchAndSkippedCatalogsShow) {
  // A line three tabs deep directly under the root makes this catalog fail with "Invalid level
  // (3)". It is skipped, and the other catalogs are still searched.
  WriteFile(dir_ / "discs/broken.kt", "r        1KB\r\n\t\t\tx        1KB\r\n");
  WriteFile(dir_ / "discs/broken.kl", "folder:/r\r\n");
  auto window = MakeWindow();
  auto* edit = Part<QLineEdit>(*window, "patternEdit");
  QSignalSpy finished(window.get(), &CollectionWindow::searchFinished);
  edit->setText(QStringLiteral("beach"));
  window->StartSearch();
  edit->setText(QStringLiteral("sand"));
  // The second StartSearch replaces the first, so no "beach" rows may remain.
  window->StartSearch();  // before the first has delivered anything
  while (window->Busy()) ASSERT_TRUE(finished.wait(kTimeoutMs));
  ASSERT_EQ(View(*window)->model()->rowCount(), 1);
  EXPECT_EQ(Cell(*window, 0, 0), QStringLiteral("sand.png"));
  auto* skipped = Part<QLabel>(*window, "skippedLabel");
  // The label counts the broken catalog, and its tooltip carries the reason.
  EXPECT_EQ(skipped->text(), QStringLiteral("跳过1个目录"));
  EXPECT_TRUE(skipped->toolTip().contains(QStringLiteral("Invalid level (3)")));

  // Typing searches after a pause, without Enter.
  QTest::keyClicks(edit, QStringLiteral("x"));  // "sandx"
  QTest::keyClick(edit, Qt::Key_Backspace);
  ASSERT_TRUE(finished.wait(kTimeoutMs));
  EXPECT_EQ(View(*window)->model()->rowCount(), 1);
}

// The size and date boxes filter as search's --larger and --newer do: by
// the record where a catalog has one (1500 bytes is not larger than 1600,
// though its size text "2KB" is), else by the size texts with no date
// known, which the status bar says.
TEST_F(CollectionWindowTest, SizeAndDateBoxesFilterByTheRecordOrElseByTheSizeTexts) {
  WriteFile(dir_ / "disk/beach-exact.bin", std::string(1500, 'e'));
  WriteFile(dir_ / "disk/beach-tiny.bin", std::string(100, 't'));
  // Builds rec.KT from two real files, with a record of their sizes. The collection now has three
  // catalogs, and only this one has a record.
  tallyscope::CatalogBuild().Run(dir_ / "disk", dir_ / "discs/rec.KT");
  auto window = MakeWindow();
  // Found with findChild and checked by ASSERT, so a missing box stops the test before it is used.
  auto* larger = window->findChild<QLineEdit*>(QStringLiteral("largerEdit"));
  auto* newer = window->findChild<QLineEdit*>(QStringLiteral("newerEdit"));
  auto* unrecorded = window->findChild<QLabel*>(QStringLiteral("unrecordedLabel"));
  ASSERT_NE(larger, nullptr);
  ASSERT_NE(newer, nullptr);
  ASSERT_NE(unrecorded, nullptr);
  const auto names = [&] {
    std::vector<QString> shown;
    for (int row = 0; row < View(*window)->model()->rowCount(); ++row) shown.push_back(Cell(*window, row, 0));
    return shown;
  };

  Search(*window, QStringLiteral("beach"));
  // Five hits: the three earlier ones plus beach-exact.bin and beach-tiny.bin. With no filter, the
  // unrecorded label stays empty.
  EXPECT_EQ(names().size(), 5u);
  EXPECT_TRUE(unrecorded->text().isEmpty());

  // With 1600: the record drops both .bin files (1500 and 100 bytes). The size texts 1MB, 2MB and
  // 5KB (5120 bytes) all pass, leaving the three other rows.
  larger->setText(QStringLiteral("1600"));
  Search(*window, QStringLiteral("beach"));
  EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("beach.jpg"), QStringLiteral("beach 2.jpg"),
                                           QStringLiteral("beach")}));
  // Two catalogs, cd1 and home, have no record, and the tooltip lists their tree files.
  EXPECT_EQ(unrecorded->text(), QStringLiteral("2个目录没有记录: 大小按大小文字比较"));
  EXPECT_TRUE(unrecorded->toolTip().contains(Q(dir_ / "discs/home.kt"))) << unrecorded->toolTip().toStdString();

  // beach-exact.bin's 1500 bytes pass "1k" and beach-tiny.bin's 100 don't. That gives four rows.
  larger->setText(QStringLiteral("1k"));
  Search(*window, QStringLiteral("beach"));
  EXPECT_EQ(names().size(), 4u);
  // The rec catalog sorts after cd1 and home by name, so its hit is last.
  EXPECT_EQ(names().back(), QStringLiteral("beach-exact.bin"));

  // Only the record knows dates.
  larger->clear();
  // With a date given, the catalogs that have no record drop all their hits, and only rec.KT's
  // files remain.
  newer->setText(QStringLiteral("@0"));
  Search(*window, QStringLiteral("beach"));
  EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("beach-exact.bin"), QStringLiteral("beach-tiny.bin")}));
  EXPECT_EQ(unrecorded->text(), QStringLiteral("2个目录没有记录: 大小按大小文字比较, 没有日期"));

  // The two recorded files were just written, yet no row is shown, and the count label quotes the
  // date text that was typed.
  newer->setText(QStringLiteral("yesterday"));
  Search(*window, QStringLiteral("beach"));
  EXPECT_EQ(View(*window)->model()->rowCount(), 0);
  EXPECT_TRUE(Count(*window).contains(QStringLiteral("yesterday"))) << Count(*window).toStdString();
}

}  // namespace
