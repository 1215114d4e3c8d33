// Drives the real main window on the offscreen platform: opening catalogs
// (and every way an open fails), listing, entering folders and archives, the
// command line, the new-instance arguments, view styles and the folder pane.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "builder/catalog_build.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"
#include "widgets/elided_label.h"
#include "widgets/standard_error_box.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tallyscope::testing::FixturePath;
using tallyscope::testing::TempDir;
using tallyscope::testing::Q;
using tallyscope::testing::Part;
using tallyscope::testing::WriteFile;

using tallyscope::NodeIndex;
using tallyscope::ui::ElidedLabel;
using tallyscope::ui::EntryListModel;
using tallyscope::ui::FolderTreeModel;
using tallyscope::ui::MainWindow;

// Returns the panel's full text, not what fits on screen; the elided form comes from ShownText, as
// the status-panel tests use it, so a long path still compares equal here.
QString PanelText(const QWidget& window, const char* name) {
  return Part<ElidedLabel>(window, name)->text();
}

// The tree model is read back from the folder view itself; qobject_cast gives null if the view
// holds some other model, and every caller dereferences the result at once.
FolderTreeModel* TreeModel(const QWidget& window) {
  return qobject_cast<FolderTreeModel*>(Part<QTreeView>(window, "folderTree")->model());
}

// Read through the details view even while the icon view is showing; that works because both views
// share one selection model, which in Qt means one model, as
// ViewStylesShareOneModelAndOneSelection checks.
EntryListModel* ListModel(const QWidget& window) {
  return qobject_cast<EntryListModel*>(Part<QTreeView>(window, "entryDetailsView")->model());
}

// Maps the tree's current index to a node; on an empty tree there is no current index, and the
// tests expect kNoNode from that case.
NodeIndex SelectedNode(const QWidget& window) {
  return FolderTreeModel::NodeOf(Part<QTreeView>(window, "folderTree")->currentIndex());
}

// The folder the entry list shows: the node with the open-folder icon.
NodeIndex ListedNode(const QWidget& window) { return TreeModel(window)->ListedNode(); }

// Selects a node as a click in the tree would.
void SelectNode(const QWidget& window, NodeIndex node) {
  // setCurrentIndex with ClearAndSelect emits the same current-changed signal a mouse click does,
  // so the window lists the node as if the user had clicked it; a node not in the tree gives an
  // invalid index here.
  Part<QTreeView>(window, "folderTree")
      ->selectionModel()
      ->setCurrentIndex(TreeModel(window)->IndexOf(node), QItemSelectionModel::ClearAndSelect);
}

// Counts every row under parent, depth first, in column 0 only. For the work catalog: the
// invisible root holds Work (1), Work holds Albums (1 + its child 2004) and old.zip (1), so 1 + 2
// + 1 = 4 nodes.
int NodeCount(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  int count = 0;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    count += 1 + NodeCount(model, model.index(row, 0, parent));
  }
  return count;
}

// The entry views sit in a stacked widget, so the current page is whichever style is active: the
// details tree view or the icon list view. A page that is no item view gives null.
QAbstractItemView* ActiveView(const QWidget& window) {
  return qobject_cast<QAbstractItemView*>(
      Part<QStackedWidget>(window, "entryViews")->currentWidget());
}

// Return on the active view is handled as entering the selected row, the same path a double click
// takes, so the tests can enter rows without showing the window.
void PressEnter(const QWidget& window) { QTest::keyClick(ActiveView(window), Qt::Key_Return); }

// The folder pane is the splitter's first section; value(0) yields 0 rather than failing if the
// splitter reports no sizes.
int FolderPaneWidth(const QWidget& window) {
  return Part<QSplitter>(window, "paneSplitter")->sizes().value(0);
}

// A failed load leaves the tree deaf to selections: selecting a node lists
// nothing.
bool IsIgnoringSelections(const QWidget& window) {
  // The probe compares the listed node and row count before and after selecting another node; if
  // neither changes, the tree is not acting on selections.
  const NodeIndex listed = ListedNode(window);
  const int rows = ListModel(window)->rowCount();
  const NodeIndex selected = SelectedNode(window);
  // Picks node 1 when the root is selected and node 0 otherwise, which includes the case where
  // nothing is selected and selected holds kNoNode.
  const NodeIndex other = selected == 0 ? 1 : 0;
  // With no second node to select (an empty or one-node tree) the probe cannot run, so an empty
  // list is taken as the sign of a deaf tree.
  if (!TreeModel(window)->IndexOf(other).isValid()) return rows == 0;
  SelectNode(window, other);
  const bool ignored = ListedNode(window) == listed && ListModel(window)->rowCount() == rows;
  // Puts the original selection back so assertions after the probe see the window as it was; with
  // no selection there is nothing to restore.
  if (selected != tallyscope::kNoNode) SelectNode(window, selected);
  return ignored;
}

// The window manager hands the activation to the window (again).
void Activate(QWidget& window) {
  // Deactivating first makes the activation a fresh one even when the window is already active, so
  // each call reaches whatever the window does on activation, such as opening the command-line
  // catalog.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&window, &deactivate);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  // Runs work posted by the activation before the caller checks errors or the listed node.
  QCoreApplication::processEvents();
}

// The work catalog in POSIX flavour: Work > Albums > 2004, and the archive
// old.zip; Work lists notes.txt and old.zip.
std::string WorkCatalog() { return FixturePath("catalogs/work-posix.KT"); }

// Every test gets a window without a command line whose error boxes, new-instance launches and
// open dialog are replaced by hooks, so nothing blocks and every effect can be counted.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { form_ = MakeForm({}); }

  // The hooks capture this, so a form made here must not outlive the fixture. A launch is stored
  // as the program followed by its arguments, giving lists such as {program, catalog, "1"}.
  std::unique_ptr<MainWindow> MakeForm(QStringList commandLine) {
    auto form = std::make_unique<MainWindow>(std::move(commandLine));
    form->SetErrorReporter([this](const QString& message) { errors_.push_back(message); });
    form->SetNewInstanceLauncher([this](const QString& program, const QStringList& arguments) {
      launches_.push_back(QStringList{program} + arguments);
    });
    // Returning false stands for a cancelled dialog; tests that need an accepted dialog install
    // their own runner that fills in the dialog and returns true.
    form->SetOpenDialogRunner([](QFileDialog&) { return false; });
    return form;
  }

  // Mouse clicks, key shortcuts, focus and the Tab chain need a window that is both exposed and
  // active; the explicit setActiveWindow asks for activation instead of waiting for a window
  // manager to give it.
  void ShowActive(MainWindow& form) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }

  // Row texts of the entry list, name and size.
  std::vector<std::string> Rows(const MainWindow& form) const {
    // Each row becomes "name|size", for example "notes.txt|2KB"; the time column a recorded
    // catalog adds is left out, so the same expectations serve both kinds of catalog.
    std::vector<std::string> rows;
    const auto* model = ListModel(form);
    for (int row = 0; row < model->rowCount(); ++row) {
      rows.push_back((model->index(row, 0).data().toString() + QStringLiteral("|") +
                      model->index(row, 1).data().toString())
                         .toStdString());
    }
    return rows;
  }

  // IconIndexRole carries an index into the window's icon table, which is compared with the
  // special indexes from Icons() rather than with pictures.
  int RowIcon(const MainWindow& form, int row) const {
    return ListModel(form)->index(row, 0).data(EntryListModel::IconIndexRole).toInt();
  }

  int NodeIcon(const MainWindow& form, tallyscope::NodeIndex node) const {
    return TreeModel(form)->IndexOf(node).data(FolderTreeModel::IconIndexRole).toInt();
  }

  // Selects the whole row through the active view's selection model without moving the current
  // index; ClearAndSelect drops any earlier selection, so only this row counts when a command
  // reads it.
  void SelectRow(MainWindow& form, int row) {
    auto* view = ActiveView(form);
    view->selectionModel()->select(ListModel(form)->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // Fresh temporary folder per test; paths under it are built with operator/ and come back as
  // std::string.
  TempDir temp_;
  std::unique_ptr<MainWindow> form_;
  // Messages the window would have shown in error boxes, in the order reported; most tests check
  // it stays empty.
  std::vector<QString> errors_;
  std::vector<QStringList> launches_;
};

TEST_F(MainWindowTest, OpeningListsTheCataloguedFolderWithItsChildrenShown) {
  form_->OpenCatalog(Q(WorkCatalog()));

  // A clean open reports nothing and leaves the tree answering selections.
  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(IsIgnoringSelections(*form_));
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(WorkCatalog()));
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(WorkCatalog()));
  // After an open the root is both the listed and the selected node, and only the root is
  // expanded.
  EXPECT_EQ(ListedNode(*form_), 0);
  EXPECT_EQ(SelectedNode(*form_), 0);
  const QModelIndex root = TreeModel(*form_)->IndexOf(0);
  EXPECT_TRUE(Part<QTreeView>(*form_, "folderTree")->isExpanded(root));
  EXPECT_FALSE(Part<QTreeView>(*form_, "folderTree")->isExpanded(TreeModel(*form_)->IndexOf(1)));
  // The tree label is the folder name followed by the total size, separated by spaces as the tree
  // file writes them.
  EXPECT_EQ(root.data().toString(), QStringLiteral("Work            1.12GB"));

  // The archive's row comes from the list file only, after the sub-folders.
  EXPECT_THAT(Rows(*form_), ElementsAre("Albums|1.12GB", "notes.txt|2KB", "old.zip|69KB"));
  EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("Work"));
  // The counts describe the listed folder: Albums is its one sub-folder, and notes.txt and old.zip
  // make two files, so the archive counts as a file here even though it can be entered.
  EXPECT_EQ(PanelText(*form_, "folderCountPanel"), QStringLiteral("1个文件夹"));
  EXPECT_EQ(PanelText(*form_, "fileCountPanel"), QStringLiteral("2个文件"));

  // Folder rows and the archive row get the special indexes; an ordinary file gets an index from
  // its type, different from both.
  EXPECT_EQ(RowIcon(*form_, 0), form_->Icons().FolderIndex());
  EXPECT_EQ(RowIcon(*form_, 2), form_->Icons().ZipIndex());
  EXPECT_NE(RowIcon(*form_, 1), form_->Icons().FolderIndex());
  EXPECT_NE(RowIcon(*form_, 1), form_->Icons().ZipIndex());
  // In the tree only the listed folder shows the open-folder icon, while the archive node keeps
  // the archive icon.
  EXPECT_EQ(NodeIcon(*form_, 0), form_->Icons().OpenFolderIndex());
  EXPECT_EQ(NodeIcon(*form_, 1), form_->Icons().FolderIndex());
  EXPECT_EQ(NodeIcon(*form_, 3), form_->Icons().ZipIndex());
}

