// 文件 → 导出 and 文件 → 导入 ncdu 扫描结果 driven through the main window's
// menu items and progress panel, with the dialogs answered.
#include "interchange/ui/main_window_interchange.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "browser/ui/main_window.h"
#include "builder/catalog_build.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"
#include "widgets/elided_label.h"

namespace tallyscope::ui {
namespace {

using interchange::ExportFormat;
using testing::Q;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

class AnsweringDialogs : public InterchangeDialogs {
 public:
  std::optional<ExportChoice> ChooseExportFile(QWidget*, const QString& proposed) override {
    proposals << proposed;
    return exportChoice;
  }
  std::optional<QString> ChooseNcduFile(QWidget*) override { return ncduFile; }
  std::optional<QString> ChooseTreeFile(QWidget*, const QString& proposed) override {
    proposals << proposed;
    return treeFile;
  }
  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  bool AskYesNo(QWidget*, const QString& caption, const QString& text, const QString&) override {
    questions << caption + QLatin1Char('|') + text;
    return answer;
  }
  std::optional<ExportChoice> exportChoice;
  std::optional<QString> ncduFile, treeFile;
  QStringList proposals, messages, questions;
  bool answer = true;
};

class InterchangeCommandsTest : public ::testing::Test {
 protected:
  InterchangeCommandsTest() {
    auto dialogs = std::make_unique<AnsweringDialogs>();
    dialogs_ = dialogs.get();
    form_.SetErrorReporter([this](const QString& text) { errors_ << text; });
    commands_ = AttachInterchangeCommands(form_, std::move(dialogs));
    QObject::connect(commands_.get(), &InterchangeCommands::jobFinished, [this] { ++finished_; });
    form_.show();
  }
  ~InterchangeCommandsTest() override {
    form_.hide();
    QGuiApplication::setQuitOnLastWindowClosed(true);
  }

  // A catalog with its record, of a folder whose names a CSV must quote.
  std::string MakeCatalog() {
    WriteFile(dir_ / "Data/a, \"quoted\".txt", "12345");
    WriteFile(dir_ / "Data/sub/中文.bin", std::string(3000, 'x'));
    WriteFile(dir_ / "Data/sub/deeper/empty", "");
    const std::string tree = dir_ / "Data.KT";
    CatalogBuild().Run(dir_ / "Data", tree);
    return tree;
  }

  void WaitForJob(int count = 1) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished_ == count; }, 60000));
  }

  template <typename T>
  T* Part(const char* name) {
    return testing::Part<T>(form_, name);
  }

  TempDir dir_;
  MainWindow form_;
  AnsweringDialogs* dialogs_;
  std::unique_ptr<InterchangeCommands> commands_;
  QStringList errors_;
  int finished_ = 0;
};

TEST_F(InterchangeCommandsTest, TheMenuItemsSitInTheFileMenuBeforeTheRecentCatalogs) {
  auto* menu = Part<QMenu>("fileMenu");
  const QList<QAction*> items = menu->actions();
  const auto at = [&](QAction* a) { return items.indexOf(a); };
  QAction* exportAction = Part<QAction>("exportAction");
  QAction* importAction = Part<QAction>("importNcduAction");
  EXPECT_GE(at(exportAction), 0);
  EXPECT_EQ(at(importAction), at(exportAction) + 1);
  EXPECT_EQ(at(Part<QMenu>("recentMenu")->menuAction()), at(importAction) + 1);
  // Nothing on show: the export says so and asks for no file.
  exportAction->trigger();
  EXPECT_EQ(dialogs_->messages.size(), 1);
  EXPECT_TRUE(dialogs_->proposals.isEmpty());
  // Busy (a build, or a job of these) disables both.
  form_.SetBusy(true);
  EXPECT_FALSE(exportAction->isEnabled());
  EXPECT_FALSE(importAction->isEnabled());
  form_.SetBusy(false);
  EXPECT_TRUE(importAction->isEnabled());
}

