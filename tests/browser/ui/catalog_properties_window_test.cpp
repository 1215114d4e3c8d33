// The 属性 window over the real main window: what it shows of a catalog with
// a record, without one and with one ignored; the note saved from it (and
// read back by the CLI); a cancelled scan marked partial.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "browser/ui/catalog_properties_window.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "builder/catalog_build.h"
#include "catalog/catalog_record.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

namespace {

using ::testing::HasSubstr;
using tallyscope::testing::FixturePath;
using tallyscope::testing::Part;
using tallyscope::testing::Q;
using tallyscope::testing::ReadFile;
using tallyscope::testing::RunCliProgram;
using tallyscope::testing::TempDir;
using tallyscope::testing::WriteFile;
using tallyscope::ui::CatalogPropertiesWindow;
using tallyscope::ui::FolderTreeModel;
using tallyscope::ui::MainWindow;

// Text of the label with that object name.
QString Value(const QWidget& window, const char* name) { return Part<QLabel>(window, name)->text(); }

// Drops everything but digits, so a number shown with group separators compares as bare digits.
QString Digits(QString text) { return text.remove(QRegularExpression(QStringLiteral("[^0-9]"))); }

// Each test catalogs a small disk: sub/a.txt of 1234 bytes and b.txt of 10 bytes. That gives two
// folders (disk and sub), two files and 1244 bytes.
class CatalogPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(temp_ / "disk/sub/a.txt", std::string(1234, 'a'));
    WriteFile(temp_ / "disk/b.txt", std::string(10, 'b'));
    form_ = MakeForm();
  }

  // Errors are collected in errors_ instead of being shown, and every file dialog is answered as
  // cancelled.
  std::unique_ptr<MainWindow> MakeForm() {
    auto form = std::make_unique<MainWindow>();
    form->SetErrorReporter([this](const QString& message) { errors_.push_back(message); });
    form->SetOpenDialogRunner([](QFileDialog&) { return false; });
    return form;
  }

  // Builds d.KT from the disk; its list file d.kl and record file d.kr sit beside it, and later
  // tests read or change them. AbortScan makes the build a cancelled scan, whose record is marked
  // not complete.
  std::string Build(bool cancelled = false) {
    tallyscope::CatalogBuild build;
    build.AbortScan = cancelled;
    build.Run(temp_ / "disk", temp_ / "d.KT");
    return temp_ / "d.KT";
  }

  // 文件 → 属性 on the window's catalog; the window it shows.
  CatalogPropertiesWindow* ShowProperties(MainWindow& form) {
    // The action is enabled only once a catalog is open; the first test checks that it starts
    // disabled.
    QAction* action = Part<QAction>(form, "propertiesAction");
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    // The window is looked up by object name among the main window's children.
    auto* window = Part<CatalogPropertiesWindow>(form, "propertiesWindow");
    EXPECT_TRUE(window->isVisible());
    return window;
  }

  TempDir temp_;
  std::unique_ptr<MainWindow> form_;
  std::vector<QString> errors_;
};

TEST_F(CatalogPropertiesTest, ShowsTheVolumeRecordTheTotalsAndTheCompleteness) {
  EXPECT_FALSE(Part<QAction>(*form_, "propertiesAction")->isEnabled());
  const std::string catalog = Build();
  form_->OpenCatalog(Q(catalog));
  const CatalogPropertiesWindow& window = *ShowProperties(*form_);
  const tallyscope::VolumeRecord volume = tallyscope::LoadCatalogRecord(catalog).record.volume;

  // With a record loaded, the record-state label stays hidden.
  EXPECT_FALSE(Part<QLabel>(window, "recordStateLabel")->isVisibleTo(&window));
  EXPECT_EQ(Value(window, "folderValue"), Q(temp_ / "disk"));
  // An empty file system name in the record is shown as 未知.
  EXPECT_EQ(Value(window, "fileSystemValue"), Q(volume.fileSystem.empty() ? "未知" : volume.fileSystem));
  EXPECT_EQ(Value(window, "versionValue"), Q(volume.programVersion));
  EXPECT_EQ(Value(window, "cataloguedValue"), Q(tallyscope::RecordTimeText(volume.cataloguedAt, false)));
  EXPECT_EQ(Value(window, "completeValue"), QStringLiteral("完整"));
  EXPECT_EQ(Value(window, "problemsValue"), QStringLiteral("0"));
  // Two folders: disk itself and sub.
  EXPECT_EQ(Value(window, "foldersValue"), QStringLiteral("2"));
  EXPECT_EQ(Value(window, "filesValue"), QStringLiteral("2"));
  // Exact bytes, then the size text.
  EXPECT_EQ(Digits(Value(window, "totalValue").section(QStringLiteral(" 字节"), 0, 0)),
            QStringLiteral("1244"));
  EXPECT_THAT(Value(window, "totalValue").toStdString(), HasSubstr("(2KB)"));
  // Capacity is checked only when the record holds one; a negative value is not compared.
  if (volume.capacity >= 0) {
    EXPECT_EQ(Digits(Value(window, "capacityValue").section(QStringLiteral(" 字节"), 0, 0)),
              QString::number(volume.capacity));
  }
  EXPECT_TRUE(Part<QPlainTextEdit>(window, "noteEdit")->isEnabled());
  // A complete scan leaves the partial-scan panel hidden.
  EXPECT_FALSE(Part<QLabel>(*form_, "partialPanel")->isVisibleTo(form_.get()));
  EXPECT_TRUE(errors_.empty());
}