// The record's exact size and time show in the size column's tip; a catalog
// without a record shows no tip.
TEST_F(MainWindowTest, RecordGivesTheExactSizeTipAndASortableTimeColumn) {
  // The empty file under sub makes the folder appear; data.bin is 1234 bytes, which the size
  // column rounds up to 2KB, while the empty sub shows 0KB.
  WriteFile(temp_ / "disk/sub/x", "");
  WriteFile(temp_ / "disk/data.bin", std::string(1234, 'd'));
  const std::string when = temp_ / "disk/data.bin";
  // Access and modification times both set to 1.7e9 seconds; flags 0 means the time goes to the
  // file itself.
  const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, when.c_str(), times, 0), 0);
  // Builds a catalog with a record straight from the folder on disk, so exact byte sizes and times
  // are known.
  tallyscope::CatalogBuild().Run(temp_ / "disk", temp_ / "d.KT");
  form_->OpenCatalog(Q(temp_ / "d.KT"));
  ASSERT_THAT(Rows(*form_), ElementsAre("sub|0KB", "data.bin|2KB"));
  const QString tip = ListModel(*form_)->index(1, 1).data(Qt::ToolTipRole).toString();
  // Everything before " 字节" is reduced to digits, so any digit grouping in the tip does not
  // matter; 1234 bytes must be exact, not the rounded 2KB.
  EXPECT_EQ(tip.section(QStringLiteral(" 字节"), 0, 0).remove(QRegularExpression("[^0-9]")),
            QStringLiteral("1234"))
      << tip.toStdString();
  EXPECT_THAT(tip.toStdString(),
              HasSubstr("修改时间 " + tallyscope::RecordTimeText(1'700'000'000'000'000'000, false)));
  // Only the size column has a tip; the name column has none.
  EXPECT_FALSE(ListModel(*form_)->index(1, 0).data(Qt::ToolTipRole).isValid());
  // The 修改时间 column, sortable.
  EntryListModel& model = *ListModel(*form_);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("修改时间"));
  EXPECT_EQ(model.index(1, 2).data().toString().toStdString(),
            tallyscope::RecordTimeText(1'700'000'000'000'000'000, false));

  // new.txt gets the current time, so it is newer than data.bin and sorting by time must swap the
  // two files.
  WriteFile(temp_ / "disk/new.txt", "n");
  tallyscope::CatalogBuild().Run(temp_ / "disk", temp_ / "d.KT");
  form_->OpenCatalog(Q(temp_ / "d.KT"));
  ASSERT_THAT(Rows(*form_), ElementsAre("sub|0KB", "data.bin|2KB", "new.txt|1KB"));
  // In both orders sub stays first: folders are kept ahead of files and only the files are ordered
  // by time.
  model.SortRowsByTime(/*descending=*/true);
  EXPECT_THAT(Rows(*form_), ElementsAre("sub|0KB", "new.txt|1KB", "data.bin|2KB"));
  model.SortRowsByTime(/*descending=*/false);
  EXPECT_THAT(Rows(*form_), ElementsAre("sub|0KB", "data.bin|2KB", "new.txt|1KB"));

  // Reusing the same model, a catalog without a record drops both the tip and the third column.
  form_->OpenCatalog(Q(WorkCatalog()));
  EXPECT_FALSE(ListModel(*form_)->index(1, 1).data(Qt::ToolTipRole).isValid());
  EXPECT_EQ(ListModel(*form_)->columnCount(), 2);
}

TEST_F(MainWindowTest, SelectingNodesMovesTheOpenFolderIconAndFollowsWithAddressAndCounts) {
  form_->OpenCatalog(Q(WorkCatalog()));
  // Node 2 is Work/Albums/2004; the address joins the names from the root with '/'.
  SelectNode(*form_, 2);
  EXPECT_THAT(Rows(*form_), ElementsAre("b.jpg|1.12GB"));
  EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("Work/Albums/2004"));
  EXPECT_EQ(PanelText(*form_, "folderCountPanel"), QStringLiteral("0个文件夹"));
  EXPECT_EQ(PanelText(*form_, "fileCountPanel"), QStringLiteral("1个文件"));
  // The open-folder icon moves with the listing: the root goes back to the closed folder icon.
  EXPECT_EQ(NodeIcon(*form_, 0), form_->Icons().FolderIndex());
  EXPECT_EQ(NodeIcon(*form_, 2), form_->Icons().OpenFolderIndex());

  SelectNode(*form_, 3);  // the archive keeps its own icon while listed
  EXPECT_EQ(NodeIcon(*form_, 3), form_->Icons().ZipIndex());
  EXPECT_EQ(NodeIcon(*form_, 2), form_->Icons().FolderIndex());
  EXPECT_THAT(Rows(*form_), ElementsAre("readme.txt|1KB"));
}

TEST_F(MainWindowTest, DoubleClickEntersSubFoldersAndArchivesButNotFiles) {
  form_->OpenCatalog(Q(WorkCatalog()));

  // notes.txt is a plain file, so Enter leaves the listing on the root.
  SelectRow(*form_, 1);  // notes.txt
  PressEnter(*form_);
  EXPECT_EQ(ListedNode(*form_), 0);

  // Entering the archive row both lists and selects node 3, so tree and list stay in step.
  SelectRow(*form_, 2);  // old.zip
  PressEnter(*form_);
  EXPECT_EQ(ListedNode(*form_), 3);
  EXPECT_EQ(SelectedNode(*form_), 3);
  EXPECT_THAT(Rows(*form_), ElementsAre("readme.txt|1KB"));

  // Up from the archive returns to the root, where the three rows are again Albums, notes.txt and
  // old.zip.
  Part<QToolButton>(*form_, "upButton")->click();
  EXPECT_EQ(ListedNode(*form_), 0);
  // With several rows selected, the lowest counts: Albums.
  ActiveView(*form_)->selectionModel()->select(
      QItemSelection(ListModel(*form_)->index(0, 0), ListModel(*form_)->index(2, 1)),
      QItemSelectionModel::ClearAndSelect);
  // Rows 0 to 2 are all selected; the lowest, Albums, is entered, giving node 1.
  PressEnter(*form_);
  EXPECT_EQ(ListedNode(*form_), 1);
  EXPECT_THAT(Rows(*form_), ElementsAre("2004|1.12GB", "a.jpg|2MB"));
}

TEST_F(MainWindowTest, RealDoubleClickOnARowEntersIt) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  auto* view = Part<QTreeView>(*form_, "entryDetailsView");
  const QRect rect = view->visualRect(ListModel(*form_)->index(0, 0));
  // A single click first selects the row, as a user's first press would, before the double click
  // enters it.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(ListedNode(*form_), 1);
}

TEST_F(MainWindowTest, UpSelectsTheParentAndDoesNothingAtTheRootOrWithoutATree) {
  // With no catalog loaded, Up has no parent to go to and leaves nothing selected.
  Part<QToolButton>(*form_, "upButton")->click();  // empty tree
  EXPECT_EQ(SelectedNode(*form_), tallyscope::kNoNode);
  form_->OpenCatalog(Q(WorkCatalog()));
  // At the root there is no parent, so the listing stays on node 0.
  Part<QToolButton>(*form_, "upButton")->click();
  EXPECT_EQ(ListedNode(*form_), 0);
  SelectNode(*form_, 2);
  // From Work/Albums/2004 Up selects Albums, and the address follows.
  Part<QToolButton>(*form_, "upButton")->click();
  EXPECT_EQ(ListedNode(*form_), 1);
  EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("Work/Albums"));
}

TEST_F(MainWindowTest, AMissingTreeFileLeavesTheTreeEmptyAndIgnoringSelections) {
  // A good catalog is loaded first so the failing open has something to replace.
  form_->OpenCatalog(Q(WorkCatalog()));
  const std::string missing = temp_ / "gone.KT";
  form_->OpenCatalog(Q(missing));

  ASSERT_EQ(errors_.size(), 1u);
  // The system's reason follows the quoted full path in the message.
  EXPECT_THAT(errors_[0].toStdString(),
              HasSubstr("Cannot open file \"" + missing + "\". No such file or directory"));
  // The failed open empties both models, yet the catalog panel still names the last catalog that
  // opened, and nothing is listed.
  EXPECT_EQ(TreeModel(*form_)->rowCount(), 0);
  EXPECT_EQ(ListModel(*form_)->rowCount(), 0);
  EXPECT_TRUE(IsIgnoringSelections(*form_));
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(WorkCatalog()));
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(WorkCatalog()));
  EXPECT_EQ(ListedNode(*form_), tallyscope::kNoNode);
}

TEST_F(MainWindowTest, ALevelJumpKeepsTheNodesBeforeItButListsNothingUntilAGoodOpen) {
  const std::string bad = temp_ / "bad.KT";
  // Tabs give each line's level: A 0, B 1, C 2, D 1, then E at 3, two levels below D, which is the
  // jump that fails.
  WriteFile(bad, "A        1KB\r\n\tB        1KB\r\n\t\tC        1KB\r\n\tD        1KB\r\n\t\t\tE        1KB\r\n");
  // A list file is present so that only the tree file's error is reported.
  WriteFile(temp_ / "bad.kl", "folder:/A\r\n         f.txt        1KB\r\n");
  form_->OpenCatalog(Q(bad));

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], QStringLiteral("Invalid level (3) for item \"E        1KB\""));
  // The four nodes read before E stay in the tree under the single root A, but the root is not
  // expanded.
  EXPECT_EQ(NodeCount(*TreeModel(*form_)), 4);
  EXPECT_EQ(TreeModel(*form_)->rowCount(), 1);
  EXPECT_TRUE(IsIgnoringSelections(*form_));
  EXPECT_FALSE(Part<QTreeView>(*form_, "folderTree")->isExpanded(TreeModel(*form_)->IndexOf(0)));

  // Selecting a kept node lists nothing while the load stands failed.
  SelectNode(*form_, 1);
  EXPECT_EQ(ListModel(*form_)->rowCount(), 0);
  EXPECT_EQ(ListedNode(*form_), tallyscope::kNoNode);

  // A good open afterwards restores normal behaviour: the tree answers selections and the root
  // lists three rows.
  form_->OpenCatalog(Q(WorkCatalog()));
  EXPECT_FALSE(IsIgnoringSelections(*form_));
  EXPECT_EQ(ListModel(*form_)->rowCount(), 3);
}

