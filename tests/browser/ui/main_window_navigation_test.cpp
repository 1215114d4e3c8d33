// Drives the main window as a file-manager user would: typing an address,
// going back and forward, sorting the details view, and the columns at any
// width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringListModel>
#include <QTest>
#include <QTreeView>

#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "catalog/encoding.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tallyscope::NodeIndex;
using tallyscope::testing::FixturePath;
using tallyscope::testing::ReadFile;
using tallyscope::testing::TempDir;
using tallyscope::testing::Q;
using tallyscope::testing::Part;
using tallyscope::testing::WriteFile;
using tallyscope::ui::EntryListModel;
using tallyscope::ui::FolderTreeModel;
using tallyscope::ui::MainWindow;

// Node index of the folder tree's current row.
NodeIndex SelectedNode(const QWidget& window) {
  return FolderTreeModel::NodeOf(Part<QTreeView>(window, "folderTree")->currentIndex());
}

// Null if the details view's model is not an EntryListModel.
EntryListModel* ListModel(const QWidget& window) {
  return qobject_cast<EntryListModel*>(Part<QTreeView>(window, "entryDetailsView")->model());
}

QHeaderView* Columns(const QWidget& window) {
  return Part<QTreeView>(window, "entryDetailsView")->header();
}

// Names of the entry list's rows, top to bottom, as the model gives them.
std::vector<std::string> RowNames(const QWidget& window) {
  std::vector<std::string> names;
  const auto* model = ListModel(window);
  for (int row = 0; row < model->rowCount(); ++row) {
    names.push_back(model->index(row, 0).data().toString().toStdString());
  }
  return names;
}

// Names in the order the list view lays them out (the list style).
std::vector<std::string> ListStyleNames(const QWidget& window) {
  auto* view = Part<QListView>(window, "entryIconView");
  std::vector<std::pair<QPoint, std::string>> placed;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex index = view->model()->index(row, 0);
    placed.emplace_back(view->visualRect(index).topLeft(), index.data().toString().toStdString());
  }
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.first.x() != b.first.x() ? a.first.x() < b.first.x() : a.first.y() < b.first.y();
  });
  std::vector<std::string> names;
  for (const auto& each : placed) names.push_back(each.second);
  return names;
}

// Top: three folders and four files whose size texts cover every unit.
void WriteSizesCatalog(const TempDir& dir) {
  WriteFile(dir / "sizes.KT",
            "Top            1.21GB\r\n"
            "\tSmall        1KB\r\n"
            "\tBig            1.20GB\r\n"
            "\t\tInner        1KB\r\n"
            "\tMid        5MB\r\n");
  WriteFile(dir / "sizes.kl",
            "folder:/data/Top\r\n"
            "         c.bin            1.20GB\r\n"
            "         a.bin        1MB\r\n"
            "         b.bin        900KB\r\n"
            "         d.txt        0KB\r\n"
            "folder:/data/Top/Small\r\n"
            "         s.txt        1KB\r\n"
            "folder:/data/Top/Big\r\n"
            "folder:/data/Top/Big/Inner\r\n"
            "folder:/data/Top/Mid\r\n"
            "         m.bin        5MB\r\n");
}

// Errors are collected in errors_ and every file dialog is cancelled. The window is hidden when
// the test ends.
class MainWindowNavigationTest : public ::testing::Test {
 protected:
  MainWindowNavigationTest() {
    form_.SetErrorReporter([this](const QString& message) { errors_ << message; });
    form_.SetOpenDialogRunner([](QFileDialog&) { return false; });
  }
  ~MainWindowNavigationTest() override { form_.hide(); }

