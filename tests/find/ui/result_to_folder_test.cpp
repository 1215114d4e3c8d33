// From a line of the find window's results to its folder in the main window:
// the pane's context-menu item and Ctrl+Enter, in UTF-8 and GBK catalogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "find/ui/find_job.h"
#include "find/ui/find_window.h"
#include "find/ui/main_window_find.h"
#include "find/ui/result_pane.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"
#include "widgets/elided_label.h"

namespace {

using tallyscope::NodeIndex;
using tallyscope::testing::FixturePath;
using tallyscope::testing::ReadFile;
using tallyscope::testing::TempDir;
using tallyscope::testing::Q;
using tallyscope::testing::Part;
using tallyscope::testing::WriteFile;
using tallyscope::ui::FolderTreeModel;
using tallyscope::ui::MainWindow;
using tallyscope::ui::FindJob;
using tallyscope::ui::FindWindow;
using tallyscope::ui::ResultPane;

// This is the limit for each qWaitFor in the fixture. Loads and searches run as jobs (see
// SetWorkerHook), so the test polls the event loop until the job ends.
constexpr int kTimeoutMs = 60000;

// The two windows wired as the program wires them.
class ResultToFolderTest : public ::testing::Test {
 protected:
  // AttachFindWindow wires the find window to main_. main_ is declared before find_, so it is
  // already built when it is passed here.
  ResultToFolderTest()
      : find_(tallyscope::ui::AttachFindWindow(main_, QString())) {
    // Every error from either window is collected in errors_ rather than shown in a dialog. Each
    // test ends by expecting errors_ to be empty.
    main_.SetErrorReporter([this](const QString& message) { errors_ << message; });
    // The runner returns false without executing the dialog, so no modal file dialog waits for
    // input during a test.
    main_.SetOpenDialogRunner([](QFileDialog&) { return false; });
    find_->SetErrorReporter([this](const QString& message) { errors_ << message; });
    main_.show();
  }
  // The find window is closed and the main window hidden before the members are destroyed in
  // reverse order, so find_ goes before main_.
  ~ResultToFolderTest() override {
    find_->close();
    main_.hide();
  }

  // Copies the .KT file and its .kl companion from the fixtures into the temp dir. It returns the
  // .KT path, which the tests open or search.
  std::string CopyCatalog(const std::string& name) {
    for (const char* ext : {".KT", ".kl"}) {
      WriteFile(dir_ / (name + ext), ReadFile(FixturePath("catalogs/" + name + ext)));
    }
    return dir_ / (name + ".KT");
  }

  // The find window over the catalog, after a whole-file search.
  void Search(const std::string& treeFile, const QString& pattern) {
    // The file name is set before show() because showing the find window is when it takes its
    // catalog.
    main_.SetOpenDialogFileName(Q(treeFile));
    find_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(find_.get()));
    // This waits for the job started by show() to finish before the pattern is typed. Otherwise
    // the start button is still disabled and click() does nothing.
    WaitUntilIdle();
    Part<QLineEdit>(*find_, "patternEdit")->setText(pattern);
    Part<QCheckBox>(*find_, "wholeFileBox")->setChecked(true);
    Part<QToolButton>(*find_, "startButton")->click();
    WaitUntilIdle();
  }
  // The start button is enabled only when no job is running, so its enabled state serves as the
  // idle signal.
  void WaitUntilIdle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return Part<QToolButton>(*find_, "startButton")->isEnabled(); },
                                kTimeoutMs));
  }

  ResultPane* Pane() { return Part<ResultPane>(*find_, "resultPane"); }

  // The context menu over a line of the pane, and its item of that name
  // (转到文件夹 unless named).
  QAction* MenuItemOverLine(int line, const char* name = "goToFolderAction") {
    // Scans down the viewport, one pixel at a time at x=3, until lineAt reports the wanted line.
    // It returns nullptr if the line is not visible.
    QPoint pos(3, 0);
    while (pos.y() < Pane()->viewport()->height() && Pane()->lineAt(pos) != line) pos.ry() += 1;
    if (Pane()->lineAt(pos) != line) return nullptr;
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, Pane()->viewport()->mapToGlobal(pos));
    // The event is sent synchronously and the menu becomes the active popup. Each caller closes
    // that popup afterwards, before opening the next one.
    QApplication::sendEvent(Pane()->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return nullptr;
    return Part<QAction>(*menu, name);
  }

  // Moves the caret to the line with Ctrl+Home and then Down presses, not by clicking. The assert
  // catches a line that the keys could not reach.
  void PutCaretOn(int line) {
    Pane()->setFocus();
    QTest::keyClick(Pane(), Qt::Key_Home, Qt::ControlModifier);
    for (int k = 0; k < line; ++k) QTest::keyClick(Pane(), Qt::Key_Down);
    ASSERT_EQ(Pane()->caretPosition().y(), line);
  }

  // Maps the folder tree's current index back to the catalog's node number, which is what the
  // tests compare against.
  NodeIndex SelectedFolder() {
    return FolderTreeModel::NodeOf(Part<QTreeView>(main_, "folderTree")->currentIndex());
  }
  // Reads the display text of each selected row in the details view, which is the entry's name.
  QStringList SelectedEntries() {
    QStringList names;
    for (const QModelIndex& row :
         Part<QTreeView>(main_, "entryDetailsView")->selectionModel()->selectedRows()) {
      names << row.data().toString();
    }
    return names;
  }

  TempDir dir_;
  MainWindow main_;
  std::unique_ptr<FindWindow> find_;
  QStringList errors_;
};