TEST_F(MainWindowTest, AnEmptyTreeFileFailsWithInvalidIndexButCountsAsOpen) {
  const std::string empty = temp_ / "empty.KT";
  // A zero-byte tree file has no root node.
  WriteFile(empty, "");
  form_->OpenCatalog(Q(empty));
  // The only error is that there is no node to list, yet the panel names the file as the open
  // catalog.
  EXPECT_THAT(errors_, ElementsAre(QStringLiteral("Invalid index")));
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(empty));
  EXPECT_EQ(TreeModel(*form_)->rowCount(), 0);
}

TEST_F(MainWindowTest, AMissingListFileIsNamedAndTheFolderStillShowsWhatTheTreeKnows) {
  const std::string tree = temp_ / "work.KT";
  // A copy in the temporary folder has no list file beside it, so work.KT looks for work.kl and
  // does not find it.
  WriteFile(tree, tallyscope::testing::ReadFile(WorkCatalog()));
  // Set beforehand so the check below proves the panel is rewritten by the open.
  Part<ElidedLabel>(*form_, "folderCountPanel")->setText(QStringLiteral("before"));
  form_->OpenCatalog(Q(tree));

  // The message names the list file by its full path.
  const QString missing = QStringLiteral("Cannot open file \"%1\". File not found").arg(Q(temp_ / "work.kl"));
  // The list file's path is the tree file's path with .kl in place of .KT.
  EXPECT_THAT(errors_, ElementsAre(missing));
  EXPECT_EQ(ListedNode(*form_), 0);
  // The sub-folders come from the tree; the note says why no file shows.
  EXPECT_THAT(Rows(*form_), ElementsAre("Albums|1.12GB"));
  auto* note = Part<QLabel>(*form_, "entryListNote");
  EXPECT_FALSE(note->isHidden());
  EXPECT_TRUE(note->text().contains(Q(temp_ / "work.kl"))) << note->text().toStdString();
  EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("Work"));
  EXPECT_EQ(PanelText(*form_, "folderCountPanel"), QStringLiteral("1个文件夹"));
  // Without a list file the number of files is unknown, so the panel shows a question mark.
  EXPECT_EQ(PanelText(*form_, "fileCountPanel"), QStringLiteral("?个文件"));
  // A catalog written here keeps its '/' in the address.
  SelectNode(*form_, 2);
  EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("Work/Albums/2004"));
  EXPECT_EQ(PanelText(*form_, "folderCountPanel"), QStringLiteral("0个文件夹"));

  // The list file is read afresh at every selection.
  WriteFile(temp_ / "work.kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  SelectNode(*form_, 1);
  EXPECT_EQ(errors_.size(), 2u);
  EXPECT_THAT(Rows(*form_), ElementsAre("2004|1.12GB", "a.jpg|2MB"));
  EXPECT_TRUE(note->isHidden());
}

// Tree files and list files that are no catalog files, as a user's disk or a
// careless hand gives them: each is reported at once, by its full path, and
// the window goes on.
TEST_F(MainWindowTest, BadCatalogFilesAreReportedAtOnceByTheirFullPath) {
  using Maker = std::function<void(const std::string&)>;
  // Each case makes a tree file of one kind, and the message expected for it.
  const std::string damaged = "The file is damaged: a line is longer than 16 MB";
  const struct {
    const char* name;
    Maker make;
    std::string reason;
  } inputs[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "Invalid filename"},
      {"zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       "Invalid filename"},
      {"folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
       "Is a directory"},
      {"loop", [](const std::string& path) { ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0); },
       "Too many levels of symbolic links"},
      {"long", [](const std::string& path) { WriteFile(path, std::string(17 << 20, 'x')); }, damaged},
      {"huge",
       [](const std::string& path) {
         WriteFile(path, "r        1KB\r\n");
         // truncate extends the file to 4500 MiB, 4,718,592,000 bytes, past the tree-file size
         // limit; the off_t cast keeps the shift out of int, where it would pass 2^31 and
         // overflow.
         ASSERT_EQ(::truncate(path.c_str(), off_t(4500) << 20), 0);
       },
       "File too large"},
  };
  // Each case uses its own path and starts from a clear error list, so every case must give
  // exactly one message.
  for (const auto& c : inputs) {
    errors_.clear();
    const std::string tree = temp_ / (std::string(c.name) + ".KT");
    c.make(tree);
    form_->OpenCatalog(Q(tree));
    EXPECT_THAT(errors_, ElementsAre(Q("Cannot open file \"" + tree + "\". " + c.reason))) << c.name;
    EXPECT_EQ(TreeModel(*form_)->rowCount(), 0);
    EXPECT_TRUE(IsIgnoringSelections(*form_));
  }
  // As list files of a good tree: the sub-folders are gathered and listed,
  // then the list file is reported by its full path.
  for (const auto& c : inputs) {
    // List files have no size limit, so the huge case would not fail as a list file.
    if (std::string_view(c.name) == "huge") continue;  // no limit on list files
    errors_.clear();
    const std::string tree = temp_ / (std::string(c.name) + " list.KT");
    const std::string list = temp_ / (std::string(c.name) + " list.kl");
    // A good tree copied under the new name makes the case's file the list file the tree looks
    // for.
    WriteFile(tree, tallyscope::testing::ReadFile(WorkCatalog()));
    c.make(list);
    form_->OpenCatalog(Q(tree));
    const std::string error = "Cannot open file \"" + list + "\". " + c.reason;
    EXPECT_THAT(errors_, ElementsAre(Q(error))) << c.name;
    // The tree loaded, so selections still work and the root stays listed, showing only the
    // sub-folder the tree knows.
    EXPECT_FALSE(IsIgnoringSelections(*form_));
    EXPECT_EQ(ListedNode(*form_), 0);
    EXPECT_EQ(ListModel(*form_)->rowCount(), 1);  // Albums, from the tree
    EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("Work"));
  }
}

TEST_F(MainWindowTest, TheOpenDialogAddsTheDefaultSuffixAndCancellingChangesNothing) {
  // The dialog is a non-native one that accepts names of files not yet existing, adds the KT
  // suffix and offers two name filters.
  EXPECT_EQ(Part<QFileDialog>(*form_, "openDialog")->windowTitle(), QStringLiteral("打开一个KT文件"));
  EXPECT_EQ(Part<QFileDialog>(*form_, "openDialog")->defaultSuffix(), QStringLiteral("KT"));
  EXPECT_EQ(Part<QFileDialog>(*form_, "openDialog")->fileMode(), QFileDialog::AnyFile);
  EXPECT_TRUE(Part<QFileDialog>(*form_, "openDialog")->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(Part<QFileDialog>(*form_, "openDialog")->nameFilters().size(), 2);

  form_->OpenCatalog(Q(WorkCatalog()));
  // The default runner returns false, so this open is cancelled and the catalog, list and dialog
  // file name stay as they were.
  Part<QAction>(*form_, "openAction")->trigger();  // cancelled
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(WorkCatalog()));
  EXPECT_EQ(ListModel(*form_)->rowCount(), 3);
  EXPECT_TRUE(form_->OpenDialogFileName().isEmpty());

  const std::string typed = temp_ / "typed";
  WriteFile(typed + ".KT", tallyscope::testing::ReadFile(WorkCatalog()));
  WriteFile(typed + ".kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  // The runner fills in the dialog as a user would: the folder, then a name without its suffix.
  form_->SetOpenDialogRunner([&](QFileDialog& dialog) {
    dialog.setDirectory(Q(temp_.path()));
    dialog.selectFile(QStringLiteral("typed"));
    return true;
  });
  Part<QAction>(*form_, "openAction")->trigger();
  // The default suffix turns "typed" into typed.KT, which opens along with its list file.
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), Q(typed + ".KT"));
  EXPECT_EQ(form_->OpenDialogFileName(), Q(typed + ".KT"));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MainWindowTest, ReopeningTheSameCatalogCollapsesItAgainAndKeepsTheIconCache) {
  form_->OpenCatalog(Q(WorkCatalog()));
  SelectNode(*form_, 2);
  // Listing 2004 fills the extension icon cache with at least one entry.
  const size_t cached = ListModel(*form_)->ExtensionIcons().Size();
  ASSERT_GT(cached, 0u);
  // Reopening the same file reloads it: the root is listed again and Albums is collapsed, while
  // the icon cache keeps its entries.
  form_->OpenCatalog(Q(WorkCatalog()));
  EXPECT_EQ(ListedNode(*form_), 0);
  EXPECT_FALSE(Part<QTreeView>(*form_, "folderTree")->isExpanded(TreeModel(*form_)->IndexOf(1)));
  EXPECT_EQ(ListModel(*form_)->ExtensionIcons().Size(), cached);
}

TEST_F(MainWindowTest, CommandLineOpensTheCatalogAndSelectsTheIndexedNode) {
  // The second argument is a node index counted over the whole tree; 2 is Work/Albums/2004.
  auto form = MakeForm({Q(WorkCatalog()), QStringLiteral("2")});
  ShowActive(*form);
  // The open runs once the window is shown and active, so the check waits for it.
  QTRY_COMPARE(ListedNode(*form), 2);
  EXPECT_EQ(ListedNode(*form), 2);
  EXPECT_THAT(Rows(*form), ElementsAre("b.jpg|1.12GB"));
  // The parent of the listed node was expanded to show it.
  EXPECT_TRUE(Part<QTreeView>(*form, "folderTree")->isExpanded(TreeModel(*form)->IndexOf(1)));
  // The command-line open puts focus in the folder tree and does not set the dialog's file name.
  EXPECT_TRUE(Part<QTreeView>(*form, "folderTree")->hasFocus());
  EXPECT_TRUE(form->OpenDialogFileName().isEmpty());
  EXPECT_TRUE(errors_.empty());
}

