/*
 * Drives the catalog-building command attached to a main window through each way a user reaches
 * it: the toolbar button, the menu action, a dropped folder, closing the window, and cancelling
 * with the panel's button or Esc. The fixture hands the command an AnsweringDialogs that answers
 * from fields the tests set and records what it was asked. It also counts quitApplication calls,
 * buildFinished signals and reported errors, and every test waits on the finished counter before
 * it checks files or widgets. Tests that must see the window mid-scan replace runBuild with a
 * wrapper that stalls inside the progress callback after the second folder. While it stalls, the
 * test's event loop keeps running; setting release or AbortScan lets the build finish and save.
 */
#include "builder/ui/main_window_create.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/ui/entry_list_model.h"
#include "browser/ui/main_window.h"
#include "catalog/catalog_tree.h"
#include "catalog/tree_file.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"
#include "widgets/elided_label.h"

namespace tallyscope::ui {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Dialogs that answer from public fields and keep a record of what they were shown, so each test
// can script the answers and check the questions.
class AnsweringDialogs : public CreateCommandDialogs {
 public:
  // Answers with whatever folder holds at call time; the drop test clears it so only the dropped
  // folder can supply the source.
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override { return folder; }
  // Each proposed name is recorded, so tests can check that the save dialog was offered "Data" for
  // the source folder dir_/Data.
  std::optional<QString> ChooseTreeFile(QWidget*, const QString& proposed) override {
    proposals << proposed;
    return treeFile;
  }
  void ShowMessage(QWidget*, const QString&) override {}
  // Always answers yes, so a finished or stopped build goes on to open the new catalog; the count
  // and the last text and details let tests check how many questions were asked and their wording.
  bool AskYesNo(QWidget*, const QString&, const QString& shownText, const QString& shownDetails) override {
    ++questions;
    text = shownText;
    details = shownDetails;
    return true;
  }
  QString folder, treeFile, text, details;
  QStringList proposals;
  int questions = 0;
};

class MainWindowCreateTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before ownership of the dialogs moves into AttachCreateCommand, so
  // tests can still set answers and read the records afterwards.
  MainWindowCreateTest() {
    auto dialogs = std::make_unique<AnsweringDialogs>();
    dialogs_ = dialogs.get();
    // Errors are collected rather than shown, so each test can assert that none were reported.
    form_.SetErrorReporter([this](const QString& text) { errors_ << text; });
    command_ = AttachCreateCommand(form_, std::move(dialogs));
    // Closing the window only bumps a counter, so the test process keeps running and can check
    // when the quit would have happened.
    command_->quitApplication = [this] { ++quits_; };
    QObject::connect(command_.get(), &CreateCommand::buildFinished, [this] { ++finished_; });
    // Five folders d0 to d4, each holding one five-byte file; the held scans stop after two
    // folders, so the presence of d4 in the tree file tells a full scan from a partial one.
    for (int i = 0; i < 5; ++i) {
      WriteFile(dir_ / ("Data/d" + std::to_string(i) + "/file.txt"), "12345");
    }
    // The source is dir_/Data and the target is dir_/Data.KT; the list file Data.kl is written
    // beside the target.
    dialogs_->folder = QString::fromStdString(dir_ / "Data");
    dialogs_->treeFile = QString::fromStdString(dir_ / "Data.KT");
    form_.show();
  }
  ~MainWindowCreateTest() override {
    // A main window destroyed while shown reaches its models after its
    // members are gone; the program always closes it first.
    form_.hide();
    // Sets quit-on-last-window-closed back to Qt's default, so a change made during one test does
    // not carry into the next.
    QGuiApplication::setQuitOnLastWindowClosed(true);
  }

  // Looks up a named child widget or action of the window.
  template <typename T>
  T* Part(const char* name) {
    return testing::Part<T>(form_, name);
  }

  // Declared first, so the temporary folder is destroyed last, after the command and the window
  // that use it.
  TempDir dir_;
  MainWindow form_;
  AnsweringDialogs* dialogs_;
  std::unique_ptr<CreateCommand> command_;
  QStringList errors_;
  int quits_ = 0;
  int finished_ = 0;
};

