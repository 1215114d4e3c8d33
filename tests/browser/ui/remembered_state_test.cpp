// What the program remembers between runs, seen through a second start of
// the main window: its size, the view style, the recent catalogs (greyed
// when gone, removed with a message when chosen) and the open dialog's
// folder. All under $XDG_CONFIG_HOME/tallyscope/.
#include "widgets/remembered_state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <filesystem>
#include <memory>

#include "browser/ui/main_window.h"
#include "collection/ui/main_window_collection.h"
#include "find/ui/main_window_find.h"
#include "find/ui/result_save_dialog.h"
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

// Each test gets its own config folder through XDG_CONFIG_HOME, so the settings one start writes
// are read by the next start in the same test and by no other test. TearDown detaches any
// program-wide RememberedState before it unsets the variable, so a state a test attached does not
// outlive that test.
class RememberedStateTest : public ::testing::Test {
 protected:
  // This runs before any RememberedState is made, so every state in the test reads and writes
  // under this test's temporary folder.
  void SetUp() override { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_ / "config")); }
  void TearDown() override {
    RememberedState::AttachToProgram(nullptr);
    qunsetenv("XDG_CONFIG_HOME");
  }

  // Stands for one start of the program. Errors go into errors_ instead of being shown. The open
  // dialog is answered as cancelled without appearing. The window gets a new RememberedState,
  // which sees whatever earlier starts in this test saved.
  std::unique_ptr<MainWindow> Start() {
    auto form = std::make_unique<MainWindow>();
    form->SetErrorReporter([this](const QString& message) { errors_ << message; });
    form->SetOpenDialogRunner([](QFileDialog&) { return false; });
    form->SetRememberedState(std::make_shared<RememberedState>());
    return form;
  }

  // aboutToShow is emitted first, as when the user opens the menu. The greyed check after the
  // catalog is removed relies on the items being rebuilt at that moment.
  QList<QAction*> RecentItems(MainWindow& form) {
    auto* menu = Part<QMenu>(form, "recentMenu");
    emit menu->aboutToShow();
    return menu->actions();
  }

  TempDir dir_;
  QStringList errors_;
};

TEST_F(RememberedStateTest, ASecondStartRestoresSizeViewStyleAndRecentCatalogs) {
  // A catalog is a pair of files, the .KT tree and the .kl list, so both are copied from the
  // fixture.
  for (const char* ext : {".KT", ".kl"}) {
    WriteFile(dir_ / (std::string("discs/work") + ext),
              ReadFile(FixturePath(std::string("catalogs/work-posix") + ext)));
  }
  const QString work = Q(dir_ / "discs/work.KT");
  {
    auto first = Start();
    first->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
    // This size, the large-icons style and the opened catalog are the three things the second
    // start must bring back.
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

  // The catalog was opened once, so exactly one recent item is expected.
  QList<QAction*> recent = RecentItems(*second);
  ASSERT_EQ(recent.size(), 1);
  // endsWith rather than equality: the item's text may hold more than the path.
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
  // The file is gone when the item is chosen. The error reporter must get one message that names
  // the path, and the entry must leave the list.
  recent[0]->trigger();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(work)) << errors_[0].toStdString();
  // With no catalogs left, the menu's only item is a disabled placeholder line.
  EXPECT_FALSE(RecentItems(*second).value(0)->isEnabled());  // the "none" line
  // A fresh RememberedState reads the config file, so this checks that the removal was saved and
  // not only dropped from the menu.
  EXPECT_TRUE(RememberedState().RecentCatalogs().isEmpty());
}

