// The compare window as the main window's 文件 menu reaches it.
#include "compare/ui/main_window_compare.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "browser/ui/main_window.h"
#include "compare/ui/compared_entry_model.h"
#include "compare_parts.h"
#include "support/temp_dir.h"
#include "widgets/elided_label.h"

namespace tallyscope {
namespace {

using testing::FixturePath;
using ui::MainWindow;
using ui::CompareWindow;
using testing::EntryModelOf;
using testing::FolderModelOf;
using testing::Part;

TEST(MainWindowCompareTest, FileMenuItemAsksForBothCatalogsAndFilesShowInTheMainWindow) {
  MainWindow mainWindow;
  std::vector<QString> errors;
  mainWindow.SetErrorReporter([&](const QString& message) { errors.push_back(message); });
  const auto compare = ui::AttachCompareWindow(mainWindow);
  compare->SetErrorReporter([&](const QString& message) { errors.push_back(message); });
  const QString older = QString::fromStdString(FixturePath("catalogs/work-windows.KT"));
  const QString newer = QString::fromStdString(FixturePath("catalogs/gbk-windows.KT"));
  QStringList offered;
  std::vector<QString> answers{older, newer};
  compare->SetDialogRunner([&](QFileDialog& dialog) {
    offered << dialog.directory().absolutePath();
    if (answers.empty()) return false;
    dialog.selectFile(answers.front());
    answers.erase(answers.begin());
    return true;
  });
  mainWindow.SetOpenDialogFileName(older);
  mainWindow.show();

  // In the 文件 menu after 新建KT文件, in the others' style, with a shortcut.
  auto* fileMenu = Part<QMenu>(mainWindow, "fileMenu");
  ASSERT_NE(fileMenu, nullptr);
  QStringList names;
  for (QAction* action : fileMenu->actions()) names << action->objectName();
  EXPECT_EQ(names.indexOf("compareAction"), names.indexOf("createAction") + 1)
      << names.join(' ').toStdString();
  auto* item = Part<QAction>(mainWindow, "compareAction");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("比较KT文件 ......        "));
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));

  QSignalSpy finished(compare.get(), &CompareWindow::comparisonFinished);
  item->trigger();
  EXPECT_TRUE(compare->isVisible());
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_TRUE(errors.empty());
  // Over the main window, and on its screen: no edge beyond the screen's
  // unless the window is larger than the screen.
  const QRect area = compare->screen()->availableGeometry();
  const QRect frame = compare->frameGeometry();
  EXPECT_GE(frame.left(), area.left());
  EXPECT_GE(frame.top(), area.top());
  if (frame.height() <= area.height()) {
    EXPECT_LE(frame.bottom(), area.bottom());
  }
  if (frame.width() <= area.width()) {
    EXPECT_LE(frame.right(), area.right());
  }
  // Every column but the names as wide as its content.
  for (const char* view : {"folderView", "entryView"}) {
    auto* tree = Part<QTreeView>(*compare, view);
    for (int column = 1; column < tree->model()->columnCount(); ++column) {
      EXPECT_GE(tree->columnWidth(column), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column)) << view << column;
    }
  }
  // The dialogs start in the folder of the catalog the main window opened
  // last, then of the older catalog.
  const QString fixtures = QFileInfo(older).absolutePath();
  EXPECT_EQ(offered, (QStringList{fixtures, fixtures}));

  // A removed file of the older catalog, chosen in the compare window, shows
  // in the main window with that catalog open.
  compare->SelectFolder(0);
  const ui::ComparedEntryModel& entries = *EntryModelOf(*compare);
  int notes = -1;
  for (int row = 0; row < entries.rowCount(); ++row) {
    if (entries.Entry(row).name == "notes.txt") notes = row;
  }
  ASSERT_GE(notes, 0);
  emit Part<QTreeView>(*compare, "entryView")->activated(entries.index(notes, 0));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Part<ui::ElidedLabel>(mainWindow, "catalogPanel")->text(), older);

  // The shortcut asks again (the dialog is cancelled this time).
  mainWindow.activateWindow();
  QApplication::setActiveWindow(&mainWindow);
  const qsizetype asked = offered.size();
  QTest::keyClick(&mainWindow, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(offered.size(), asked + 1);
}

}  // namespace
}  // namespace tallyscope