// One click builds the catalog from the scripted folder into the scripted tree file, asks one
// question and, answered yes, opens the result, so both the open dialog's file name and the
// catalog panel show the tree file.
TEST_F(MainWindowCreateTest, TheButtonBuildsAndYesOpensTheNewCatalog) {
  Part<QToolButton>("createButton")->click();
  // The build finishes asynchronously; waiting on the buildFinished count, capped at 60 seconds,
  // is the only sync point.
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  EXPECT_EQ(dialogs_->proposals, QStringList{QStringLiteral("Data")});
  EXPECT_EQ(dialogs_->questions, 1);
  EXPECT_EQ(form_.OpenDialogFileName(), dialogs_->treeFile);
  EXPECT_EQ(Part<ElidedLabel>("catalogPanel")->text(), dialogs_->treeFile);
  EXPECT_FALSE(Part<ElidedLabel>("progressPanel")->isVisible());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A folder dropped on the window skips the folder dialog: the save dialog
// proposes its name, and the new catalog is built and opened.
TEST_F(MainWindowCreateTest, ADroppedFolderIsOfferedForANewCatalog) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dialogs_->folder)});
  dialogs_->folder.clear();  // the folder dialog would answer nothing
  const QPoint at = form_.rect().center();
  // The enter event must be accepted for the window to take a real drop; the test sends both
  // events straight to the window.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form_, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form_, &drop);
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  // The proposal is still "Data" because the save name comes from the dropped folder, not from the
  // folder dialog.
  EXPECT_EQ(dialogs_->proposals, QStringList{QStringLiteral("Data")});
  EXPECT_EQ(Part<ElidedLabel>("catalogPanel")->text(), dialogs_->treeFile);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Holds the scan after two folders to check the busy state: the wait cursor on the window and its