TEST_F(ResultToFolderTest, TheMenuItemShowsTheLinesFolderAndSelectsItsFile) {
  const std::string work = CopyCatalog("work-windows");
  Search(work, QStringLiteral("jpg"));
  // folder:D:\Work\Albums / a.jpg / folder:D:\Work\Albums\2004 / b.jpg
  ASSERT_GE(Pane()->lineCount(), 4) << Pane()->toPlainText().toStdString();

  QAction* item = MenuItemOverLine(3);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("转到文件夹(&G)"));
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_EQ(SelectedFolder(), 2);
  EXPECT_EQ(SelectedEntries(), QStringList{QStringLiteral("b.jpg")});
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();

  // A header line shows its folder with no entry selected.
  item = MenuItemOverLine(0);
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(SelectedFolder(), 1);
  EXPECT_TRUE(SelectedEntries().isEmpty());
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// The folder 嘰 ends in the byte 0x5C. A path split that runs over the bytes would cut the folder
// there and land in the wrong folder.
TEST_F(ResultToFolderTest, CtrlEnterShowsTheFolderOfAGbkCatalogsLine) {
  // D:\资料 > 嘰 (trail byte '\') > 子; 表格 嘰.txt lies in 嘰, 图.jpg in 子.
  const std::string gbk = CopyCatalog("gbk-windows");
  Search(gbk, QStringLiteral("图"));
  ASSERT_EQ(Pane()->lineText(1).trimmed(),
            QStringLiteral("图.jpg        2MB"));
  PutCaretOn(1);
  QTest::keyClick(Pane(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(SelectedFolder(), 2);
  EXPECT_EQ(SelectedEntries(), QStringList{QStringLiteral("图.jpg")});
  // The key does not reach the pane as a line break.
  EXPECT_EQ(Pane()->lineText(1).trimmed(),
            QStringLiteral("图.jpg        2MB"));

  // This is a second search with the same catalog and the window still open, so the pane is
  // refilled without a reload.
  Search(gbk, QStringLiteral("表格"));
  QAction* item = MenuItemOverLine(1);
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(SelectedFolder(), 1);
  EXPECT_EQ(SelectedEntries(), QStringList{QStringLiteral("表格 嘰.txt")});
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Opening a catalog in the main window while the find window is shown must retarget the find
// window: its title, its search file, and a pane cleared of the old results.
TEST_F(ResultToFolderTest, TheFindWindowNamesAndFollowsTheCatalogOnShow) {
  const std::string work = CopyCatalog("work-windows");
  const std::string gbk = CopyCatalog("gbk-windows");
  main_.OpenCatalog(Q(work));
  EXPECT_TRUE(main_.windowTitle().startsWith(QStringLiteral("work-windows.KT - ")))
      << main_.windowTitle().toStdString();
  Search(work, QStringLiteral("notes"));
  EXPECT_EQ(find_->windowTitle(), QStringLiteral("查找文件 - work-windows.KT"));
  ASSERT_TRUE(Pane()->toPlainText().contains(QStringLiteral("notes")));

  // Another catalog opened in the main window while the find window is open:
  // the old results go, the pane shows the new catalog's list file.
  main_.OpenCatalog(Q(gbk));
  EXPECT_TRUE(main_.windowTitle().startsWith(QStringLiteral("gbk-windows.KT - ")));
  WaitUntilIdle();
  EXPECT_EQ(find_->windowTitle(), QStringLiteral("查找文件 - gbk-windows.KT"));
  EXPECT_EQ(find_->SearchTreeFile(), Q(gbk));
  EXPECT_FALSE(Pane()->toPlainText().contains(QStringLiteral("notes")));
  ASSERT_EQ(Pane()->lineText(1).trimmed(), QStringLiteral("笔记.txt        2KB"));

  // 转到文件夹 goes to the catalog the line came from.
  Part<QTreeView>(main_, "folderTree")
      ->setCurrentIndex(qobject_cast<FolderTreeModel*>(Part<QTreeView>(main_, "folderTree")->model())
                            ->IndexOf(2));
  // The folder tree was first moved to node 2, so node 0 afterwards proves the keypad Enter acted.
  // The catalog panel must also show the gbk catalog again.
  PutCaretOn(1);
  QTest::keyClick(Pane(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(Part<tallyscope::ui::ElidedLabel>(main_, "catalogPanel")->text(), Q(gbk));
  EXPECT_EQ(SelectedFolder(), 0);
  EXPECT_EQ(SelectedEntries(), QStringList{QStringLiteral("笔记.txt")});
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(ResultToFolderTest, ARunningSearchStopsWhenTheMainWindowOpensAnotherCatalog) {
  const std::string work = CopyCatalog("work-windows");
  const std::string gbk = CopyCatalog("gbk-windows");
  main_.OpenCatalog(Q(work));
  std::atomic<bool> held{false};
  std::atomic<bool> stopped{false};
  // The hook passes the load job straight through and holds only the search job. It spins until
  // the stop flag is set, for at most 30 s, which is under kTimeoutMs. held marks that the search
  // has started, and stopped records whether it ended by stop rather than by the deadline.
  find_->SetWorkerHook([&](FindJob::Kind kind, const std::atomic<bool>& stop) {
    if (kind != FindJob::Kind::Search) return;
    held = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopped = stop.load();
  });
  find_->show();
  WaitUntilIdle();
  Part<QLineEdit>(*find_, "patternEdit")->setText(QStringLiteral("notes"));
  Part<QCheckBox>(*find_, "wholeFileBox")->setChecked(true);
  Part<QToolButton>(*find_, "startButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, kTimeoutMs));

  // Opening the other catalog must raise the stop flag of the held search. The window then ends
  // idle on the new catalog's list, with no error reported.
  main_.OpenCatalog(Q(gbk));
  ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, kTimeoutMs));
  WaitUntilIdle();
  EXPECT_EQ(find_->windowTitle(), QStringLiteral("查找文件 - gbk-windows.KT"));
  EXPECT_EQ(Pane()->lineText(1).trimmed(), QStringLiteral("笔记.txt        2KB"));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// 复制完整路径 in the pane's menu and Ctrl+Shift+C on the caret's line: the
// catalog's own separator, and in GBK a folder ending in the byte 0x5C.
TEST_F(ResultToFolderTest, ALinesFullPathIsCopiedByMenuAndKey) {
  const std::string work = CopyCatalog("work-windows");
  Search(work, QStringLiteral("jpg"));
  ASSERT_GE(Pane()->lineCount(), 4) << Pane()->toPlainText().toStdString();
  // The clipboard is set first, so an action that copies nothing leaves "before" and fails the
  // check.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QAction* item = MenuItemOverLine(3, "copyPathAction");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("复制完整路径"));
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  item->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\Work\\Albums\\2004\\b.jpg"));
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  // A header line: the folder itself.
  item = MenuItemOverLine(0, "copyPathAction");
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\Work\\Albums"));
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();

  const std::string gbk = CopyCatalog("gbk-windows");
  // The find window is closed so that the next show() takes the gbk catalog; a shown window keeps
  // its own.
  find_->close();  // the next showing takes the other catalog
  Search(gbk, QStringLiteral("表格"));
  ASSERT_EQ(Pane()->lineText(1).trimmed(), QStringLiteral("表格 嘰.txt        3KB"));
  // Qt delivers a shortcut through the active window, so the key is sent only after the find
  // window is active.
  find_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(find_.get()));
  PutCaretOn(1);
  const QString before = Pane()->toPlainText();
  QTest::keyClick(Pane(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\资料\\嘰\\表格 嘰.txt"));
  // The key does not reach the pane as text.
  EXPECT_EQ(Pane()->toPlainText(), before);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// The no-match line belongs to no folder. Ctrl+Return must leave the tree on the node set just
// before, and must report no error.
TEST_F(ResultToFolderTest, ALineWithoutAFolderGoesNowhere) {
  const std::string work = CopyCatalog("work-windows");
  main_.OpenCatalog(Q(work));
  Search(work, QStringLiteral("no such name"));
  ASSERT_EQ(Pane()->lineText(0), QStringLiteral("没有找到任何相关文件"));
  Part<QTreeView>(main_, "folderTree")
      ->setCurrentIndex(qobject_cast<FolderTreeModel*>(Part<QTreeView>(main_, "folderTree")->model())
                            ->IndexOf(2));
  PutCaretOn(0);
  QTest::keyClick(Pane(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(SelectedFolder(), 2);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

}  // namespace