// One command-line index that fails, the name used for the test instance and the exact message
// expected.
struct BadIndexCase {
  const char* name;
  const char* parameter;
  const char* message;
};

class CommandLineIndexTest : public MainWindowTest,
                             public ::testing::WithParamInterface<BadIndexCase> {};

// Activation runs the command-line open; a bad index still leaves the catalog open with the root
// listed.
TEST_P(CommandLineIndexTest, ABadIndexIsReportedWithTheRootListed) {
  auto form = MakeForm({Q(WorkCatalog()), QString::fromUtf8(GetParam().parameter)});
  Activate(*form);
  EXPECT_THAT(errors_, ElementsAre(QString::fromUtf8(GetParam().message)));
  EXPECT_EQ(ListedNode(*form), 0);
  // Because the catalog did open, a later activation does not retry it, so one error remains.
  Activate(*form);  // the catalog opened: not tried again
  EXPECT_EQ(errors_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineIndexTest,
    ::testing::Values(BadIndexCase{"NotANumber", "abc", "'abc' is not a valid integer value"},
                      BadIndexCase{"TrailingJunk", "2x", "'2x' is not a valid integer value"},
                      BadIndexCase{"PastTheEnd", "4", "Invalid index"},
                      BadIndexCase{"Negative", "-1", "Invalid index"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, CommandLineWithAMissingFileTriesAgainOnTheNextActivation) {
  const std::string missing = temp_ / "missing.KT";
  auto form = MakeForm({Q(missing)});
  // The file is missing at both activations, and each one retries and reports it.
  Activate(*form);
  Activate(*form);
  EXPECT_EQ(errors_.size(), 2u);

  // With both files in place the next activation opens the catalog.
  WriteFile(missing, tallyscope::testing::ReadFile(WorkCatalog()));
  WriteFile(temp_ / "missing.kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  Activate(*form);
  EXPECT_EQ(ListedNode(*form), 0);
  SelectNode(*form, 2);
  // After a successful open, activation neither reopens nor resets the listing, so node 2 stays
  // listed.
  Activate(*form);  // opened: nothing more happens
  EXPECT_EQ(errors_.size(), 2u);
  EXPECT_EQ(ListedNode(*form), 2);
}

// Before, every activation retried the failed command-line catalog over the
// one the user had opened since, and emptied the tree.
TEST_F(MainWindowTest, AFailedCommandLineCatalogIsNotRetriedOnceAnotherIsOpen) {
  auto form = MakeForm({Q(temp_ / "missing.KT")});
  Activate(*form);
  ASSERT_EQ(errors_.size(), 1u);

  const std::string other = temp_ / "other.KT";
  WriteFile(other, tallyscope::testing::ReadFile(WorkCatalog()));
  WriteFile(temp_ / "other.kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  // The runner picks the other catalog by its full path and accepts the dialog.
  form->SetOpenDialogRunner([&](QFileDialog& dialog) {
    dialog.selectFile(Q(other));
    return true;
  });
  Part<QAction>(*form, "openAction")->trigger();
  // Neither activation retries the missing command-line file, because a catalog has been opened
  // since.
  Activate(*form);  // the dialog closes and the window is active again
  Activate(*form);
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(PanelText(*form, "catalogPanel"), Q(other));
  EXPECT_THAT(Rows(*form), ElementsAre("Albums|1.12GB", "notes.txt|2KB", "old.zip|69KB"));
}

TEST_F(MainWindowTest, WithoutParametersNothingIsLoaded) {
  ShowActive(*form_);
  // Without a command line activation loads nothing and reports nothing.
  Activate(*form_);
  EXPECT_EQ(TreeModel(*form_)->rowCount(), 0);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MainWindowTest, NewInstanceGetsTheTreeFileAndTheAbsoluteIndexOfTheFocusedTarget) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  // The new instance is launched as this same program.
  const QString program = QCoreApplication::applicationFilePath();

  // With the entry list focused, the selected row decides the target: Albums gives node 1, old.zip
  // node 3, and a file launches nothing.
  Part<QTreeView>(*form_, "entryDetailsView")->setFocus();
  SelectRow(*form_, 0);  // Albums
  Part<QAction>(*form_, "openInNewInstanceAction")->trigger();
  SelectRow(*form_, 2);  // old.zip
  Part<QAction>(*form_, "openInNewInstanceAction")->trigger();
  SelectRow(*form_, 1);  // a file: nothing
  Part<QAction>(*form_, "openInNewInstanceAction")->trigger();
  // With the tree focused, the tree's current node, the root, is sent.
  Part<QTreeView>(*form_, "folderTree")->setFocus();
  Part<QAction>(*form_, "openInNewInstanceAction")->trigger();  // the root
  Part<QLineEdit>(*form_, "addressEdit")->setFocus();
  // Only three launches are expected, each with the catalog path and a node index counted over the
  // whole tree.
  Part<QAction>(*form_, "openInNewInstanceAction")->trigger();  // neither view focused: nothing

  EXPECT_THAT(launches_,
              ElementsAre(QStringList{program, Q(WorkCatalog()), QStringLiteral("1")},
                          QStringList{program, Q(WorkCatalog()), QStringLiteral("3")},
                          QStringList{program, Q(WorkCatalog()), QStringLiteral("0")}));
}

TEST_F(MainWindowTest, ViewStylesShareOneModelAndOneSelection) {
  form_->OpenCatalog(Q(WorkCatalog()));
  // The details style is the one on show at start.
  EXPECT_EQ(ActiveView(*form_), Part<QTreeView>(*form_, "entryDetailsView"));  // details at start
  // Both views use the same selection model, so a selection made in one style is there in the
  // other.
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->selectionModel(), Part<QTreeView>(*form_, "entryDetailsView")->selectionModel());
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(Part<QTreeView>(*form_, "entryDetailsView")->isSortingEnabled());
  EXPECT_EQ(ListModel(*form_)->headerData(0, Qt::Horizontal), QStringLiteral("名称"));
  EXPECT_EQ(ListModel(*form_)->headerData(1, Qt::Horizontal), QStringLiteral("大小"));

  // Row 1 selected in details must survive switching to the icon view.
  SelectRow(*form_, 1);
  Part<QAction>(*form_, "largeIconsAction")->trigger();
  EXPECT_EQ(ActiveView(*form_), Part<QListView>(*form_, "entryIconView"));
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->viewMode(), QListView::IconMode);
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->iconSize(), QSize(32, 32));
  EXPECT_TRUE(Part<QListView>(*form_, "entryIconView")->selectionModel()->isRowSelected(1, {}));

  // The small-icon and large-icon styles share the icon view and differ only in view mode, flow
  // and icon size.
  Part<QAction>(*form_, "smallIconsPopupAction")->trigger();
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->viewMode(), QListView::ListMode);
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->flow(), QListView::LeftToRight);
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->iconSize(), QSize(16, 16));

  // The list style flows top to bottom and wraps into columns.
  Part<QAction>(*form_, "listAction")->trigger();
  EXPECT_EQ(Part<QListView>(*form_, "entryIconView")->flow(), QListView::TopToBottom);
  EXPECT_TRUE(Part<QListView>(*form_, "entryIconView")->isWrapping());

  Part<QAction>(*form_, "detailsPopupAction")->trigger();
  EXPECT_EQ(ActiveView(*form_), Part<QTreeView>(*form_, "entryDetailsView"));
  EXPECT_TRUE(Part<QTreeView>(*form_, "entryDetailsView")->selectionModel()->isRowSelected(1, {}));
}

TEST_F(MainWindowTest, RowsClickedInAnIconStyleShowSelectedWholeInTheDetails) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  Part<QAction>(*form_, "largeIconsPopupAction")->trigger();
  auto* view = Part<QListView>(*form_, "entryIconView");
  const QRect first = view->visualRect(ListModel(*form_)->index(0, 0));
  const QRect last = view->visualRect(ListModel(*form_)->index(2, 0));
  // In the icon view a click selects only column 0; the Ctrl-click adds row 2 to row 0.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, last.center());
  Part<QAction>(*form_, "detailsPopupAction")->trigger();
  // isRowSelected needs every column of the row, so rows 0 and 2 must have been widened to whole
  // rows when shown in details.
  QItemSelectionModel* selection = Part<QTreeView>(*form_, "entryDetailsView")->selectionModel();
  EXPECT_TRUE(selection->isRowSelected(0, {}));
  EXPECT_FALSE(selection->isRowSelected(1, {}));
  EXPECT_TRUE(selection->isRowSelected(2, {}));
}

TEST_F(MainWindowTest, FolderPaneTogglesClosesAndComesBackAtHalfTheWidthOnResize) {
  ShowActive(*form_);
  // The pane takes half the frame width; for a frame 800 wide: pane 400, panel 0 between 560 and
  // 600, progress panel 700.
  form_->resize(800, 600);
  QTRY_COMPARE(form_->width(), 800);
  const int halfWidth = form_->frameGeometry().width() / 2;
  EXPECT_EQ(FolderPaneWidth(*form_), halfWidth);
  // Panel 0 is W - 200 wide, less what the status bar keeps for its grip.
  auto* panel0 = Part<ElidedLabel>(*form_, "catalogPanel");
  QTRY_VERIFY(panel0->width() >= form_->frameGeometry().width() - 240);
  EXPECT_LE(panel0->width(), form_->frameGeometry().width() - 200);
  EXPECT_EQ(Part<ElidedLabel>(*form_, "progressPanel")->width(), form_->frameGeometry().width() - 100);
  // The progress panel is sized even while hidden; it shows only when busy.
  EXPECT_FALSE(Part<ElidedLabel>(*form_, "progressPanel")->isVisible());

  // The button closes the pane to one pixel and the menu action reopens it at 300.
  Part<QToolButton>(*form_, "folderPaneButton")->click();
  EXPECT_EQ(FolderPaneWidth(*form_), 1);
  Part<QAction>(*form_, "folderPaneAction")->trigger();
  EXPECT_EQ(FolderPaneWidth(*form_), 300);

  // The close mark is a label that acts on a click.
  QTest::mouseClick(Part<QLabel>(*form_, "folderPaneCloseMark"), Qt::LeftButton);
  EXPECT_EQ(FolderPaneWidth(*form_), 1);

  // A resize brings a closed pane back at half the new frame width.
  form_->resize(700, 600);
  QTRY_COMPARE(FolderPaneWidth(*form_), form_->frameGeometry().width() / 2);
}