// Each format written through the menu and read back: the ncdu export
// imported again gives the same tree and list files, the CSV quotes what it
// must and the manifest names every file with its size.
TEST_F(InterchangeCommandsTest, ExportsEachFormatOfTheCatalogOnShow) {
  const std::string tree = MakeCatalog();
  form_.OpenCatalog(Q(tree));
  struct Case {
    ExportFormat format;
    const char* file;
  };
  const Case cases[] = {{ExportFormat::Ncdu, "out/Data.json"},
                        {ExportFormat::Csv, "out/Data.csv"},
                        {ExportFormat::Mtree, "out/Data.mtree"}};
  fs::create_directories(dir_ / "out");
  int jobs = 0;
  for (const Case& c : cases) {
    dialogs_->exportChoice = ExportChoice{Q(dir_ / c.file), c.format};
    Part<QAction>("exportAction")->trigger();
    WaitForJob(++jobs);
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_EQ(dialogs_->proposals, QStringList(3, QStringLiteral("Data")));
  ASSERT_EQ(dialogs_->messages.size(), 3);
  EXPECT_TRUE(dialogs_->messages[0].contains(Q(dir_ / "out/Data.json")));

  const std::string csv = ReadFile(dir_ / "out/Data.csv");
  EXPECT_NE(csv.find("\"a, \"\"quoted\"\".txt\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("中文.bin"), std::string::npos);
  EXPECT_NE(csv.find("\r\n"), std::string::npos);
  const std::string mtree = ReadFile(dir_ / "out/Data.mtree");
  EXPECT_EQ(mtree.rfind("#mtree", 0), 0u) << mtree;
  EXPECT_NE(mtree.find("size=3000"), std::string::npos) << mtree;

  // Read back: the ncdu export through 导入 gives the catalog again.
  dialogs_->ncduFile = Q(dir_ / "out/Data.json");
  dialogs_->treeFile = Q(dir_ / "Again.KT");
  Part<QAction>("importNcduAction")->trigger();
  WaitForJob(++jobs);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_EQ(ReadFile(dir_ / "Again.KT"), ReadFile(tree));
  EXPECT_EQ(ReadFile(dir_ / "Again.kl"), ReadFile(dir_ / "Data.kl"));
  // The question was answered Yes: the new catalog is on show.
  ASSERT_EQ(dialogs_->questions.size(), 1);
  EXPECT_TRUE(dialogs_->questions[0].contains(Q(dir_ / "Again.kl")));
  EXPECT_EQ(form_.CatalogOnShow(), Q(dir_ / "Again.KT"));
}

TEST_F(InterchangeCommandsTest, AnExportNeverReplacesTheCatalogItReads) {
  const std::string tree = MakeCatalog();
  const std::string list = ReadFile(dir_ / "Data.kl");
  form_.OpenCatalog(Q(tree));
  dialogs_->exportChoice = ExportChoice{Q(dir_ / "Data.kl"), ExportFormat::Csv};
  Part<QAction>("exportAction")->trigger();
  EXPECT_EQ(finished_, 0);
  ASSERT_EQ(dialogs_->messages.size(), 1);
  EXPECT_TRUE(dialogs_->messages[0].contains(Q(dir_ / "Data.kl")));
  EXPECT_EQ(ReadFile(dir_ / "Data.kl"), list);
}

TEST_F(InterchangeCommandsTest, ImportsASmallExportAndAsksBeforeReplacing) {
  WriteFile(dir_ / "scan.json",
            "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1},\n"
            "[{\"name\":\"/srv/data\"},{\"name\":\"b.txt\",\"asize\":5},"
            "[{\"name\":\"Sub\"},{\"name\":\"c\",\"asize\":2048}]]]\n");
  dialogs_->ncduFile = Q(dir_ / "scan.json");
  dialogs_->treeFile = Q(dir_ / "Srv.KT");
  dialogs_->answer = false;  // no opening
  Part<QAction>("importNcduAction")->trigger();
  WaitForJob();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_EQ(dialogs_->proposals, QStringList{QStringLiteral("scan")});
  EXPECT_EQ(ReadFile(dir_ / "Srv.KT"), "data        3KB\r\n\tSub        2KB\r\n");
  EXPECT_TRUE(form_.CatalogOnShow().isEmpty());
  EXPECT_FALSE(Part<ElidedLabel>("progressPanel")->isVisible());

  // Again onto the same name: the replace question comes first, and No
  // stops there.
  dialogs_->questions.clear();
  Part<QAction>("importNcduAction")->trigger();
  ASSERT_EQ(dialogs_->questions.size(), 1);
  EXPECT_TRUE(dialogs_->questions[0].contains(Q(dir_ / "Srv.KT")));
  EXPECT_FALSE(commands_->Busy());
}

// A damaged export: the error box names the file, line and column, and the
// catalog it was to replace stays as it was.
TEST_F(InterchangeCommandsTest, AHostileExportShowsTheErrorAndWritesNothing) {
  WriteFile(dir_ / "Old.KT", "old tree\r\n");
  WriteFile(dir_ / "Old.kl", "old list\r\n");
  WriteFile(dir_ / "bad.json",
            "[1,2,{},\n[{\"name\":\"/x\"},\n{\"name\":\"f\",\"asize\":\"huge\"}]]\n");
  dialogs_->ncduFile = Q(dir_ / "bad.json");
  dialogs_->treeFile = Q(dir_ / "Old.KT");
  Part<QAction>("importNcduAction")->trigger();
  WaitForJob();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(Q(dir_ / "bad.json"))) << errors_[0].toStdString();
  EXPECT_TRUE(errors_[0].contains(QStringLiteral("line 3, column"))) << errors_[0].toStdString();
  EXPECT_EQ(ReadFile(dir_ / "Old.KT"), "old tree\r\n");
  EXPECT_EQ(ReadFile(dir_ / "Old.kl"), "old list\r\n");
  EXPECT_EQ(dialogs_->questions.size(), 1);  // the replace question only
  // No temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);
}

// 取消 while the export is still arriving (a pipe that stays open): the
// import stops, says so, and writes nothing.
TEST_F(InterchangeCommandsTest, CancelStopsAnImportAndWritesNothing) {
  const std::string fifo = dir_ / "scan.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // keeps the pipe open
  ASSERT_GE(writer, 0);
  const std::string head = "[1,2,{},\n[{\"name\":\"/x\"},{\"name\":\"f\",\"asize\":1}";
  ASSERT_EQ(::write(writer, head.data(), head.size()), ssize_t(head.size()));
  dialogs_->ncduFile = Q(fifo);
  dialogs_->treeFile = Q(dir_ / "Cut.KT");
  Part<QAction>("importNcduAction")->trigger();
  auto* progress = Part<ElidedLabel>("progressPanel");
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->text().contains(Q(fifo)); }, 10000));
  EXPECT_TRUE(progress->isVisible());
  Part<QPushButton>("cancelScanButton")->click();
  const std::string more = ",{\"name\":\"g\",\"asize\":1}";
  ASSERT_EQ(::write(writer, more.data(), more.size()), ssize_t(more.size()));
  WaitForJob();
  ::close(writer);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  ASSERT_EQ(dialogs_->messages.size(), 1);
  EXPECT_FALSE(fs::exists(dir_ / "Cut.KT"));
  EXPECT_FALSE(fs::exists(dir_ / "Cut.kl"));
  EXPECT_FALSE(progress->isVisible());
}

// The export dialog: a format per filter, and a typed extension is kept
// whichever filter is chosen.
TEST(ExportDialogTest, FiltersChooseTheFormatAndKeepTypedExtensions) {
  QFileDialog dialog;
  ConfigureExportDialog(dialog);
  EXPECT_EQ(dialog.nameFilters().size(), 3);
  EXPECT_EQ(SelectedExportFormat(dialog), ExportFormat::Ncdu);
  EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("json"));
  TempDir dir;
  dialog.setDirectory(Q(dir.path()));
  dialog.selectFile(QStringLiteral("list.txt"));
  dialog.selectNameFilter(dialog.nameFilters()[1]);
  emit dialog.filterSelected(dialog.nameFilters()[1]);
  EXPECT_EQ(SelectedExportFormat(dialog), ExportFormat::Csv);
  EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("csv"));
  auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(nameBox, nullptr);
  EXPECT_EQ(nameBox->text(), QStringLiteral("list.txt"));
  dialog.selectNameFilter(dialog.nameFilters()[2]);
  EXPECT_EQ(SelectedExportFormat(dialog), ExportFormat::Mtree);
}

}  // namespace
}  // namespace tallyscope::ui