// two main views, the create action and button disabled, and the progress panel showing the source
// folder and the folder count. After release, everything returns to the idle state.
TEST_F(MainWindowCreateTest, WhileBuildingTheWindowIsBusyAndShowsTheProgress) {
  // Both flags are shared between the test and the build's progress callback, so they are atomics.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  command_->runBuild = [&](CatalogBuild& build, const std::string& folder, const std::string& tree,
                           const BuildOptions& options) {
    // The command's own reporter is kept and called first, so the progress panel is updated before
    // the callback stalls.
    auto report = build.onProgress;
    build.onProgress = [&, report](const ScanProgress& progress) {
      report(progress);
      // Stalls the build until the test releases it; checking AbortScan as well lets a close or
      // cancel still end the build while it is held.
      if (progress.folders == 2) {
        held = true;
        while (!release && !build.AbortScan) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    return build.Run(folder, tree, options);
  };
  Part<QAction>("createAction")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&held] { return held.load(); }, 60000));

  auto* progress = Part<ElidedLabel>("progressPanel");
  EXPECT_EQ(form_.cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(Part<QTreeView>("folderTree")->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(Part<QWidget>("entryViews")->cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_FALSE(Part<QAction>("createAction")->isEnabled());
  EXPECT_FALSE(Part<QToolButton>("createButton")->isEnabled());
  // The progress text may reach the label later than the callback runs, so it is waited for rather
  // than read once.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return progress->text().contains(QStringLiteral("已扫描 2 个文件夹")); }, 60000))
      << progress->text().toStdString();
  EXPECT_TRUE(progress->text().startsWith(dialogs_->folder));

  // Lets the held build run on over the remaining folders to a normal finish.
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(form_.cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(Part<QAction>("createAction")->isEnabled());
  EXPECT_TRUE(Part<QToolButton>("createButton")->isEnabled());
}

// With no build running, closing the window asks nothing and quits at once.
TEST_F(MainWindowCreateTest, ClosingWithoutABuildEndsTheProgramAtOnce) {
  form_.close();
  ASSERT_TRUE(QTest::qWaitFor([this] { return quits_ == 1; }, 60000));
}

// Closing during the held scan must not quit at once. The spin loop ends only on AbortScan, so the
// close has to stop the scan. The build then saves the partial tree and list files and only after
// that quits, without asking to open the result.
TEST_F(MainWindowCreateTest, ClosingDuringABuildEndsTheProgramOnlyAfterBothFilesAreSaved) {
  std::atomic<bool> held{false};
  command_->runBuild = [&held](CatalogBuild& build, const std::string& folder,
                               const std::string& tree, const BuildOptions& options) {
    auto report = build.onProgress;
    build.onProgress = [&held, &build, report](const ScanProgress& progress) {
      report(progress);
      if (progress.folders == 2) {
        held = true;
        while (!build.AbortScan) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    return build.Run(folder, tree, options);
  };
  Part<QAction>("createAction")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&held] { return held.load(); }, 60000));
  form_.close();
  QTest::qWait(50);
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(dialogs_->questions, 0);
  const std::string tree = ReadFile(dir_ / "Data.KT");
  // d0 is catalogued but d4 is not, so the tree file holds what was scanned before the stop.
  EXPECT_NE(tree.find("d0"), std::string::npos);
  EXPECT_EQ(tree.find("d4"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ / "Data.kl").find("file.txt"), std::string::npos);
}

// Holds the scan after its second folder until it is told to stop.
void HoldAfterTwoFolders(CreateCommand& command, std::atomic<bool>& held) {
  command.runBuild = [&held](CatalogBuild& build, const std::string& folder,
                             const std::string& tree, const BuildOptions& options) {
    auto report = build.onProgress;
    // The callback holds build by reference, which stays valid because it is called only inside
    // build.Run, within this lambda's call.
    build.onProgress = [&held, &build, report](const ScanProgress& progress) {
      report(progress);
      if (progress.folders == 2) {
        held = true;
        while (!build.AbortScan) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    return build.Run(folder, tree, options);
  };
}

// Runs twice, stopping the held scan once with the panel's button and once with Esc; each pass
// asks exactly one question, so both the question count and the finished count grow by one per
// pass.
TEST_F(MainWindowCreateTest, CancellingSavesAValidPartialCatalogAsksAndKeepsTheWindowOpen) {
  // The button on the progress panel, and Esc while the panel shows.
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Esc" : "取消");
    // A fresh target each time: replacing a catalog asks first.
    std::filesystem::remove(dir_ / "Data.KT");
    std::filesystem::remove(dir_ / "Data.kl");
    // Counts from the previous pass are the baseline for this pass.
    const int before = finished_;
    std::atomic<bool> held{false};
    HoldAfterTwoFolders(*command_, held);
    Part<QAction>("createAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&held] { return held.load(); }, 60000));

    auto* cancel = Part<QPushButton>("cancelScanButton");
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    // The button's geometry is relative to the panel, so adding the panel's position puts it in
    // the panel's parent coordinates; there it must lie within the panel.
    EXPECT_TRUE(Part<ElidedLabel>("progressPanel")->geometry().contains(
        cancel->geometry().translated(Part<ElidedLabel>("progressPanel")->pos())));
    if (byKey) {
      // Makes the window active and waits for it, so the Esc press arrives as it would from a user
      // at a focused window.
      form_.activateWindow();
      QApplication::setActiveWindow(&form_);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
      QTest::keyClick(&form_, Qt::Key_Escape);
    } else {
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished_ == before + 1; }, 60000));

    EXPECT_EQ(quits_, 0);
    EXPECT_TRUE(form_.isVisible());
    EXPECT_FALSE(Part<ElidedLabel>("progressPanel")->isVisible());
    EXPECT_TRUE(Part<QAction>("createAction")->isEnabled());
    EXPECT_EQ(dialogs_->questions, before + 1);
    EXPECT_TRUE(dialogs_->details.startsWith(ScanStoppedText())) << dialogs_->details.toStdString();
    // The list file name is the tree file name with its last three characters swapped for ".kl";
    // for example /tmp/x/Data.KT gives /tmp/x/Data.kl.
    EXPECT_EQ(dialogs_->text, PartialQuestionText(dialogs_->treeFile,
                                                  dialogs_->treeFile.chopped(3) + QStringLiteral(".kl")));

    // Both files are there and load; the scan stopped before the last folder.
    CatalogTree tree;
    // The stopped build still wrote a tree file that loads.
    ASSERT_NO_THROW(LoadTreeFile(dialogs_->treeFile.toStdString(), tree));
    const std::string treeText = ReadFile(dir_ / "Data.KT");
    EXPECT_NE(treeText.find("d0"), std::string::npos);
    EXPECT_EQ(treeText.find("d4"), std::string::npos);
    EXPECT_NE(ReadFile(dir_ / "Data.kl").find("file.txt"), std::string::npos);
    // Yes opened it: the catalogued folder is listed.
    EXPECT_EQ(Part<ElidedLabel>("catalogPanel")->text(), dialogs_->treeFile);
    // Answering yes opened the partial catalog, so the details view lists at least one entry.
    auto* rows = qobject_cast<EntryListModel*>(Part<QTreeView>("entryDetailsView")->model());
    ASSERT_NE(rows, nullptr);
    EXPECT_GE(rows->RowCount(), 1);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  }
}

// Esc with no scan running must ask nothing, finish nothing and quit nothing; the short wait gives
// a wrong reaction time to show.
TEST_F(MainWindowCreateTest, EscWithoutAScanDoesNothing) {
  form_.activateWindow();
  QApplication::setActiveWindow(&form_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  QTest::keyClick(&form_, Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(dialogs_->questions, 0);
  EXPECT_EQ(finished_, 0);
  EXPECT_EQ(quits_, 0);
}

// A scan that is never stopped leaves the stop text out of the question details and catalogues
// every folder up to d4.
TEST_F(MainWindowCreateTest, AScanThatRunsToTheEndSaysNothingOfStopping) {
  Part<QToolButton>("createButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  EXPECT_FALSE(dialogs_->details.contains(ScanStoppedText()));
  EXPECT_NE(ReadFile(dir_ / "Data.KT").find("d4"), std::string::npos);
}

}  // namespace
}  // namespace tallyscope::ui