// Before, panel 0 kept its width of W - 200 in a status bar narrower than
// W, and ran under panel 1.
TEST_F(MainWindowTest, StatusPanelsShortenTheirTextsInsteadOfOverlapping) {
  const std::string deep =
      temp_ / "a folder with a rather long name/and another one below it/catalog.KT";
  WriteFile(deep, tallyscope::testing::ReadFile(WorkCatalog()));
  // The list path drops the three characters ".KT" and adds ".kl".
  WriteFile(deep.substr(0, deep.size() - 3) + ".kl",
            tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  form_->OpenCatalog(Q(deep));
  ShowActive(*form_);
  // Narrow, middling and wide windows; at 360 the window cannot go below its minimum size, hence
  // the std::max in the expected width.
  for (int width : {360, 500, 900}) {
    form_->resize(width, 400);
    QTRY_COMPARE(form_->width(), std::max(width, form_->minimumSizeHint().width()));
    QApplication::processEvents();
    auto* panel0 = Part<ElidedLabel>(*form_, "catalogPanel");
    auto* panel1 = Part<ElidedLabel>(*form_, "folderCountPanel");
    auto* panel2 = Part<ElidedLabel>(*form_, "fileCountPanel");
    // The three panels must stand side by side, each ending before the next begins and the last
    // within the status bar.
    EXPECT_LE(panel0->geometry().right(), panel1->geometry().left()) << width;
    EXPECT_LE(panel1->geometry().right(), panel2->geometry().left()) << width;
    EXPECT_LE(panel2->geometry().right(), form_->statusBar()->width()) << width;
    EXPECT_EQ(panel0->text(), Q(deep));
    const QString shown = panel0->ShownText();
    // What is drawn must fit the panel's contents, while text() still holds the whole path.
    EXPECT_LE(panel0->fontMetrics().horizontalAdvance(shown), panel0->contentsRect().width());
    if (shown != panel0->text()) {
      // Shortened in the middle: a start and an end of the path stay.
      const QStringList ends = shown.split(QChar(0x2026));
      ASSERT_EQ(ends.size(), 2) << shown.toStdString();
      EXPECT_TRUE(Q(deep).startsWith(ends[0])) << shown.toStdString();
      EXPECT_TRUE(Q(deep).endsWith(ends[1])) << shown.toStdString();
      EXPECT_FALSE(ends[1].isEmpty());
      // When shortened, the tooltip carries the full path.
      EXPECT_EQ(panel0->toolTip(), Q(deep));
    }
  }
}

// Before, the panel cut a long path at both ends.
TEST_F(MainWindowTest, TheProgressPanelKeepsTheStartAndTheEndOfALongPath) {
  ShowActive(*form_);
  // A path far wider than the panel: 13 characters, 200 'x', then "/the end".
  const QString path = QStringLiteral("/media/cdrom/") + QString(200, QLatin1Char('x')) +
                       QStringLiteral("/the end");
  // Busy shows the progress panel; its text is a path line and a count line.
  form_->SetBusy(true);
  form_->ShowProgress(path + QStringLiteral("\n已扫描 3 个文件夹"));
  auto* progress = Part<ElidedLabel>(*form_, "progressPanel");
  EXPECT_TRUE(progress->isVisible());
  // Only the path line is shortened, in the middle; the count line stays whole.
  const QStringList lines = progress->ShownText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("/media/cdrom/"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/the end"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
  EXPECT_EQ(lines[1], QStringLiteral("已扫描 3 个文件夹"));
  EXPECT_LE(progress->fontMetrics().horizontalAdvance(lines[0]), progress->contentsRect().width());
  // Leaving the busy state hides the panel again.
  form_->SetBusy(false);
  EXPECT_FALSE(progress->isVisible());
}

TEST_F(MainWindowTest, DraggingTheSplitterToThreePixelsOrLessClosesThePaneToOne) {
  ShowActive(*form_);
  QSplitterHandle* handle = Part<QSplitter>(*form_, "paneSplitter")->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  // Each target is dragged to from 300 px; reaching 3 px or less closes the pane to one pixel.
  for (int target : {3, 2}) {
    Part<QToolButton>(*form_, "folderPaneButton")->click();
    // The button toggles the pane, so a click that closed it is followed by one that opens it
    // again at 300.
    if (FolderPaneWidth(*form_) == 1) Part<QToolButton>(*form_, "folderPaneButton")->click();
    ASSERT_EQ(FolderPaneWidth(*form_), 300);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Moving the handle left by 300 - target leaves the pane target pixels wide, for example 297
    // px for 3.
    QTest::mouseMove(handle, grip - QPoint(300 - target, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(300 - target, 0));
    EXPECT_EQ(FolderPaneWidth(*form_), 1) << target;
  }
  Part<QToolButton>(*form_, "folderPaneButton")->click();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  // A drag to 4 px is above the limit, so the pane keeps 4 px.
  QTest::mouseMove(handle, grip - QPoint(296, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(296, 0));
  EXPECT_EQ(FolderPaneWidth(*form_), 4);
}

TEST_F(MainWindowTest, ComponentsCarryTheirCaptionsHintsAndSizes) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("TallyscopeV4.0        Tallyscope team"));
  EXPECT_EQ(Part<QToolButton>(*form_, "openButton")->text(), QStringLiteral("打开"));
  EXPECT_EQ(Part<QToolButton>(*form_, "openButton")->toolTip(), QStringLiteral("打开一个KT文件"));
  EXPECT_EQ(Part<QToolButton>(*form_, "createButton")->text(), QStringLiteral("新建"));
  EXPECT_EQ(Part<QToolButton>(*form_, "createButton")->toolTip(), QStringLiteral("创建一个KT和一个KL文件"));
  EXPECT_EQ(Part<QToolButton>(*form_, "findButton")->text(), QStringLiteral("查找"));
  EXPECT_EQ(Part<QToolButton>(*form_, "folderPaneButton")->text(), QStringLiteral("文件夹"));
  EXPECT_EQ(Part<QToolButton>(*form_, "upButton")->text(), QStringLiteral("向上"));
  // The pane button has a fixed place and size in the tool bar.
  EXPECT_EQ(Part<QToolButton>(*form_, "folderPaneButton")->geometry(), QRect(182, 0, 70, 22));
  EXPECT_EQ(Part<QToolButton>(*form_, "viewMenuButton")->menu(), Part<QMenu>(*form_, "entryMenu"));
  EXPECT_EQ(Part<QLabel>(*form_, "addressLabel")->text(), QStringLiteral("  地 址："));
  EXPECT_EQ(Part<QLabel>(*form_, "folderPaneTitle")->text(), QStringLiteral("文件夹"));
  EXPECT_EQ(Part<QLabel>(*form_, "folderPaneCloseMark")->text(), QStringLiteral("X "));
  EXPECT_EQ(Part<ElidedLabel>(*form_, "progressPanel")->size(), QSize(529, 41));
  // Tree indentation and the details header's least section width are fixed values.
  EXPECT_EQ(Part<QTreeView>(*form_, "folderTree")->indentation(), 23);
  // Tab reaches the tree and the list.
  EXPECT_EQ(Part<QTreeView>(*form_, "folderTree")->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(Part<QTreeView>(*form_, "entryDetailsView")->header()->minimumSectionSize(), 30);

  std::vector<std::string> menu;
  // Flattens the menu bar: each top title, then its items indented by one space; a separator has
  // empty text and so appears as a lone space.
  for (QAction* top : Part<QMenuBar>(*form_, "menuBar")->actions()) {
    menu.push_back(top->text().toStdString());
    for (QAction* item : top->menu()->actions()) menu.push_back(" " + item->text().toStdString());
  }
  EXPECT_THAT(menu, ElementsAre("  文件 (&F)", " 打开KT文件 ......        ", " 新建KT文件 ......        ",
                                " 比较KT文件 ......        ", " 在所有目录中查找 ......        ",
                                " 重复文件和备份覆盖 ......        ", " 最近打开的KT文件", " 属性 ......", " 关闭  ", " 编辑 (&E)", " 查找  ......", " 文件夹", " 视图 (&V)", " 图标",
                                " 列表", " 平铺", " 详细信息", " ", " 语言/Language", " 帮助  (&H)",
                                " 关于.. .... "));
  std::vector<std::string> popup;
  for (QAction* item : Part<QMenu>(*form_, "entryMenu")->actions()) popup.push_back(item->text().toStdString());
  // The entry list's popup menu: open, the four view styles, refresh and copy full path.
  EXPECT_THAT(popup, ElementsAre("打开(&O)", "图标(&I)", "列表(&L)", "平铺(&S)", "详细信息(&R)", "刷新",
                                 "复制完整路径"));
}

TEST_F(MainWindowTest, MenuItemsReportTheirTableSizes) {
  // A caption with a fixed size from the table, matched by exact text, trailing spaces included.
  struct Expected {
    QString caption;
    QSize size;
  };
  const std::vector<Expected> table = {
      {QStringLiteral("打开KT文件 ......        "), {100, 20}},
      {QStringLiteral("新建KT文件 ......        "), {100, 20}},
      {QStringLiteral("查找  ......"), {80, 20}},
      {QStringLiteral("关于.. .... "), {80, 20}},
  };
  // A drop-down item measures its content at the table's size; the menu adds
  // its image column to the width.
  QStyle* style = Part<QMenu>(*form_, "fileMenu")->style();
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  // An item without text, so the Fusion measurement below is the table size plus the gutter alone.
  QStyleOptionMenuItem empty;
  empty.menuItemType = QStyleOptionMenuItem::Normal;
  empty.font = Part<QMenu>(*form_, "fileMenu")->font();
  for (const Expected& item : table) {
    QStyleOptionMenuItem option = empty;
    option.text = item.caption;
    // The content size passed is 10 x 10, so a table size in the answer can only come from the
    // caption.
    const QSize reported =
        style->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(10, 10), Part<QMenu>(*form_, "fileMenu"));
    const int withGutter =
        fusion->sizeFromContents(QStyle::CT_MenuItem, &empty, item.size, Part<QMenu>(*form_, "fileMenu")).width();
    // Fusion adds a gutter, so the reported width must exceed the table width.
    EXPECT_GT(withGutter, item.size.width());
    EXPECT_EQ(reported, QSize(withGutter, item.size.height()))
        << item.caption.toStdString();
  }
  // Menu bar titles are all 80 x 20, with no gutter added.
  for (const QString& caption : {QStringLiteral("  文件 (&F)"), QStringLiteral(" 编辑 (&E)"),
                                 QStringLiteral(" 帮助  (&H)")}) {
    QStyleOptionMenuItem option;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = caption;
    EXPECT_EQ(Part<QMenuBar>(*form_, "menuBar")->style()->sizeFromContents(QStyle::CT_MenuBarItem, &option,
                                                          QSize(10, 10), Part<QMenuBar>(*form_, "menuBar")),
              QSize(80, 20));
  }
  // A caption not in the table gets exactly what Fusion would give it.
  QStyleOptionMenuItem plain;
  plain.menuItemType = QStyleOptionMenuItem::Normal;
  plain.text = QStringLiteral("关闭  ");
  plain.font = Part<QMenu>(*form_, "fileMenu")->font();
  EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &plain, QSize(10, 10), Part<QMenu>(*form_, "fileMenu")),
            fusion->sizeFromContents(QStyle::CT_MenuItem, &plain, QSize(10, 10), Part<QMenu>(*form_, "fileMenu")));
}