// The note typed in the window is stored in the record file. The CLI and a second main window read
// it back, and a note set from the CLI shows the next time the window is opened. Cancel discards
// the typed text, and Apply saves while the window stays open.
TEST_F(CatalogPropertiesTest, TheNoteEditedInTheWindowSurvivesAReopenAndTheCliSeesIt) {
  const std::string catalog = Build();
  form_->OpenCatalog(Q(catalog));
  CatalogPropertiesWindow* window = ShowProperties(*form_);
  const QString note = QStringLiteral("蓝色盒子, 第二层\nshelf 3");
  Part<QPlainTextEdit>(*window, "noteEdit")->setPlainText(note);
  // OK saves the note and closes the window.
  window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(tallyscope::LoadCatalogRecord(catalog).record.volume.note, note.toStdString());
  const auto info = RunCliProgram({"info", catalog});
  EXPECT_EQ(info.status, 0) << info.err;
  // The CLI prints the note as saved, line break included.
  EXPECT_THAT(info.out, HasSubstr("Note: " + note.toStdString() + "\n"));

  // Another window, the catalog opened again: the note is there.
  const auto again = MakeForm();
  again->OpenCatalog(Q(catalog));
  window = ShowProperties(*again);
  EXPECT_EQ(Part<QPlainTextEdit>(*window, "noteEdit")->toPlainText(), note);

  // Set from the CLI meanwhile, it shows the next time the window is asked for.
  ASSERT_EQ(RunCliProgram({"note", catalog, "from the shell"}).status, 0);
  // Asking for the window again rereads the record, so the CLI's note replaces the one shown.
  window = ShowProperties(*again);
  EXPECT_EQ(Part<QPlainTextEdit>(*window, "noteEdit")->toPlainText(), QStringLiteral("from the shell"));

  // 取消 keeps the saved note; 应用 saves and stays.
  Part<QPlainTextEdit>(*window, "noteEdit")->setPlainText(QStringLiteral("discarded"));
  window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(tallyscope::LoadCatalogRecord(catalog).record.volume.note, "from the shell");
  window = ShowProperties(*again);
  Part<QPlainTextEdit>(*window, "noteEdit")->setPlainText(QString());
  Part<QPushButton>(*window, "applyButton")->click();
  EXPECT_TRUE(window->isVisible());
  // An empty note is saved as empty.
  EXPECT_EQ(tallyscope::LoadCatalogRecord(catalog).record.volume.note, "");
  // The tree and list files are untouched by a note.
  EXPECT_EQ(tallyscope::LoadCatalogRecord(catalog).state, tallyscope::RecordState::Loaded);
}