// With nothing remembered, the first dialog starts at home. Choosing discs/a.KT remembers its
// folder, so the next start's dialog opens in discs.
TEST_F(RememberedStateTest, TheOpenDialogStartsInTheFolderLastUsedElseAtHome) {
  WriteFile(dir_ / "discs/a.KT", "");
  auto form = Start();
  QString started;
  // Replaces the cancelling runner set by Start, so that this dialog picks a file and accepts.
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

// The find and collection windows open where they were left, not centred
// again, once the program has remembered them.
TEST_F(RememberedStateTest, ASecondStartOpensTheFindAndCollectionWindowsWhereTheyWereLeft) {
  // Keeps the main window and both attached windows alive together. Members are destroyed in
  // reverse order: collection, then find, then main.
  struct Program {
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<QWidget> find, collection;
  };
  // Each call is one program start. The find and collection windows are attached to the main
  // window, and their geometry is kept under the keys findWindow and collectionWindow.
  const auto start = [this] {
    Program program{Start(), nullptr, nullptr};
    auto find = tallyscope::ui::AttachFindWindow(*program.main, QString());
    find->SetErrorReporter([this](const QString& message) { errors_ << message; });
    program.find = std::move(find);
    program.collection = tallyscope::ui::AttachCollectionWindow(*program.main);
    RememberedState state;
    state.KeepGeometry(*program.find, QStringLiteral("findWindow"));
    state.KeepGeometry(*program.collection, QStringLiteral("collectionWindow"));
    program.main->show();
    return program;
  };
  // Target places chosen to differ from where the first start puts each window. The ASSERT_NEs
  // after the block check that they do.
  QRect findPlace(40, 30, 620, 380), collectionPlace(120, 90, 780, 500);
  QRect centredFind, placedCollection;
  {
    Program first = start();
    Part<QAction>(*first.main, "findAction")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.find.get()));
    centredFind = first.find->geometry();
    first.find->setGeometry(findPlace);
    findPlace = first.find->geometry();  // within the window's least size
    Part<QAction>(*first.main, "collectionAction")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.collection.get()));
    placedCollection = first.collection->geometry();
    first.collection->setGeometry(collectionPlace);
    collectionPlace = first.collection->geometry();
    // Each window is closed, as a user would close it, before the main window.
    first.find->close();
    first.collection->close();
    first.main->close();
  }
  // If the set place matched the first-start place, finding it again in the second start would
  // prove nothing.
  ASSERT_NE(centredFind, findPlace);
  ASSERT_NE(placedCollection, collectionPlace);

  Program second = start();
  Part<QAction>(*second.main, "findAction")->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.find.get()));
  EXPECT_EQ(second.find->geometry(), findPlace);
  Part<QAction>(*second.main, "collectionAction")->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.collection.get()));
  EXPECT_EQ(second.collection->geometry(), collectionPlace);
  second.find->close();
  second.collection->close();
  // No step, including the find window's, may report an error.
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Answers the next file dialog that runs modally, as a user would.
void AnswerNextDialog(std::function<void(QFileDialog&)> answer) {
  // The dialog runs modally and blocks the caller, so a timer polls every 10 ms from inside the
  // dialog's own event loop. The timer is stopped and scheduled for deletion before the answer is
  // given, so the answer runs only once.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      answer(*dialog);
    }
  });
  timer->start();
}

// Every dialog of the program starts at home, then where the last choice in
// it was made, across starts: here the collection's folder picker (run as
// the user sees it) and the find window's save dialog.
TEST_F(RememberedStateTest, DialogsStartAtHomeThenInTheFolderOfTheLastChoice) {
  // Made program-wide so that the collection's folder picker and the find window's save dialog
  // share one state. It is detached at the end of the test and again in TearDown.
  RememberedState::AttachToProgram(std::make_shared<RememberedState>());
  std::filesystem::create_directories(dir_ / "discs/usb");
  std::filesystem::create_directories(dir_ / "saves");
  QStringList started;
  // Each call is a new start with a collection window. choose=true picks discs/usb; choose=false
  // rejects the dialog.
  const auto pickFolder = [&](bool choose) {
    auto form = Start();
    auto collection = tallyscope::ui::AttachCollectionWindow(*form);
    AnswerNextDialog([&](QFileDialog& dialog) {
      started << dialog.directory().absolutePath();
      if (!choose) return dialog.reject();
      dialog.setDirectory(Q(dir_ / "discs/usb"));
      static_cast<QDialog&>(dialog).accept();  // as the 选择 button does
    });
    Part<QPushButton>(*collection, "addFolderButton")->click();
    return collection->Folders();
  };
  // Choosing discs/usb adds that folder. The next picker starts in discs, the parent of the chosen
  // folder, not in usb itself.
  EXPECT_EQ(pickFolder(true).value(0), Q(dir_ / "discs/usb"));
  pickFolder(false);
  EXPECT_EQ(started, (QStringList{QDir::homePath(), Q(dir_ / "discs")}));

  started.clear();
  // save=true answers with saves/found.txt; save=false cancels. The second start's dialog must
  // open in saves.
  for (bool save : {true, false}) {
    auto form = Start();
    auto find = tallyscope::ui::AttachFindWindow(*form, QString());
    find->SetErrorReporter([this](const QString& message) { errors_ << message; });
    find->SetSaveDialogRunner([&](QFileDialog& dialog) -> std::optional<tallyscope::ui::ResultSaveChoice> {
      started << dialog.directory().absolutePath();
      if (!save) return std::nullopt;
      return tallyscope::ui::ResultSaveChoice{Q(dir_ / "saves/found.txt"), 0};
    });
    Part<QToolButton>(*find, "saveButton")->click();
    // Waits up to 60 s for the save button to be enabled again, meaning the save has ended, before
    // the window is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Part<QToolButton>(*find, "saveButton")->isEnabled(); }, 60000));
  }
  EXPECT_EQ(started, (QStringList{QDir::homePath(), Q(dir_ / "saves")}));
  RememberedState::AttachToProgram(nullptr);
}

// Traced: after c0 to c11 the list runs c11 down to c2, ten items with c0 and c1 dropped. Adding
// c5 again moves it to the front, giving c5, c11, c10 … c6, c4, c3, c2, still ten items with no
// repeat.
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
