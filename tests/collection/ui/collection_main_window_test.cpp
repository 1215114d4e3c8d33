// The collection window as the main window opens it from 文件, and what a
// double-click there shows in the main window.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>

#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "collection/collection_folders.h"
#include "collection/ui/collection_window.h"
#include "collection/ui/main_window_collection.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"
#include "widgets/elided_label.h"

namespace {

using tallyscope::NodeIndex;
using tallyscope::testing::FixturePath;
using tallyscope::testing::Part;
using tallyscope::testing::ReadFile;
using tallyscope::testing::TempDir;
using tallyscope::testing::Q;
using tallyscope::testing::WriteFile;
using tallyscope::ui::FolderTreeModel;
using tallyscope::ui::MainWindow;
using tallyscope::ui::CollectionWindow;

// A main window with the collection window attached to it. Settings and cache live under the
// test's own temp folder, so a search sees only the two fixture catalogs copied here.
class CollectionMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XDG variables are set before anything else runs. The collection-folders file written
    // below then sits at XDG_CONFIG_HOME/tallyscope/collection-folders, which is the default place
    // for that file, so the window finds the discs folder in it.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_ / "config"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir_ / "cache"));
    // Two catalogs of the same disc, one written here and one on Windows.
    for (const char* name : {"work-posix", "work-windows"}) {
      // Each catalog is a pair: the tree file (.KT) and the list file (.kl). Both are copied side
      // by side into discs/.
      for (const char* ext : {".KT", ".kl"}) {
        WriteFile(dir_ / (std::string("discs/") + name + ext),
                  ReadFile(FixturePath(std::string("catalogs/") + name + ext)));
      }
    }
    // The collection holds one folder, discs, so both catalogs are searched.
    tallyscope::SaveCollectionFolders(dir_ / "config/tallyscope/collection-folders", {dir_ / "discs"});
    form_ = std::make_unique<MainWindow>();
    // Errors are collected rather than shown, and the test checks at its end that none came.
    form_->SetErrorReporter([this](const QString& message) { errors_.push_back(message); });
    // The open-dialog runner reports the dialog as declined without running it, so no modal file
    // dialog can block the test.
    form_->SetOpenDialogRunner([](QFileDialog&) { return false; });
    // The returned window is kept in collection_, so it lives exactly as long as the fixture.
    collection_ = tallyscope::ui::AttachCollectionWindow(*form_);
    form_->show();
  }
  void TearDown() override {
    // The collection window goes first, while the main window it was attached to still exists. The
    // variables are then unset, so later tests in the process don't inherit them.
    collection_.reset();
    form_.reset();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
  }

  // Checks the 文件 menu action's text and shortcut, triggers it, then finds the opened window by
  // name. If the action is missing, the EXPECT records the failure and nullptr comes back for the
  // caller's ASSERT to stop on.
  CollectionWindow* OpenCollectionWindow() {
    auto* action = Part<QAction>(*form_, "collectionAction");
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    EXPECT_EQ(action->text(), QStringLiteral("在所有目录中查找 ......        "));
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    action->trigger();
    return Part<CollectionWindow>(*form_, "collectionWindow");
  }

  // The plain click selects the row first. The following press at the same point is then taken as
  // its double-click.
  void DoubleClickRow(CollectionWindow& window, int row) {
    auto* view = Part<QTreeView>(window, "resultView");
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  }

  // The node index of the folder tree's current item; it is compared with the node number of the
  // hit's folder.
  NodeIndex SelectedNode() const {
    return FolderTreeModel::NodeOf(Part<QTreeView>(*form_, "folderTree")->currentIndex());
  }
  QString ShownCatalog() const {
    return Part<tallyscope::ui::ElidedLabel>(*form_, "catalogPanel")->text();
  }
  // Empty when the current row of the entry view is not selected, so a row that is merely current
  // does not count. The name comes from column 0.
  QString SelectedEntry() const {
    auto* views = Part<QStackedWidget>(*form_, "entryViews");
    auto* view = qobject_cast<QAbstractItemView*>(views->currentWidget());
    const QModelIndex current = view->currentIndex();
    if (!view->selectionModel()->isRowSelected(current.row(), current.parent())) return {};
    return current.siblingAtColumn(0).data().toString();
  }

  TempDir dir_;
  std::unique_ptr<MainWindow> form_;
  std::unique_ptr<CollectionWindow> collection_;
  QStringList errors_;
};

// Both catalogs describe the same disc, so each search finds one hit per catalog.
TEST_F(CollectionMainWindowTest, DoubleClickOpensTheCatalogFolderAndEntryOfTheHit) {
  CollectionWindow* window = OpenCollectionWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());

  // One spy serves both searches. Each wait returns on the next searchFinished after the call.
  QSignalSpy finished(window, &CollectionWindow::searchFinished);
  Part<QLineEdit>(*window, "patternEdit")->setText(QStringLiteral("b.jpg"));
  window->StartSearch();
  ASSERT_TRUE(finished.wait(60000));
  // work-posix.KT, then work-windows.KT: b.jpg in 2004 in each.
  auto* results = Part<QTreeView>(*window, "resultView")->model();
  // Catalogs are delivered in catalog order, so row 0 is work-posix.KT's hit and row 1 is
  // work-windows.KT's.
  ASSERT_EQ(results->rowCount(), 2);

  // Row 1 is the Windows catalog's hit, so the main window must switch to that catalog.
  DoubleClickRow(*window, 1);
  EXPECT_EQ(ShownCatalog(), Q(dir_ / "discs/work-windows.KT"));
  EXPECT_EQ(SelectedNode(), 2);  // Work\Albums\2004
  EXPECT_EQ(SelectedEntry(), QStringLiteral("b.jpg"));

  // A folder matched by its own name: its parent listed, the folder selected
  // among the entries; the other catalog is opened for it.
  Part<QLineEdit>(*window, "patternEdit")->setText(QStringLiteral("albums"));
  window->StartSearch();
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_EQ(results->rowCount(), 2);
  // Row 0 comes from the posix catalog, so the main window switches back to the other catalog.
  DoubleClickRow(*window, 0);
  EXPECT_EQ(ShownCatalog(), Q(dir_ / "discs/work-posix.KT"));
  EXPECT_EQ(SelectedNode(), 0);
  EXPECT_EQ(SelectedEntry(), QStringLiteral("Albums"));
  // Covers the whole test: neither double-click may report an error. The message joins them all,
  // one per line.
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