// The first column of dark pixels of a menu item drawn with this caption.
int CaptionInkStart(QStyle* style, QMenu* menu, const QString& caption, int maxIconWidth) {
  // The option is filled as the menu would fill it for one of its items, with the icon column
  // width under test.
  QStyleOptionMenuItem option;
  option.initFrom(menu);
  option.menuItemType = QStyleOptionMenuItem::Normal;
  option.text = caption;
  option.font = menu->font();
  option.maxIconWidth = maxIconWidth;
  // 240 x 20 gives room for the longest caption on a white ground.
  option.rect = QRect(0, 0, 240, 20);
  QImage image(option.rect.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter is scoped so it ends before the pixels are read.
    QPainter painter(&image);
    style->drawControl(QStyle::CE_MenuItem, &option, &painter, menu);
  }
  // Scans column by column from the left, so the first dark pixel found gives the leftmost ink; a
  // blank drawing gives -1.
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) return x;
    }
  }
  return -1;
}

TEST_F(MainWindowTest, SizedMenuItemsStartTheirCaptionsWhereTheOtherItemsDo) {
  // 打开KT文件 alone has no size of its own; both captions begin with 打. A
  // menu with images reports the small icon size and 4 as its icon width.
  QStyle* style = Part<QMenu>(*form_, "fileMenu")->style();
  // For menus without images and with images of several widths, the sized caption must start at
  // the same column as the plain one.
  for (int maxIconWidth : {0, 16, 20, 24, 32}) {
    EXPECT_EQ(CaptionInkStart(style, Part<QMenu>(*form_, "fileMenu"), QStringLiteral("打开KT文件 ......        "),
                              maxIconWidth),
              CaptionInkStart(style, Part<QMenu>(*form_, "fileMenu"), QStringLiteral("打开KT文件"), maxIconWidth))
        << maxIconWidth;
  }
}

TEST_F(MainWindowTest, AGbkCatalogShowsChineseNamesAndListsItsFolders) {
  form_->OpenCatalog(Q(FixturePath("catalogs/gbk-windows.KT")));
  EXPECT_TRUE(errors_.empty());
  // The GBK names are decoded for the tree, the address and the list.
  EXPECT_TRUE(TreeModel(*form_)->IndexOf(0).data().toString().startsWith(QStringLiteral("资料")));
  EXPECT_EQ(Part<QLineEdit>(*form_, "addressEdit")->text(), QStringLiteral("资料"));
  ASSERT_GE(ListModel(*form_)->rowCount(), 2);
  EXPECT_EQ(ListModel(*form_)->index(0, 0).data().toString(), QStringLiteral("嘰"));
  SelectRow(*form_, 0);
  // Entering the first row, a sub-folder, lists node 1, whose files include one with a decoded
  // name.
  PressEnter(*form_);
  EXPECT_EQ(ListedNode(*form_), 1);
  EXPECT_THAT(Rows(*form_), ::testing::Contains("表格 嘰.txt|3KB"));
}

TEST_F(MainWindowTest, FileIconsComeFromTheMimeTypeAndExtensionsShareACacheEntry) {
  const std::string tree = temp_ / "icons.KT";
  // B.ZIP and x.zip are tree nodes: a folder with an archive-like name and a real archive.
  WriteFile(tree, "R        1KB\r\n\tB.ZIP        1KB\r\n\tx.zip        1KB\r\n");
  WriteFile(temp_ / "icons.kl",
            "folder:/R\r\n         A.TXT        1KB\r\n         b.txt        1KB\r\n"
            "         noext        1KB\r\n         x.zip        1KB\r\n         y.ZIP        1KB\r\n");
  form_->OpenCatalog(Q(tree));
  ASSERT_TRUE(errors_.empty());
  // B.ZIP is listed first as a sub-folder from the tree; the files follow in the list file's
  // order.
  EXPECT_THAT(Rows(*form_), ElementsAre("B.ZIP|1KB", "A.TXT|1KB", "b.txt|1KB", "noext|1KB",
                                        "x.zip|1KB", "y.ZIP|1KB"));
  EXPECT_EQ(RowIcon(*form_, 0), form_->Icons().FolderIndex());
  // A.TXT and b.txt share an icon because the extension is looked up in lower case.
  EXPECT_EQ(RowIcon(*form_, 1), RowIcon(*form_, 2));
  EXPECT_EQ(RowIcon(*form_, 4), form_->Icons().ZipIndex());
  EXPECT_EQ(RowIcon(*form_, 5), form_->Icons().ZipIndex());  // lower-cased before the look-up
  auto& icons = form_->Icons();
  // Icons are keyed by MIME type; text files map to text/plain and the archive index to
  // application/zip.
  EXPECT_EQ(icons.Key(RowIcon(*form_, 1)), QStringLiteral("text/plain"));
  EXPECT_EQ(icons.Key(form_->Icons().ZipIndex()), QStringLiteral("application/zip"));
  for (int32_t special : {form_->Icons().FolderIndex(), form_->Icons().OpenFolderIndex(), form_->Icons().ZipIndex()}) {
    EXPECT_FALSE(icons.Icon(special).isNull());
  }
  // A file without extension gets a different icon from the text files.
  EXPECT_NE(RowIcon(*form_, 3), RowIcon(*form_, 1));
  // B.ZIP is a folder node in the tree, so it gets the folder icon despite its name.
  EXPECT_EQ(NodeIcon(*form_, 1), form_->Icons().FolderIndex());  // B.ZIP is a folder
  EXPECT_EQ(NodeIcon(*form_, 2), form_->Icons().ZipIndex());
  // One cache entry per extension: ".txt", "", ".zip".
  EXPECT_EQ(ListModel(*form_)->ExtensionIcons().Size(), 3u);
}

TEST_F(MainWindowTest, OnlyZipFilesShareTheArchiveIcon) {
  // ".zipx" files have the MIME type of ".zip" ones, but their rows cannot be
  // entered: they must not carry the index that lets a row be entered.
  const int32_t zipx = form_->Icons().IndexForExtension(".zipx", tallyscope::TextEncoding::Utf8);
  EXPECT_NE(zipx, form_->Icons().ZipIndex());
  EXPECT_NE(zipx, form_->Icons().FolderIndex());
  EXPECT_EQ(form_->Icons().IndexForExtension(".zip", tallyscope::TextEncoding::Utf8),
            form_->Icons().ZipIndex());
}

TEST_F(MainWindowTest, ClosingEmptiesTheEntryListBeforeSayingSo) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  // -1 shows whether the signal fired at all.
  int rowsSeenBySignal = -1;
  // The slot reads the list at the moment the signal is emitted, so 0 proves it was emptied first.
  QObject::connect(form_.get(), &MainWindow::closing,
                   [&] { rowsSeenBySignal = ListModel(*form_)->rowCount(); });
  Part<QAction>(*form_, "closeAction")->trigger();
  EXPECT_EQ(rowsSeenBySignal, 0);
  // Closing hides the window.
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(MainWindowTest, HooksForTheOtherWindowsAreCalled) {
  int created = 0;
  int registered = 0;
  form_->SetCreateCommand([&] { ++created; });
  form_->SetFileTypeRegistration([&] { ++registered; });
  // The create button and the create action both run the create command.
  Part<QToolButton>(*form_, "createButton")->click();
  Part<QAction>(*form_, "createAction")->trigger();
  EXPECT_EQ(created, 2);
  ShowActive(*form_);
  // Registration runs on the first show only; hiding and showing again does not repeat it.
  form_->hide();
  form_->show();
  EXPECT_EQ(registered, 1);

  QWidget find;
  QWidget about;
  // Find and About open their own windows while the main window stays visible.
  form_->SetFindCommand([&find] { find.show(); });
  form_->SetAboutCommand([&about] { about.show(); });
  Part<QToolButton>(*form_, "findButton")->click();
  Part<QAction>(*form_, "aboutAction")->trigger();
  EXPECT_TRUE(find.isVisible());
  EXPECT_TRUE(about.isVisible());
  EXPECT_TRUE(form_->isVisible());
}

