#include "builder/ui/main_window_create.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/ui/main_window.h"
#include "support/temp_dir.h"

namespace tallyscope::ui {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class AnsweringDialogs : public CreateCommandDialogs {
 public:
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override { return folder; }
  std::optional<QString> ChooseTreeFile(QWidget*, const QString& proposed) override {
    proposals << proposed;
    return treeFile;
  }
  void ShowMessage(QWidget*, const QString&) override {}
  bool AskYesNo(QWidget*, const QString&, const QString&, const QString&) override {
    ++questions;
    return true;
  }
  QString folder, treeFile;
  QStringList proposals;
  int questions = 0;
};

class MainWindowCreateTest : public ::testing::Test {
 protected:
  MainWindowCreateTest() {
    auto dialogs = std::make_unique<AnsweringDialogs>();
    dialogs_ = dialogs.get();
    form_.SetErrorReporter([this](const QString& text) { errors_ << text; });
    command_ = AttachCreateCommand(form_, std::move(dialogs));
    command_->quitApplication = [this] { ++quits_; };
    QObject::connect(command_.get(), &CreateCommand::buildFinished, [this] { ++finished_; });
    for (int i = 0; i < 5; ++i) {
      WriteFile(dir_ / ("Data/d" + std::to_string(i) + "/file.txt"), "12345");
    }
    dialogs_->folder = QString::fromStdString(dir_ / "Data");
    dialogs_->treeFile = QString::fromStdString(dir_ / "Data.KT");
    form_.show();
  }
  ~MainWindowCreateTest() override {
    // A main window destroyed while shown reaches its models after its
    // members are gone; the program always closes it first.
    form_.hide();
    QGuiApplication::setQuitOnLastWindowClosed(true);
  }

  TempDir dir_;
  MainWindow form_;
  AnsweringDialogs* dialogs_;
  std::unique_ptr<CreateCommand> command_;
  QStringList errors_;
  int quits_ = 0;
  int finished_ = 0;
};

TEST_F(MainWindowCreateTest, TheButtonBuildsAndYesOpensTheNewCatalog) {
  form_.SpeedButton2->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  EXPECT_EQ(dialogs_->proposals, QStringList{QStringLiteral("Data")});
  EXPECT_EQ(dialogs_->questions, 1);
  EXPECT_EQ(form_.OpenDialogFileName(), dialogs_->treeFile);
  EXPECT_EQ(form_.CurrentTreeFile, dialogs_->treeFile);
  EXPECT_FALSE(form_.Ppath->isVisible());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainWindowCreateTest, ClosingWithoutABuildEndsTheProgramAtOnce) {
  form_.close();
  ASSERT_TRUE(QTest::qWaitFor([this] { return quits_ == 1; }, 60000));
}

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
  form_.create1->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&held] { return held.load(); }, 60000));
  form_.close();
  QTest::qWait(50);
  ASSERT_TRUE(QTest::qWaitFor([this] { return finished_ == 1; }, 60000));
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(dialogs_->questions, 0);
  const std::string tree = ReadFile(dir_ / "Data.KT");
  EXPECT_NE(tree.find("d0"), std::string::npos);
  EXPECT_EQ(tree.find("d4"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ / "Data.kl").find("file.txt"), std::string::npos);
}

}  // namespace
}  // namespace tallyscope::ui
