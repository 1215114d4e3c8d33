// What the program remembers between runs, seen through a second start of
// the main window: its size, the view style, the recent catalogs (greyed
// when gone, removed with a message when chosen) and the open dialog's
// folder. All under $XDG_CONFIG_HOME/tallyscope/.
#include "widgets/remembered_state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "browser/ui/main_window.h"
#include "widgets/elided_label.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

namespace {

using tallyscope::testing::FixturePath;
using tallyscope::testing::Part;
using tallyscope::testing::Q;
using tallyscope::testing::ReadFile;
using tallyscope::testing::TempDir;
using tallyscope::testing::WriteFile;
using tallyscope::ui::MainWindow;
using tallyscope::ui::RememberedState;

class RememberedStateTest : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_ / "config")); }
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

  std::unique_ptr<MainWindow> Start() {
    auto form = std::make_unique<MainWindow>();
    form->SetErrorReporter([this](const QString& message) { errors_ << message; });
    form->SetOpenDialogRunner([](QFileDialog&) { return false; });
    form->SetRememberedState(std::make_shared<RememberedState>());
    return form;
  }

  QList<QAction*> RecentItems(MainWindow& form) {
    auto* menu = Part<QMenu>(form, "recentMenu");
    emit menu->aboutToShow();
    return menu->actions();
  }

  TempDir dir_;
  QStringList errors_;
};

TEST_F(RememberedStateTest, ASecondStartRestoresSizeViewStyleAndRecentCatalogs) {
  for (const char* ext : {".KT", ".kl"}) {
    WriteFile(dir_ / (std::string("discs/work") + ext),
              ReadFile(FixturePath(std::string("catalogs/work-posix") + ext)));
  }
  const QString work = Q(dir_ / "discs/work.KT");
  {
    auto first = Start();
    first->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
    first->resize(820, 610);
    Part<QAction>(*first, "largeIconsAction")->trigger();
    first->OpenCatalog(work);
    first->close();
  }
  EXPECT_TRUE(QFileInfo(Q(dir_ / "config/tallyscope/tallyscope.conf")).isFile());

  auto second = Start();
  second->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
  EXPECT_EQ(second->size(), QSize(820, 610));
  EXPECT_TRUE(Part<QAction>(*second, "largeIconsAction")->isChecked());
  EXPECT_EQ(Part<QStackedWidget>(*second, "entryViews")->currentWidget(),
            Part<QListView>(*second, "entryIconView"));
  EXPECT_EQ(Part<QListView>(*second, "entryIconView")->viewMode(), QListView::IconMode);

  QList<QAction*> recent = RecentItems(*second);
  ASSERT_EQ(recent.size(), 1);
  EXPECT_TRUE(recent[0]->text().endsWith(work)) << recent[0]->text().toStdString();
  EXPECT_TRUE(recent[0]->isEnabled());
  recent[0]->trigger();
  EXPECT_EQ(Part<tallyscope::ui::ElidedLabel>(*second, "catalogPanel")->text(), work);

  // A catalog that is gone: greyed, and when chosen anyway, a message and
  // out of the list.
  std::filesystem::remove(dir_ / "discs/work.KT");
  recent = RecentItems(*second);
  ASSERT_EQ(recent.size(), 1);
  EXPECT_FALSE(recent[0]->isEnabled());
  // Gone between opening the menu and the click.
  recent[0]->setEnabled(true);
  recent[0]->trigger();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(work)) << errors_[0].toStdString();
  EXPECT_FALSE(RecentItems(*second).value(0)->isEnabled());  // the "none" line
  EXPECT_TRUE(RememberedState().RecentCatalogs().isEmpty());
}

TEST_F(RememberedStateTest, TheOpenDialogStartsInTheFolderLastUsedElseAtHome) {
  WriteFile(dir_ / "discs/a.KT", "");
  auto form = Start();
  QString started;
  form->SetOpenDialogRunner([&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
    dialog.selectFile(Q(dir_ / "discs/a.KT"));
    return true;
  });
  Part<QAction>(*form, "openAction")->trigger();
  EXPECT_EQ(started, QDir::homePath());

  auto again = Start();
  again->SetOpenDialogRunner([&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
    return false;
  });
  Part<QAction>(*again, "openAction")->trigger();
  EXPECT_EQ(started, Q(dir_ / "discs"));
}

TEST_F(RememberedStateTest, RecentCatalogsKeepTheNewestTenWithoutRepeats) {
  RememberedState state;
  for (int k = 0; k < 12; ++k) state.AddRecentCatalog(Q(dir_ / ("c" + std::to_string(k) + ".KT")));
  state.AddRecentCatalog(Q(dir_ / "c5.KT"));
  const QStringList recent = state.RecentCatalogs();
  ASSERT_EQ(recent.size(), 10);
  EXPECT_EQ(recent[0], Q(dir_ / "c5.KT"));
  EXPECT_EQ(recent[1], Q(dir_ / "c11.KT"));
  EXPECT_EQ(recent.count(Q(dir_ / "c5.KT")), 1);
  EXPECT_FALSE(recent.contains(Q(dir_ / "c0.KT")));
}

}  // namespace