// The keys of desktop programs: each runs its command, and the menus show it.
TEST_F(MainWindowTest, ShortcutsRunTheirCommands) {
  int opened = 0;
  int created = 0;
  int found = 0;
  int about = 0;
  form_->SetOpenDialogRunner([&](QFileDialog&) {
    ++opened;
    return false;
  });
  form_->SetCreateCommand([&] { ++created; });
  form_->SetFindCommand([&] { ++found; });
  form_->SetAboutCommand([&] { ++about; });
  ShowActive(*form_);
  // Ctrl+F and F3 both run find, hence two finds from five keys.
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(form_.get(), Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(form_.get(), Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(form_.get(), Qt::Key_F3);
  QTest::keyClick(form_.get(), Qt::Key_F1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(about, 1);
  EXPECT_EQ(Part<QAction>(*form_, "openAction")->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(Part<QAction>(*form_, "refreshAction")->shortcut(), QKeySequence(Qt::Key_F5));
  // The refresh action belongs to the window, so F5 works whatever menu holds the action.
  EXPECT_TRUE(form_->actions().contains(Part<QAction>(*form_, "refreshAction")));
}

TEST_F(MainWindowTest, TheViewStyleOnShowIsCheckedInTheViewMenu) {
  // Details is checked at start, and the view styles exclude one another: checking one unchecks
  // the last.
  EXPECT_TRUE(Part<QAction>(*form_, "detailsAction")->isChecked());
  Part<QAction>(*form_, "smallIconsPopupAction")->trigger();
  EXPECT_TRUE(Part<QAction>(*form_, "smallIconsAction")->isChecked());
  EXPECT_FALSE(Part<QAction>(*form_, "detailsAction")->isChecked());
  Part<QAction>(*form_, "largeIconsAction")->trigger();
  EXPECT_TRUE(Part<QAction>(*form_, "largeIconsAction")->isChecked());
  EXPECT_FALSE(Part<QAction>(*form_, "smallIconsAction")->isChecked());
}

TEST_F(MainWindowTest, GoingUpSelectsTheFolderOneCameFromAndIconButtonsHaveTooltips) {
  form_->OpenCatalog(Q(WorkCatalog()));
  // Listing Work/Albums/2004, then going up to Albums.
  SelectNode(*form_, 2);  // Work/Albums/2004
  Part<QToolButton>(*form_, "upButton")->click();
  EXPECT_EQ(ListedNode(*form_), 1);
  const QModelIndexList chosen =
      Part<QTreeView>(*form_, "entryDetailsView")->selectionModel()->selectedRows();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0].data().toString(), QStringLiteral("2004"));
  EXPECT_FALSE(Part<QToolButton>(*form_, "viewMenuButton")->toolTip().isEmpty());
  EXPECT_FALSE(Part<QWidget>(*form_, "folderPaneCloseMark")->toolTip().isEmpty());
}

// Drops files on the window as a file manager would; true when the window
// accepted them on entering.
bool DropFiles(MainWindow& form, const QStringList& paths) {
  // The data carries file URLs, as a file manager sends them.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
  data.setUrls(urls);
  const QPoint at = form.rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The drop is sent even if the enter was refused, so a refused drop must also open nothing.
  QApplication::sendEvent(&form, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  // Only the enter event's answer is returned; what the drop opened is read from the window.
  return enter.isAccepted();
}

TEST_F(MainWindowTest, ADroppedTreeFileOpensInAnyLetterCaseAndOtherFilesAreRefused) {
  // Another catalog's list file, a folder and a missing name: none opens.
  std::filesystem::create_directories(std::filesystem::path(temp_ / "Folder.KT"));
  EXPECT_FALSE(DropFiles(*form_, {Q(FixturePath("catalogs/work-posix.kl")), Q(temp_ / "Folder.KT")}));
  EXPECT_TRUE(form_->CatalogOnShow().isEmpty());
  EXPECT_TRUE(errors_.empty());

  // A tree file opens, and its path also becomes the dialog's file name.
  EXPECT_TRUE(DropFiles(*form_, {Q(WorkCatalog())}));
  EXPECT_EQ(form_->CatalogOnShow(), Q(WorkCatalog()));
  EXPECT_EQ(form_->OpenDialogFileName(), Q(WorkCatalog()));

  const std::string lower = temp_ / "dropped.kt";
  WriteFile(lower, tallyscope::testing::ReadFile(WorkCatalog()));
  WriteFile(temp_ / "dropped.kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  // The first tree file among several dropped files is the one opened.
  EXPECT_TRUE(DropFiles(*form_, {Q(temp_ / "dropped.kl"), Q(lower), Q(WorkCatalog())}));
  EXPECT_EQ(form_->CatalogOnShow(), Q(lower));
  EXPECT_TRUE(errors_.empty());
  EXPECT_THAT(Rows(*form_), ElementsAre("Albums|1.12GB", "notes.txt|2KB", "old.zip|69KB"));
}

// Row of the first entry with exactly this name, or -1 when there is none.
int RowNamed(const MainWindow& form, const QString& name) {
  const auto* model = ListModel(form);
  for (int row = 0; row < model->rowCount(); ++row) {
    if (model->index(row, 0).data().toString() == name) return row;
  }
  return -1;
}

// One catalog, the folder to list, an entry's name and the full path expected on the clipboard.
struct FullPathCase {
  const char* treeFile;
  NodeIndex folder;
  const char* entry;     // as shown
  const char* fullPath;  // as shown
};

class CopyFullPathTest : public MainWindowTest,
                         public ::testing::WithParamInterface<FullPathCase> {};

// The catalog's own separator; no separator doubled after a drive root; a
// GBK name whose trail byte is a backslash is still a whole name.
TEST_P(CopyFullPathTest, TheSelectedEntrysFullPathGoesToTheClipboard) {
  const FullPathCase& c = GetParam();
  // A known text, so an unchanged clipboard can be told apart from one that was written.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  form_->OpenCatalog(Q(FixturePath(c.treeFile)));
  ASSERT_TRUE(errors_.empty());
  SelectNode(*form_, c.folder);
  // Nothing selected: the clipboard keeps its text.
  Part<QAction>(*form_, "copyPathAction")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

  const int row = RowNamed(*form_, QString::fromUtf8(c.entry));
  ASSERT_GE(row, 0);
  SelectRow(*form_, row);
  QAction* copy = Part<QAction>(*form_, "copyPathAction");
  // The copy command is in the entry list's popup menu and also answers Ctrl+Shift+C on the list.
  EXPECT_TRUE(Part<QMenu>(*form_, "entryMenu")->actions().contains(copy));
  EXPECT_EQ(copy->text(), QStringLiteral("复制完整路径"));
  ShowActive(*form_);
  QTest::keyClick(ActiveView(*form_), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.fullPath));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogs, CopyFullPathTest,
    ::testing::Values(FullPathCase{"catalogs/work-posix.KT", 2, "b.jpg", "Work/Albums/2004/b.jpg"},
                      FullPathCase{"catalogs/work-windows.KT", 0, "old.zip", "Work\\old.zip"},
                      FullPathCase{"catalogs/gbk-drive-root.KT", 0, "笔记.txt", "E:\\笔记.txt"},
                      FullPathCase{"catalogs/gbk-windows.KT", 1, "表格 嘰.txt",
                                   "资料\\嘰\\表格 嘰.txt"}));

// Folder path and entry name are given as raw catalog bytes, as another window would pass them,
// with the node and row they should land on.
struct CatalogEntryCase {
  const char* name;
  const char* treeFile;
  const char* folderPath;  // catalog bytes
  const char* entryName;   // catalog bytes
  NodeIndex folder;
  int row;  // the entry's row, or -1 for none
};

// Lets the test output print the case by its name instead of its raw bytes.
void PrintTo(const CatalogEntryCase& c, std::ostream* out) { *out << c.name; }

class ShowCatalogEntryTest : public MainWindowTest,
                             public ::testing::WithParamInterface<CatalogEntryCase> {};

TEST_P(ShowCatalogEntryTest, OpensListsAndSelectsTheEntry) {
  const CatalogEntryCase& c = GetParam();
  const QString tree = Q(FixturePath(std::string("catalogs/") + c.treeFile));
  // Opens the tree file, lists the folder whose recorded path matches, and selects the entry's
  // row.
  form_->ShowCatalogEntry(tree, QByteArray(c.folderPath), QByteArray(c.entryName));
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(PanelText(*form_, "catalogPanel"), tree);
  EXPECT_EQ(SelectedNode(*form_), c.folder);
  EXPECT_EQ(ListedNode(*form_), c.folder);
  QAbstractItemView* view = ActiveView(*form_);
  // An empty entry name selects no row; otherwise the row is both selected and current.
  if (c.row < 0) {
    EXPECT_FALSE(view->selectionModel()->hasSelection());
  } else {
    EXPECT_TRUE(view->selectionModel()->isRowSelected(c.row, {}));
    EXPECT_EQ(view->currentIndex().row(), c.row);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowCatalogEntryTest,
    ::testing::Values(
        CatalogEntryCase{"PosixRoot", "work-posix.KT", "/media/cd/Work", "old.zip", 0, 2},
        CatalogEntryCase{"PosixDeepest", "work-posix.KT", "/media/cd/Work/Albums/2004", "b.jpg", 2, 0},
        CatalogEntryCase{"PosixArchive", "work-posix.KT", "/media/cd/Work/old.zip", "readme.txt", 3, 0},
        CatalogEntryCase{"FolderAlone", "work-posix.KT", "/media/cd/Work/Albums", "", 1, -1},
        CatalogEntryCase{"WindowsFolder", "work-windows.KT", "D:\\Work\\Albums", "a.jpg", 1, 1},
        // A drive root: the child's header has a single backslash.
        CatalogEntryCase{"GbkDriveRoot", "gbk-drive-root.KT", "E:\\\xCD\xBC\xC6\xAC", "\x87\\.txt", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ShowingAnEntryOfTheCatalogOnShowKeepsItAndAnUnknownFolderKeepsTheSelection) {
  const QString tree = Q(WorkCatalog());
  form_->OpenCatalog(tree);
  // Expanding Albums by hand shows below whether the catalog was reloaded.
  Part<QTreeView>(*form_, "folderTree")->expand(TreeModel(*form_)->IndexOf(1));
  form_->ShowCatalogEntry(tree, "/media/cd/Work/Albums", "a.jpg");
  // Not reloaded: what was expanded stays expanded.
  EXPECT_TRUE(Part<QTreeView>(*form_, "folderTree")->isExpanded(TreeModel(*form_)->IndexOf(1)));
  EXPECT_EQ(ListedNode(*form_), 1);

  // A folder not in the tree and names cut short are not matched, so the listing stays on Albums
  // and the status bar names the path asked for.
  for (const char* unknown : {"/media/cd/Work/Albums/2005", "/media/cd/Wor", "/media/cd/Work/Album"}) {
    form_->ShowCatalogEntry(tree, unknown, "x");
    EXPECT_EQ(ListedNode(*form_), 1) << unknown;
    EXPECT_TRUE(form_->statusBar()->currentMessage().contains(QString::fromUtf8(unknown))) << unknown;
  }
  EXPECT_TRUE(errors_.empty());

  // Another catalog is opened first, with the open command's error handling.
  form_->ShowCatalogEntry(Q(temp_ / "gone.KT"), "/x", "");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THAT(errors_[0].toStdString(), HasSubstr("Cannot open file"));
}

TEST_F(MainWindowTest, EnterEntersTheSelectedRowAndBackspaceOrAltUpGoesUp) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  auto* details = Part<QTreeView>(*form_, "entryDetailsView");
  details->setFocus();
  // On a file row Enter does nothing; on a folder row it enters, and keypad Enter works the same
  // way.
  SelectRow(*form_, 1);  // a file: nothing
  QTest::keyClick(details, Qt::Key_Return);
  EXPECT_EQ(ListedNode(*form_), 0);
  SelectRow(*form_, 0);
  QTest::keyClick(details, Qt::Key_Return);
  EXPECT_EQ(ListedNode(*form_), 1);
  SelectRow(*form_, 0);
  QTest::keyClick(details, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(ListedNode(*form_), 2);

  // Backspace goes up from the list and from the tree alike.
  QTest::keyClick(details, Qt::Key_Backspace);
  EXPECT_EQ(ListedNode(*form_), 1);
  QTest::keyClick(Part<QTreeView>(*form_, "folderTree"), Qt::Key_Backspace);
  EXPECT_EQ(ListedNode(*form_), 0);

  SelectNode(*form_, 2);
  auto* address = Part<QLineEdit>(*form_, "addressEdit");
  address->setFocus();
  QTRY_VERIFY(address->hasFocus());
  address->setText(QStringLiteral("typed"));
  address->end(false);
  // In the address box Backspace only edits the text, and the listing stays put.
  QTest::keyClick(address, Qt::Key_Backspace);  // edits the address box only
  EXPECT_EQ(address->text(), QStringLiteral("type"));
  EXPECT_EQ(ListedNode(*form_), 2);
  // Alt+Up goes up even from the address box.
  QTest::keyClick(address, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(ListedNode(*form_), 1);
}

TEST_F(MainWindowTest, TabMovesBetweenTheAddressBoxTheFolderTreeAndTheEntryList) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  auto* address = Part<QLineEdit>(*form_, "addressEdit");
  auto* tree = Part<QTreeView>(*form_, "folderTree");
  auto* details = Part<QTreeView>(*form_, "entryDetailsView");
  address->setFocus();
  QTRY_VERIFY(address->hasFocus());
  // The chain runs address box, folder tree, entry list, then back to the address box.
  QTest::keyClick(address, Qt::Key_Tab);
  EXPECT_TRUE(tree->hasFocus());
  QTest::keyClick(tree, Qt::Key_Tab);
  EXPECT_TRUE(details->hasFocus());
  QTest::keyClick(details, Qt::Key_Tab);
  EXPECT_TRUE(address->hasFocus());

  // In an icon style the icon view takes the list's place in the chain.
  Part<QAction>(*form_, "largeIconsAction")->trigger();
  QTest::keyClick(address, Qt::Key_Tab);
  QTest::keyClick(tree, Qt::Key_Tab);
  EXPECT_TRUE(Part<QListView>(*form_, "entryIconView")->hasFocus());
  QTest::keyClick(tree, Qt::Key_Backtab);
}

TEST_F(MainWindowTest, MenusOpenWithTheirAcceleratorsAndTheirItemsRunTheCommands) {
  ShowActive(*form_);
  // No menu is open before the keys are pressed.
  for (const char* menu : {"fileMenu", "editMenu", "viewMenu", "helpMenu"}) {
    EXPECT_FALSE(Part<QMenu>(*form_, menu)->isVisible());
  }
  const struct {
    Qt::Key key;
    const char* menu;
  } accelerators[] = {{Qt::Key_F, "fileMenu"}, {Qt::Key_E, "editMenu"}, {Qt::Key_V, "viewMenu"},
                      {Qt::Key_H, "helpMenu"}};
  for (const auto& a : accelerators) {
    // Alt with the underlined letter opens each menu, which is closed before the next.
    QTest::keyClick(form_.get(), a.key, Qt::AltModifier);
    QTRY_VERIFY2(Part<QMenu>(*form_, a.menu)->isVisible(), a.menu);
    Part<QMenu>(*form_, a.menu)->close();
  }
  // Items of the view menu, then of the entry list's menu, by their keys.
  QTest::keyClick(form_.get(), Qt::Key_V, Qt::AltModifier);
  QTRY_VERIFY(Part<QMenu>(*form_, "viewMenu")->isVisible());
  // The first item of the view menu is the icon style, so Down then Return switches to the icon
  // view.
  QTest::keyClick(Part<QMenu>(*form_, "viewMenu"), Qt::Key_Down);
  QTest::keyClick(Part<QMenu>(*form_, "viewMenu"), Qt::Key_Return);
  EXPECT_EQ(ActiveView(*form_), Part<QListView>(*form_, "entryIconView"));
  auto* popup = Part<QMenu>(*form_, "entryMenu");
  popup->popup(form_->mapToGlobal(QPoint(100, 100)));
  QTRY_VERIFY(popup->isVisible());
  // R is the accelerator of the details item in the popup menu.
  QTest::keyClick(popup, Qt::Key_R);
  EXPECT_EQ(ActiveView(*form_), Part<QTreeView>(*form_, "entryDetailsView"));
}

// Before, rows took the height of the first row as measured at the first
// paint; when its picture was not there yet (or not in the icon theme), every
// row was as low as its text and the icons of the others were cut.
TEST_F(MainWindowTest, RowsHaveTheirFullHeightFromTheFirstPaintWithOrWithoutPictures) {
  // Theme paths and XDG_DATA_DIRS are saved here and restored after both passes, so later tests
  // see the usual icon theme.
  const QStringList searchPaths = QIcon::themeSearchPaths();
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  for (bool pictures : {true, false}) {
    if (!pictures) {
      // An icon theme that has none of the pictures.
      qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(temp_.path()));
      QIcon::setThemeSearchPaths({Q(temp_ / "icons")});
    }
    // Each pass makes a new window and loads from the command line, so the first paint happens
    // with the pictures present or absent.
    auto form = MakeForm({Q(WorkCatalog())});
    ShowActive(*form);
    QTRY_COMPARE(ListedNode(*form), 0);
    for (const char* name : {"entryDetailsView", "folderTree"}) {
      auto* view = Part<QTreeView>(*form, name);
      for (int row = 0; row < view->model()->rowCount(); ++row) {
        // Every row must be at least the icon height plus 2 pixels, in the entry list and the tree
        // alike.
        EXPECT_GE(view->visualRect(view->model()->index(row, 0)).height(),
                  view->iconSize().height() + 2)
            << name << " row " << row << (pictures ? "" : " without pictures");
      }
    }
    form->hide();
  }
  QIcon::setThemeSearchPaths(searchPaths);
  qputenv("XDG_DATA_DIRS", dataDirs);
}

// Before, a box without a parent window (an error no command caught) came
// up in the middle of the screen, or where the window manager chose, not
// over the program's window.
TEST(StandardErrorBoxTest, EveryBoxIsCentredOnTheMainWindow) {
  // A plain window without the fixture, for the same reason, with a known geometry to centre on.
  MainWindow window;
  window.setGeometry(20, 30, 500, 380);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Once without a parent and once with the window as parent; both must come up centred on the
  // window.
  for (QWidget* parent : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&window)}) {
    QRect box;
    QString caption;
    // A zero timer fires inside the box's own modal loop; it waits 20 ms for the box to be placed,
    // records where it stands and its caption, then closes it so the call returns.
    QTimer::singleShot(0, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      if (shown == nullptr) return;
      QTest::qWait(20);
      box = shown->frameGeometry();
      caption = shown->windowTitle();
      shown->close();
    });
    tallyscope::ui::ShowStandardErrorBox(parent, QStringLiteral("Disk full"));
    ASSERT_TRUE(box.isValid());
    EXPECT_EQ(caption, QApplication::applicationName());
    // Centres may differ by at most 2 pixels, counted as horizontal plus vertical distance.
    EXPECT_LE((box.center() - window.frameGeometry().center()).manhattanLength(), 2)
        << box.center().x() << "," << box.center().y();
  }
  window.hide();
}

TEST_F(MainWindowTest, BothModelsPassTheModelTester) {
  // The testers are attached before any load, so every reset and row change from opening and
  // selecting is checked, and a violation stops the test.
  auto treeTester = std::make_unique<QAbstractItemModelTester>(
      TreeModel(*form_), QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto listTester = std::make_unique<QAbstractItemModelTester>(
      ListModel(*form_), QAbstractItemModelTester::FailureReportingMode::Fatal);
  form_->OpenCatalog(Q(FixturePath("browser/sample.KT")));
  ASSERT_TRUE(errors_.empty());
  // Selects every node in turn; this assumes the nodes are numbered 0 up to the node count.
  for (NodeIndex node = 0; node < NodeCount(*TreeModel(*form_)); ++node) {
    SelectNode(*form_, node);
  }
  // Then another catalog, a node in it, and a failed open that empties both models.
  form_->OpenCatalog(Q(WorkCatalog()));
  SelectNode(*form_, 3);
  form_->OpenCatalog(Q(temp_ / "missing.KT"));
}

}  // namespace