// The list file replaced while the window was open: the record no longer
// describes it, the note is refused with the reason, nothing is written, and
// the window stays with the text typed.
TEST_F(CatalogPropertiesTest, ANoteThatCannotBeSavedIsReportedAndTheWindowStays) {
  const std::string catalog = Build();
  form_->OpenCatalog(Q(catalog));
  CatalogPropertiesWindow* window = ShowProperties(*form_);
  // The record file's bytes are kept so they can be compared after the refused save.
  const std::string record = ReadFile(temp_ / "d.kr");
  // Appending a file row changes the list file so that the record no longer matches it.
  WriteFile(temp_ / "d.kl", ReadFile(temp_ / "d.kl") + " c.txt        1KB\n");
  Part<QPlainTextEdit>(*window, "noteEdit")->setPlainText(QStringLiteral("lost?"));
  window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  ASSERT_EQ(errors_.size(), 1u);
  // The single error names the list file as the reason.
  EXPECT_THAT(errors_[0].toStdString(), HasSubstr("d.kl"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Part<QPlainTextEdit>(*window, "noteEdit")->toPlainText(), QStringLiteral("lost?"));
  // The record file is byte-for-byte what it was.
  EXPECT_EQ(ReadFile(temp_ / "d.kr"), record);
}

// The fixture has no record. The window says 没有记录 and leaves out record-only fields. Counts come
// from the tree, which has 4 nodes, and the total is the root's size text. The note and Apply are
// disabled.
TEST_F(CatalogPropertiesTest, ACatalogWithoutARecordShowsWhatItHasAndSaysSo) {
  form_->OpenCatalog(Q(FixturePath("catalogs/work-posix.KT")));
  const CatalogPropertiesWindow& window = *ShowProperties(*form_);
  auto* state = Part<QLabel>(window, "recordStateLabel");
  EXPECT_TRUE(state->isVisibleTo(&window));
  EXPECT_THAT(state->text().toStdString(), HasSubstr("没有记录"));
  // A field that applies only to recorded catalogs is not created at all, rather than left empty.
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("labelValue")), nullptr);
  EXPECT_EQ(Value(window, "foldersValue"), QStringLiteral("4"));
  EXPECT_EQ(Value(window, "totalValue"), QStringLiteral("1.12GB"));
  EXPECT_FALSE(Part<QPlainTextEdit>(window, "noteEdit")->isEnabled());
  EXPECT_FALSE(Part<QPushButton>(window, "applyButton")->isEnabled());
  EXPECT_FALSE(Part<QLabel>(*form_, "partialPanel")->isVisibleTo(form_.get()));
}

// Once the list file has been replaced after the build, the record is ignored on opening. The
// window gives the reason and names d.kl, shows no completeness, and counts files from the list
// file: 2 built plus c.txt.
TEST_F(CatalogPropertiesTest, ARecordIgnoredBecauseItsListFileWasReplacedSaysSo) {
  const std::string catalog = Build();
  WriteFile(temp_ / "d.kl", ReadFile(temp_ / "d.kl") + " c.txt        1KB\n");
  form_->OpenCatalog(Q(catalog));
  const CatalogPropertiesWindow& window = *ShowProperties(*form_);
  const QString state = Part<QLabel>(window, "recordStateLabel")->text();
  EXPECT_THAT(state.toStdString(), HasSubstr("忽略"));
  EXPECT_THAT(state.toStdString(), HasSubstr("d.kl"));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("completeValue")), nullptr);
  // Counted from the files as they are now.
  EXPECT_EQ(Value(window, "filesValue"), QStringLiteral("3"));
  EXPECT_FALSE(Part<QPlainTextEdit>(window, "noteEdit")->isEnabled());
}

// A cancelled scan shows the partial-scan panel in the main window and a completeness text
// beginning with 已取消.
TEST_F(CatalogPropertiesTest, ACancelledScanIsMarkedPartialInTheStatusBarAndInTheWindow) {
  const std::string catalog = Build(/*cancelled=*/true);
  ASSERT_FALSE(tallyscope::LoadCatalogRecord(catalog).record.volume.complete);
  form_->OpenCatalog(Q(catalog));
  EXPECT_TRUE(Part<QLabel>(*form_, "partialPanel")->isVisibleTo(form_.get()));
  const CatalogPropertiesWindow& window = *ShowProperties(*form_);
  EXPECT_TRUE(Value(window, "completeValue").startsWith(QStringLiteral("已取消"))) 
      << Value(window, "completeValue").toStdString();

  // A complete catalog opened next is not marked, and the window, still
  // open, follows it.
  Build();
  form_->OpenCatalog(Q(catalog));
  EXPECT_FALSE(Part<QLabel>(*form_, "partialPanel")->isVisibleTo(form_.get()));
  EXPECT_EQ(Value(window, "completeValue"), QStringLiteral("完整"));
}

// The tree's context menu holds the properties action and opens for the root row (node 0) only.
// The signal is emitted directly at a row's centre instead of simulating a right-click.
TEST_F(CatalogPropertiesTest, TheFolderTreeOffersPropertiesOnItsRootOnly) {
  form_->OpenCatalog(Q(FixturePath("catalogs/work-posix.KT")));
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  auto* tree = Part<QTreeView>(*form_, "folderTree");
  auto* menu = Part<QMenu>(*form_, "folderTreeMenu");
  EXPECT_TRUE(menu->actions().contains(Part<QAction>(*form_, "propertiesAction")));
  auto* model = qobject_cast<FolderTreeModel*>(tree->model());
  // The centre of node 1's row, in viewport coordinates as the signal expects.
  const QPoint child = tree->visualRect(model->IndexOf(1)).center();
  emit tree->customContextMenuRequested(child);
  EXPECT_FALSE(menu->isVisible());
  const QPoint root = tree->visualRect(model->IndexOf(0)).center();
  emit tree->customContextMenuRequested(root);
  EXPECT_TRUE(menu->isVisible());
  menu->close();
}

}  // namespace