  // Waits until the window is exposed and active so that key and mouse events reach its widgets. A
  // failed ASSERT here ends only this helper.
  void ShowActive() {
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.activateWindow();
    QApplication::setActiveWindow(&form_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  }

  QLineEdit* Address() { return Part<QLineEdit>(form_, "addressEdit"); }

  // Clears the box with select-all and Backspace, enters the text, then presses Return to go to
  // it.
  void TypeAddress(const QString& text) {
    Address()->setFocus();
    Address()->selectAll();
    QTest::keyClick(Address(), Qt::Key_Backspace);
    // Typed (or, beyond ASCII, put in as an input method would).
    if (text.toLatin1() == text.toUtf8()) {
      QTest::keyClicks(Address(), text);
    } else {
      QInputMethodEvent input;
      input.setCommitString(text);
      QApplication::sendEvent(Address(), &input);
    }
    QTest::keyClick(Address(), Qt::Key_Return);
  }

  // Clicks the middle of the section in header-viewport coordinates. sectionViewportPosition
  // already accounts for any horizontal scroll.
  void ClickColumn(int section) {
    QHeaderView* header = Columns(form_);
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  TempDir dir_;
  MainWindow form_;
  QStringList errors_;
};

struct AddressCase {
  const char* catalog;  // fixture name
  const char* typed;    // UTF-8
  NodeIndex node;       // -1: unknown
};

TEST_F(MainWindowNavigationTest, EnterInTheAddressBoxSelectsTheFolderTyped) {
  // The typed forms cover a path relative to the root, one starting with the root's name, the full
  // catalogued path, another letter case, either separator, and an archive's name.
  const AddressCase cases[] = {
      // Windows catalog of D:\Work: tree Work > Albums > 2004, old.zip.
      {"work-windows", "Albums\\2004", 2},
      {"work-windows", "Albums/2004", 2},
      {"work-windows", "Work\\Albums", 1},
      {"work-windows", "D:\\Work\\Albums\\2004", 2},
      {"work-windows", "albums", 1},
      {"work-windows", "old.zip", 3},
      {"work-windows", "Work", 0},
      {"work-windows", "Albums\\1999", -1},
      // The same catalog taken at /media/cd/Work.
      {"work-posix", "/media/cd/Work/Albums/2004", 2},
      {"work-posix", "Albums/2004", 2},
      {"work-posix", "Albums\\2004", 2},
      // GBK: D:\资料 > 嘰 (its trail byte is '\') > 子.
      {"gbk-windows", "嘰\\子", 2},
      {"gbk-windows", "D:\\资料\\嘰", 1},
      {"gbk-windows", "资料/嘰/子", 2},
      {"gbk-windows", "嘰\\孫", -1},
  };
  ShowActive();
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(std::string(c.catalog) + " " + c.typed);
    form_.OpenCatalog(Q(FixturePath(std::string("catalogs/") + c.catalog + ".KT")));
    // Start away from the folder wanted.
    const NodeIndex before = c.node == 1 ? 2 : 1;
    Part<QTreeView>(form_, "folderTree")
        ->setCurrentIndex(qobject_cast<FolderTreeModel*>(
                              Part<QTreeView>(form_, "folderTree")->model())
                              ->IndexOf(before));
    // Clearing the message keeps an earlier case's text from passing or failing this one.
    form_.statusBar()->clearMessage();

    TypeAddress(QString::fromUtf8(c.typed));

    if (c.node >= 0) {
      EXPECT_EQ(SelectedNode(form_), c.node);
      EXPECT_EQ(qobject_cast<FolderTreeModel*>(Part<QTreeView>(form_, "folderTree")->model())
                    ->ListedNode(),
                c.node);
      // On success, no status message is left.
      EXPECT_TRUE(form_.statusBar()->currentMessage().isEmpty());
    } else {
      EXPECT_EQ(SelectedNode(form_), before);
      // A failed address is reported in the status bar with the text as typed.
      EXPECT_THAT(form_.statusBar()->currentMessage().toStdString(), HasSubstr(c.typed));
    }
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Typing a prefix completes a top-level folder name. After a separator, the completions are that
// folder's children, which here is only 2004. An unknown folder gives no completions.
TEST_F(MainWindowNavigationTest, TheAddressBoxCompletesFolderNamesFromTheTree) {
  ShowActive();
  form_.OpenCatalog(Q(FixturePath("catalogs/work-windows.KT")));
  auto* completer = Part<QCompleter>(form_, "addressCompleter");
  ASSERT_EQ(Address()->completer(), completer);

  Address()->setFocus();
  Address()->clear();
  QTest::keyClicks(Address(), QStringLiteral("Al"));
  EXPECT_EQ(completer->completionPrefix(), QStringLiteral("Al"));
  EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Albums"));
  QTest::keyClicks(Address(), QStringLiteral("bums\\"));
  EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Albums\\2004"));
  EXPECT_EQ(completer->completionCount(), 1);
  // Chosen and entered, the completion goes to its folder.
  Address()->setText(completer->currentCompletion());
  QTest::keyClick(Address(), Qt::Key_Return);
  EXPECT_EQ(SelectedNode(form_), 2);

  Address()->clear();
  QTest::keyClicks(Address(), QStringLiteral("Nothing\\"));
  EXPECT_EQ(completer->completionCount(), 0);
}

// Opening the catalog visits node 0. The three moves then visit 1, 2 and 3. Back is Alt+Left or
// the mouse back button over either view; Forward is Alt+Right or the forward button.
TEST_F(MainWindowNavigationTest, BackAndForwardWalkTheFoldersVisitedAfterThreeMoves) {
  ShowActive();
  form_.OpenCatalog(Q(FixturePath("catalogs/work-windows.KT")));
  auto* tree = Part<QTreeView>(form_, "folderTree");
  auto* model = qobject_cast<FolderTreeModel*>(tree->model());
  // Three moves: the address box, then two selections in the tree.
  TypeAddress(QStringLiteral("Albums"));
  tree->setCurrentIndex(model->IndexOf(2));
  tree->setCurrentIndex(model->IndexOf(3));
  ASSERT_EQ(SelectedNode(form_), 3);

  const auto altKey = [this](Qt::Key key) {
    QTest::keyClick(Part<QTreeView>(form_, "folderTree"), key, Qt::AltModifier);
  };
  QWidget* rows = Part<QTreeView>(form_, "entryDetailsView")->viewport();
  altKey(Qt::Key_Left);
  EXPECT_EQ(SelectedNode(form_), 2);
  altKey(Qt::Key_Left);
  EXPECT_EQ(SelectedNode(form_), 1);
  QTest::mouseClick(rows, Qt::BackButton, {}, QPoint(5, 5));
  EXPECT_EQ(SelectedNode(form_), 0);
  // At the first visit, Back leaves the selection at node 0.
  altKey(Qt::Key_Left);  // nothing before the first folder
  EXPECT_EQ(SelectedNode(form_), 0);
  QTest::mouseClick(tree->viewport(), Qt::ForwardButton, {}, QPoint(5, 5));
  EXPECT_EQ(SelectedNode(form_), 1);
  altKey(Qt::Key_Right);
  EXPECT_EQ(SelectedNode(form_), 2);
  // The back button does not select the row under the pointer.
  EXPECT_TRUE(Part<QTreeView>(form_, "entryDetailsView")->selectionModel()->selectedRows().isEmpty());

  // A new move from the middle drops what lay ahead.
  Part<QToolButton>(form_, "upButton")->click();
  EXPECT_EQ(SelectedNode(form_), 1);
  altKey(Qt::Key_Right);
  EXPECT_EQ(SelectedNode(form_), 1);
  altKey(Qt::Key_Left);
  EXPECT_EQ(SelectedNode(form_), 2);

  // Another catalog starts afresh.
  form_.OpenCatalog(Q(FixturePath("catalogs/work-posix.KT")));
  altKey(Qt::Key_Left);
  EXPECT_EQ(SelectedNode(form_), 0);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Folders stay above files in both directions. The size column sorts by bytes, not by text: 900KB
// comes before 1MB, although "9" follows "1". The first click on the name column restores the
// catalog's order, and the second reverses it.
TEST_F(MainWindowNavigationTest, ClickingAColumnSortsFoldersFirstByNameOrByBytes) {
  WriteSizesCatalog(dir_);
  ShowActive();
  form_.OpenCatalog(Q(dir_ / "sizes.KT"));
  // Any inconsistent model signal during the sorts fails the test at once.
  QAbstractItemModelTester tester(ListModel(form_),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  const std::vector<std::string> catalogOrder = {"Small", "Big",   "Mid",  "c.bin",
                                                 "a.bin", "b.bin", "d.txt"};
  ASSERT_EQ(RowNames(form_), catalogOrder);
  // Keep a file selected through the sorts.
  auto* details = Part<QTreeView>(form_, "entryDetailsView");
  // Row 4 is a.bin. After the ascending sort it sits at row 5, and the current row and selection
  // must follow it there.
  details->setCurrentIndex(ListModel(form_)->index(4, 0));

  ClickColumn(1);
  EXPECT_EQ(Columns(form_)->sortIndicatorSection(), 1);
  EXPECT_EQ(Columns(form_)->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_THAT(RowNames(form_),
              ElementsAre("Small", "Mid", "Big", "d.txt", "b.bin", "a.bin", "c.bin"));
  EXPECT_EQ(details->currentIndex().data().toString(), QStringLiteral("a.bin"));
  EXPECT_EQ(details->selectionModel()->selectedRows().value(0).data().toString(),
            QStringLiteral("a.bin"));

  // Descending: Big (1.20GB) before Mid (5MB) before Small (1KB); files go c, a, b, d.
  ClickColumn(1);
  EXPECT_EQ(Columns(form_)->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_THAT(RowNames(form_),
              ElementsAre("Big", "Mid", "Small", "c.bin", "a.bin", "b.bin", "d.txt"));

  // The other styles show the same order.
  Part<QAction>(form_, "listAction")->trigger();
  EXPECT_EQ(ListStyleNames(form_), RowNames(form_));
  Part<QAction>(form_, "detailsAction")->trigger();

  ClickColumn(0);
  EXPECT_EQ(RowNames(form_), catalogOrder);
  ClickColumn(0);
  EXPECT_THAT(RowNames(form_),
              ElementsAre("Mid", "Big", "Small", "d.txt", "b.bin", "a.bin", "c.bin"));

  // Entering a folder from a sorted list enters the row clicked, and the
  // next listing is in the catalog's order again.
  details->selectionModel()->select(ListModel(form_)->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(details, Qt::Key_Return);
  EXPECT_EQ(SelectedNode(form_), 2);  // Big
  EXPECT_EQ(Columns(form_)->sortIndicatorSection(), -1);
  QTest::keyClick(details, Qt::Key_Backspace);
  EXPECT_EQ(RowNames(form_), catalogOrder);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A 300-character name must not push the size column out of view. At each window width, the size
// column ends at the viewport's right edge, is at least as wide as its header text, and the name
// column keeps at least 30 pixels, with no horizontal scroll bar.
TEST_F(MainWindowNavigationTest, TheSizeColumnStaysInSightAtAnyWidth) {
  WriteFile(dir_ / "long.KT", "Top        3KB\r\n");
  WriteFile(dir_ / "long.kl",
            "folder:/data/Top\r\n"
            "         " + std::string(300, 'n') + ".txt        2KB\r\n"
            "         short.txt        1KB\r\n");
  ShowActive();
  form_.OpenCatalog(Q(dir_ / "long.KT"));
  auto* details = Part<QTreeView>(form_, "entryDetailsView");
  QHeaderView* header = Columns(form_);
  for (const int width : {633, 420, 1200}) {
    SCOPED_TRACE(width);
    form_.resize(width, 492);
    // Lets the resize and the column layout finish before the columns are measured.
    QTest::qWait(1);
    QApplication::processEvents();
    const int viewport = details->viewport()->width();
    // The size column's right edge is exactly at the viewport's width.
    EXPECT_EQ(header->sectionViewportPosition(1) + header->sectionSize(1), viewport);
    EXPECT_GE(header->sectionSize(1), header->fontMetrics().horizontalAdvance(QStringLiteral("大小")));
    EXPECT_GE(header->sectionSize(0), 30);
    EXPECT_FALSE(details->horizontalScrollBar()->isVisible());
  }
}

}  // namespace
