// Drives the real main window on the offscreen platform: opening catalogs
// (and every way an open fails), listing, entering folders and archives, the
// command line, the new-instance arguments, view styles and the folder pane.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "browser/ui/main_window.h"
#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/menu_size_style.h"
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tallyscope::testing::FixturePath;
using tallyscope::testing::TempDir;
using tallyscope::testing::WriteFile;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The work catalog in POSIX flavour: Work > Albums > 2004, and the archive
// old.zip; Work lists notes.txt and old.zip.
std::string WorkCatalog() { return FixturePath("catalogs/work-posix.KT"); }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { form_ = MakeForm({}); }

  std::unique_ptr<MainWindow> MakeForm(QStringList commandLine) {
    auto form = std::make_unique<MainWindow>(std::move(commandLine));
    form->SetErrorReporter([this](const QString& message) { errors_.push_back(message); });
    form->SetNewInstanceLauncher([this](const QString& program, const QStringList& arguments) {
      launches_.push_back(QStringList{program} + arguments);
    });
    form->SetOpenDialogRunner([](QFileDialog&) { return false; });
    return form;
  }

  void ShowActive(MainWindow& form) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }

  // Row texts of the entry list, name and size.
  std::vector<std::string> Rows(const MainWindow& form) const {
    std::vector<std::string> rows;
    const auto* model = form.ListModel();
    for (int row = 0; row < model->rowCount(); ++row) {
      rows.push_back((model->index(row, 0).data().toString() + QStringLiteral("|") +
                      model->index(row, 1).data().toString())
                         .toStdString());
    }
    return rows;
  }

  int RowIcon(const MainWindow& form, int row) const {
    return form.ListModel()->index(row, 0).data(tallyscope::ui::EntryListModel::IconIndexRole).toInt();
  }

  int NodeIcon(const MainWindow& form, tallyscope::NodeIndex node) const {
    return form.TreeModel()
        ->IndexOf(node)
        .data(tallyscope::ui::FolderTreeModel::IconIndexRole)
        .toInt();
  }

  void SelectRow(MainWindow& form, int row) {
    auto* view = form.ActiveListView();
    view->selectionModel()->select(form.ListModel()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  TempDir temp_;
  std::unique_ptr<MainWindow> form_;
  std::vector<QString> errors_;
  std::vector<QStringList> launches_;
};

TEST_F(MainWindowTest, OpeningListsTheCataloguedFolderWithItsChildrenShown) {
  form_->OpenCatalog(Q(WorkCatalog()));

  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(form_->LoadingTree);
  EXPECT_EQ(form_->CurrentTreeFile, Q(WorkCatalog()));
  EXPECT_EQ(form_->RequestedTreeFile, Q(WorkCatalog()));
  EXPECT_EQ(form_->StatusPanel0->text(), Q(WorkCatalog()));
  EXPECT_EQ(form_->RootNode, 0);
  EXPECT_EQ(form_->CurrentFolderNode, 0);
  EXPECT_EQ(form_->SelectedNode(), 0);
  const QModelIndex root = form_->TreeModel()->IndexOf(0);
  EXPECT_TRUE(form_->TreeView1->isExpanded(root));
  EXPECT_FALSE(form_->TreeView1->isExpanded(form_->TreeModel()->IndexOf(1)));
  EXPECT_EQ(root.data().toString(), QStringLiteral("Work            1.12GB"));

  // The archive's row comes from the list file only, after the sub-folders.
  EXPECT_THAT(Rows(*form_), ElementsAre("Albums|1.12GB", "notes.txt|2KB", "old.zip|69KB"));
  EXPECT_EQ(form_->Edit2->text(), QStringLiteral("Work"));
  EXPECT_EQ(form_->StatusPanel1->text(), QStringLiteral("1个文件夹"));
  EXPECT_EQ(form_->StatusPanel2->text(), QStringLiteral("2个文件"));

  EXPECT_EQ(RowIcon(*form_, 0), form_->FolderIconIndex);
  EXPECT_EQ(RowIcon(*form_, 2), form_->ZipIconIndex);
  EXPECT_NE(RowIcon(*form_, 1), form_->FolderIconIndex);
  EXPECT_NE(RowIcon(*form_, 1), form_->ZipIconIndex);
  EXPECT_EQ(NodeIcon(*form_, 0), form_->OpenFolderIconIndex);
  EXPECT_EQ(NodeIcon(*form_, 1), form_->FolderIconIndex);
  EXPECT_EQ(NodeIcon(*form_, 3), form_->ZipIconIndex);
}

TEST_F(MainWindowTest, SelectingNodesMovesTheOpenFolderIconAndFollowsWithAddressAndCounts) {
  form_->OpenCatalog(Q(WorkCatalog()));
  form_->SelectNode(2);
  EXPECT_THAT(Rows(*form_), ElementsAre("b.jpg|1.12GB"));
  EXPECT_EQ(form_->Edit2->text(), QStringLiteral("Work/Albums/2004"));
  EXPECT_EQ(form_->StatusPanel1->text(), QStringLiteral("0个文件夹"));
  EXPECT_EQ(form_->StatusPanel2->text(), QStringLiteral("1个文件"));
  EXPECT_EQ(NodeIcon(*form_, 0), form_->FolderIconIndex);
  EXPECT_EQ(NodeIcon(*form_, 2), form_->OpenFolderIconIndex);
  // The parent of a listed node was expanded to show it.
  EXPECT_TRUE(form_->TreeView1->isExpanded(form_->TreeModel()->IndexOf(1)));

  form_->SelectNode(3);  // the archive keeps its own icon while listed
  EXPECT_EQ(NodeIcon(*form_, 3), form_->ZipIconIndex);
  EXPECT_EQ(NodeIcon(*form_, 2), form_->FolderIconIndex);
  EXPECT_THAT(Rows(*form_), ElementsAre("readme.txt|1KB"));
}

TEST_F(MainWindowTest, DoubleClickEntersSubFoldersAndArchivesButNotFiles) {
  form_->OpenCatalog(Q(WorkCatalog()));

  SelectRow(*form_, 1);  // notes.txt
  form_->ListView1DblClick();
  EXPECT_EQ(form_->CurrentFolderNode, 0);

  SelectRow(*form_, 2);  // old.zip
  form_->ListView1DblClick();
  EXPECT_EQ(form_->CurrentFolderNode, 3);
  EXPECT_EQ(form_->SelectedNode(), 3);
  EXPECT_THAT(Rows(*form_), ElementsAre("readme.txt|1KB"));

  form_->SpeedButton5Click();
  EXPECT_EQ(form_->CurrentFolderNode, 0);
  // With several rows selected, the lowest counts: Albums.
  form_->ActiveListView()->selectionModel()->select(
      QItemSelection(form_->ListModel()->index(0, 0), form_->ListModel()->index(2, 1)),
      QItemSelectionModel::ClearAndSelect);
  form_->ListView1DblClick();
  EXPECT_EQ(form_->CurrentFolderNode, 1);
  EXPECT_THAT(Rows(*form_), ElementsAre("2004|1.12GB", "a.jpg|2MB"));
}

TEST_F(MainWindowTest, RealDoubleClickOnARowEntersIt) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  auto* view = form_->ListView1Details;
  const QRect rect = view->visualRect(form_->ListModel()->index(0, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(form_->CurrentFolderNode, 1);
}

TEST_F(MainWindowTest, UpSelectsTheParentAndDoesNothingAtTheRootOrWithoutATree) {
  form_->SpeedButton5Click();  // empty tree
  EXPECT_EQ(form_->SelectedNode(), tallyscope::kNoNode);
  form_->OpenCatalog(Q(WorkCatalog()));
  form_->SpeedButton5Click();
  EXPECT_EQ(form_->CurrentFolderNode, 0);
  form_->SelectNode(2);
  form_->SpeedButton5Click();
  EXPECT_EQ(form_->CurrentFolderNode, 1);
  EXPECT_EQ(form_->Edit2->text(), QStringLiteral("Work/Albums"));
}

TEST_F(MainWindowTest, AMissingTreeFileLeavesTheTreeEmptyAndIgnoringSelections) {
  form_->OpenCatalog(Q(WorkCatalog()));
  const std::string missing = temp_ / "gone.KT";
  form_->OpenCatalog(Q(missing));

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THAT(errors_[0].toStdString(),
              HasSubstr("Cannot open file \"" + missing + "\". No such file or directory"));
  EXPECT_TRUE(form_->Tree().Empty());
  EXPECT_EQ(form_->ListModel()->rowCount(), 0);
  EXPECT_TRUE(form_->EntryList.empty());
  EXPECT_TRUE(form_->LoadingTree);
  EXPECT_EQ(form_->RequestedTreeFile, Q(missing));
  EXPECT_EQ(form_->CurrentTreeFile, Q(WorkCatalog()));
  EXPECT_EQ(form_->StatusPanel0->text(), Q(WorkCatalog()));
  EXPECT_EQ(form_->CurrentFolderNode, tallyscope::kNoNode);
}

TEST_F(MainWindowTest, ALevelJumpKeepsTheNodesBeforeItButListsNothingUntilAGoodOpen) {
  const std::string bad = temp_ / "bad.KT";
  WriteFile(bad, "A        1KB\r\n\tB        1KB\r\n\t\tC        1KB\r\n\tD        1KB\r\n\t\t\tE        1KB\r\n");
  WriteFile(temp_ / "bad.kl", "folder:/A\r\n         f.txt        1KB\r\n");
  form_->OpenCatalog(Q(bad));

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], QStringLiteral("Invalid level (3) for item \"E        1KB\""));
  EXPECT_EQ(form_->Tree().Size(), 4);
  EXPECT_EQ(form_->TreeModel()->rowCount(), 1);
  EXPECT_TRUE(form_->LoadingTree);
  EXPECT_FALSE(form_->TreeView1->isExpanded(form_->TreeModel()->IndexOf(0)));

  form_->SelectNode(1);
  EXPECT_EQ(form_->ListModel()->rowCount(), 0);
  EXPECT_EQ(form_->CurrentFolderNode, tallyscope::kNoNode);

  form_->OpenCatalog(Q(WorkCatalog()));
  EXPECT_FALSE(form_->LoadingTree);
  EXPECT_EQ(form_->ListModel()->rowCount(), 3);
}

TEST_F(MainWindowTest, AnEmptyTreeFileFailsWithInvalidIndexButCountsAsOpen) {
  const std::string empty = temp_ / "empty.KT";
  WriteFile(empty, "");
  form_->OpenCatalog(Q(empty));
  EXPECT_THAT(errors_, ElementsAre(QStringLiteral("Invalid index")));
  EXPECT_FALSE(form_->LoadingTree);
  EXPECT_EQ(form_->CurrentTreeFile, Q(empty));
  EXPECT_EQ(form_->StatusPanel0->text(), Q(empty));
  EXPECT_EQ(form_->RootNode, tallyscope::kNoNode);
  EXPECT_EQ(form_->TreeModel()->rowCount(), 0);
}

TEST_F(MainWindowTest, AMissingListFileShowsTheErrorAfterTheSubFoldersWereGathered) {
  const std::string tree = temp_ / "work.KT";
  WriteFile(tree, tallyscope::testing::ReadFile(WorkCatalog()));
  form_->StatusPanel1->setText(QStringLiteral("before"));
  form_->OpenCatalog(Q(tree));

  EXPECT_THAT(errors_, ElementsAre(QStringLiteral("File not found")));
  EXPECT_FALSE(form_->LoadingTree);
  EXPECT_EQ(form_->CurrentFolderNode, 0);
  ASSERT_EQ(form_->EntryList.size(), 1u);
  EXPECT_EQ(form_->EntryList[0].name, "Albums");
  EXPECT_EQ(form_->ListModel()->rowCount(), 0);
  EXPECT_EQ(form_->Edit2->text(), QStringLiteral("Work"));
  EXPECT_EQ(form_->StatusPanel1->text(), QStringLiteral("before"));

  // The list file is read afresh at every selection.
  WriteFile(temp_ / "work.kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  form_->SelectNode(1);
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_THAT(Rows(*form_), ElementsAre("2004|1.12GB", "a.jpg|2MB"));
}

// Tree files and list files that are no catalog files, as a user's disk or a
// careless hand gives them: each is reported at once, by its full path, and
// the window goes on.
TEST_F(MainWindowTest, BadCatalogFilesAreReportedAtOnceByTheirFullPath) {
  using Maker = std::function<void(const std::string&)>;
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
         ASSERT_EQ(::truncate(path.c_str(), off_t(4500) << 20), 0);
       },
       "File too large"},
  };
  for (const auto& c : inputs) {
    errors_.clear();
    const std::string tree = temp_ / (std::string(c.name) + ".KT");
    c.make(tree);
    form_->OpenCatalog(Q(tree));
    EXPECT_THAT(errors_, ElementsAre(Q("Cannot open file \"" + tree + "\". " + c.reason))) << c.name;
    EXPECT_TRUE(form_->Tree().Empty());
    EXPECT_TRUE(form_->LoadingTree);
  }
  // As list files of a good tree: the sub-folders are gathered, then the
  // list file is reported in the listing's words.
  for (const auto& c : inputs) {
    if (std::string_view(c.name) == "huge") continue;  // no limit on list files
    errors_.clear();
    const std::string tree = temp_ / (std::string(c.name) + " list.KT");
    const std::string list = temp_ / (std::string(c.name) + " list.kl");
    WriteFile(tree, tallyscope::testing::ReadFile(WorkCatalog()));
    c.make(list);
    form_->OpenCatalog(Q(tree));
    const std::string error = c.reason == "Invalid filename"
                                  ? c.reason
                                  : "Cannot open file \"" + list + "\". " + c.reason;
    EXPECT_THAT(errors_, ElementsAre(Q(error))) << c.name;
    EXPECT_FALSE(form_->LoadingTree);
    ASSERT_EQ(form_->EntryList.size(), 1u) << c.name;
    EXPECT_EQ(form_->EntryList[0].name, "Albums");
  }
}

TEST_F(MainWindowTest, TheOpenDialogAddsTheDefaultSuffixAndCancellingChangesNothing) {
  EXPECT_EQ(form_->OpenDialog1->windowTitle(), QStringLiteral("打开一个KT文件"));
  EXPECT_EQ(form_->OpenDialog1->defaultSuffix(), QStringLiteral("KT"));
  EXPECT_EQ(form_->OpenDialog1->fileMode(), QFileDialog::AnyFile);
  EXPECT_TRUE(form_->OpenDialog1->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(form_->OpenDialog1->nameFilters().size(), 2);
  EXPECT_EQ(form_->SaveDialog1->windowTitle(), QStringLiteral("保存一个KT文件"));

  form_->OpenCatalog(Q(WorkCatalog()));
  form_->optn1Click();  // cancelled
  EXPECT_EQ(form_->CurrentTreeFile, Q(WorkCatalog()));
  EXPECT_EQ(form_->ListModel()->rowCount(), 3);
  EXPECT_TRUE(form_->OpenDialogFileName().isEmpty());

  const std::string typed = temp_ / "typed";
  WriteFile(typed + ".KT", tallyscope::testing::ReadFile(WorkCatalog()));
  WriteFile(typed + ".kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  form_->SetOpenDialogRunner([&](QFileDialog& dialog) {
    dialog.setDirectory(Q(temp_.path()));
    dialog.selectFile(QStringLiteral("typed"));
    return true;
  });
  form_->optn1Click();
  EXPECT_EQ(form_->CurrentTreeFile, Q(typed + ".KT"));
  EXPECT_EQ(form_->OpenDialogFileName(), Q(typed + ".KT"));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MainWindowTest, ReopeningTheSameCatalogCollapsesItAgainAndKeepsTheIconCache) {
  form_->OpenCatalog(Q(WorkCatalog()));
  form_->SelectNode(2);
  const size_t cached = form_->IconCache.Size();
  ASSERT_GT(cached, 0u);
  form_->OpenCatalog(Q(WorkCatalog()));
  EXPECT_EQ(form_->CurrentFolderNode, 0);
  EXPECT_FALSE(form_->TreeView1->isExpanded(form_->TreeModel()->IndexOf(1)));
  EXPECT_EQ(form_->IconCache.Size(), cached);
}

TEST_F(MainWindowTest, CommandLineOpensTheCatalogAndSelectsTheIndexedNode) {
  auto form = MakeForm({Q(WorkCatalog()), QStringLiteral("2")});
  ShowActive(*form);
  QTRY_VERIFY(form->CommandLineHandled);
  EXPECT_EQ(form->CurrentFolderNode, 2);
  EXPECT_THAT(Rows(*form), ElementsAre("b.jpg|1.12GB"));
  EXPECT_TRUE(form->TreeView1->hasFocus());
  EXPECT_TRUE(form->OpenDialogFileName().isEmpty());
  EXPECT_TRUE(errors_.empty());
}

struct BadIndexCase {
  const char* name;
  const char* parameter;
  const char* message;
};

class CommandLineIndexTest : public MainWindowTest,
                             public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(CommandLineIndexTest, ABadIndexIsReportedWithTheRootListed) {
  auto form = MakeForm({Q(WorkCatalog()), QString::fromUtf8(GetParam().parameter)});
  form->FormActivate();
  EXPECT_THAT(errors_, ElementsAre(QString::fromUtf8(GetParam().message)));
  EXPECT_TRUE(form->CommandLineHandled);
  EXPECT_EQ(form->CurrentFolderNode, 0);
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
  form->FormActivate();
  form->FormActivate();
  EXPECT_EQ(errors_.size(), 2u);
  EXPECT_FALSE(form->CommandLineHandled);

  WriteFile(missing, tallyscope::testing::ReadFile(WorkCatalog()));
  WriteFile(temp_ / "missing.kl", tallyscope::testing::ReadFile(FixturePath("catalogs/work-posix.kl")));
  form->FormActivate();
  EXPECT_TRUE(form->CommandLineHandled);
  form->FormActivate();  // handled: nothing more happens
  EXPECT_EQ(errors_.size(), 2u);
}

TEST_F(MainWindowTest, WithoutParametersNothingIsLoaded) {
  ShowActive(*form_);
  form_->FormActivate();
  EXPECT_TRUE(form_->Tree().Empty());
  EXPECT_FALSE(form_->CommandLineHandled);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MainWindowTest, NewInstanceGetsTheTreeFileAndTheAbsoluteIndexOfTheFocusedTarget) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  const QString program = QCoreApplication::applicationFilePath();

  form_->ListView1Details->setFocus();
  SelectRow(*form_, 0);  // Albums
  form_->open1Click();
  SelectRow(*form_, 2);  // old.zip
  form_->open1Click();
  SelectRow(*form_, 1);  // a file: nothing
  form_->open1Click();
  form_->TreeView1->setFocus();
  form_->open1Click();  // the root
  form_->Edit2->setFocus();
  form_->open1Click();  // neither view focused: nothing

  EXPECT_THAT(launches_,
              ElementsAre(QStringList{program, Q(WorkCatalog()), QStringLiteral("1")},
                          QStringList{program, Q(WorkCatalog()), QStringLiteral("3")},
                          QStringList{program, Q(WorkCatalog()), QStringLiteral("0")}));
}

TEST_F(MainWindowTest, ViewStylesShareOneModelAndOneSelection) {
  form_->OpenCatalog(Q(WorkCatalog()));
  EXPECT_EQ(form_->ActiveListView(), form_->ListView1Details);  // details at start
  EXPECT_EQ(form_->ListView1Icons->selectionModel(), form_->ListView1Details->selectionModel());
  EXPECT_EQ(form_->ListView1Icons->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(form_->ListView1Details->isSortingEnabled());
  EXPECT_EQ(form_->ListModel()->headerData(0, Qt::Horizontal), QStringLiteral("名称"));
  EXPECT_EQ(form_->ListModel()->headerData(1, Qt::Horizontal), QStringLiteral("大小"));

  SelectRow(*form_, 1);
  form_->IconI1->trigger();
  EXPECT_EQ(form_->ActiveListView(), form_->ListView1Icons);
  EXPECT_EQ(form_->ListView1Icons->viewMode(), QListView::IconMode);
  EXPECT_EQ(form_->ListView1Icons->iconSize(), QSize(32, 32));
  EXPECT_TRUE(form_->ListView1Icons->selectionModel()->isRowSelected(1, {}));

  form_->smallicon1->trigger();
  EXPECT_EQ(form_->ListView1Icons->viewMode(), QListView::ListMode);
  EXPECT_EQ(form_->ListView1Icons->flow(), QListView::LeftToRight);
  EXPECT_EQ(form_->ListView1Icons->iconSize(), QSize(16, 16));

  form_->ListL1->trigger();
  EXPECT_EQ(form_->ListView1Icons->flow(), QListView::TopToBottom);
  EXPECT_TRUE(form_->ListView1Icons->isWrapping());

  form_->report1->trigger();
  EXPECT_EQ(form_->ActiveListView(), form_->ListView1Details);
  EXPECT_TRUE(form_->ListView1Details->selectionModel()->isRowSelected(1, {}));
}

TEST_F(MainWindowTest, RowsClickedInAnIconStyleShowSelectedWholeInTheDetails) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  form_->icon1Click();
  auto* view = form_->ListView1Icons;
  const QRect first = view->visualRect(form_->ListModel()->index(0, 0));
  const QRect last = view->visualRect(form_->ListModel()->index(2, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, last.center());
  form_->report1Click();
  QItemSelectionModel* selection = form_->ListView1Details->selectionModel();
  EXPECT_TRUE(selection->isRowSelected(0, {}));
  EXPECT_FALSE(selection->isRowSelected(1, {}));
  EXPECT_TRUE(selection->isRowSelected(2, {}));
}

TEST_F(MainWindowTest, FolderPaneTogglesClosesAndComesBackAtHalfTheWidthOnResize) {
  ShowActive(*form_);
  form_->resize(800, 600);
  QTRY_COMPARE(form_->width(), 800);
  const int halfWidth = form_->frameGeometry().width() / 2;
  EXPECT_EQ(form_->FolderPaneWidth(), halfWidth);
  EXPECT_EQ(form_->StatusPanel0->width(), form_->frameGeometry().width() - 200);
  EXPECT_EQ(form_->Ppath->width(), form_->frameGeometry().width() - 100);
  EXPECT_FALSE(form_->Ppath->isVisible());

  form_->SpeedButton4->click();
  EXPECT_EQ(form_->FolderPaneWidth(), 1);
  form_->FolderD1->trigger();
  EXPECT_EQ(form_->FolderPaneWidth(), 300);

  QTest::mouseClick(form_->Label3, Qt::LeftButton);
  EXPECT_EQ(form_->FolderPaneWidth(), 1);

  form_->resize(700, 600);
  QTRY_COMPARE(form_->FolderPaneWidth(), form_->frameGeometry().width() / 2);
}

TEST_F(MainWindowTest, DraggingTheSplitterToThreePixelsOrLessClosesThePaneToOne) {
  ShowActive(*form_);
  QSplitterHandle* handle = form_->Splitter1->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  for (int target : {3, 2}) {
    form_->SpeedButton4->click();
    if (form_->FolderPaneWidth() == 1) form_->SpeedButton4->click();
    ASSERT_EQ(form_->FolderPaneWidth(), 300);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(300 - target, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(300 - target, 0));
    EXPECT_EQ(form_->FolderPaneWidth(), 1) << target;
  }
  form_->SpeedButton4->click();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip - QPoint(296, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(296, 0));
  EXPECT_EQ(form_->FolderPaneWidth(), 4);
}

TEST_F(MainWindowTest, ComponentsCarryTheirCaptionsHintsAndSizes) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("TallyscopeV4.0        Tallyscope team"));
  EXPECT_EQ(form_->SpeedButton1->text(), QStringLiteral("打开"));
  EXPECT_EQ(form_->SpeedButton1->toolTip(), QStringLiteral("打开一个KT文件"));
  EXPECT_EQ(form_->SpeedButton2->text(), QStringLiteral("新建"));
  EXPECT_EQ(form_->SpeedButton2->toolTip(), QStringLiteral("创建一个KT和一个KL文件"));
  EXPECT_EQ(form_->SpeedButton3->text(), QStringLiteral("查找"));
  EXPECT_EQ(form_->SpeedButton4->text(), QStringLiteral("文件夹"));
  EXPECT_EQ(form_->SpeedButton5->text(), QStringLiteral("向上"));
  EXPECT_EQ(form_->SpeedButton4->geometry(), QRect(182, 0, 70, 22));
  EXPECT_EQ(form_->ToolButton1->menu(), form_->PopupMenu1);
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("  地 址："));
  EXPECT_EQ(form_->Label1->text(), QStringLiteral("文件夹"));
  EXPECT_EQ(form_->Label3->text(), QStringLiteral("X "));
  EXPECT_EQ(form_->Ppath->size(), QSize(529, 41));
  EXPECT_EQ(form_->TreeView1->indentation(), 23);
  EXPECT_EQ(form_->TreeView1->focusPolicy(), Qt::ClickFocus);
  EXPECT_EQ(form_->ListView1Details->header()->minimumSectionSize(), 30);

  std::vector<std::string> menu;
  for (QAction* top : form_->MainMenu1->actions()) {
    menu.push_back(top->text().toStdString());
    for (QAction* item : top->menu()->actions()) menu.push_back(" " + item->text().toStdString());
  }
  EXPECT_THAT(menu, ElementsAre("  文件 (&F)", " 打开KT文件 ......        ", " 新建KT文件 ......        ",
                                " 关闭  ", " 编辑 (&E)", " 查找  ......", " 文件夹", " 视图 (&V)", " 图标",
                                " 列表", " 平铺", " 详细信息", " 帮助  (&H)", " 关于.. .... "));
  std::vector<std::string> popup;
  for (QAction* item : form_->PopupMenu1->actions()) popup.push_back(item->text().toStdString());
  EXPECT_THAT(popup, ElementsAre("打开(&O)", "图标(&I)", "列表(&L)", "平铺(&S)", "详细信息(&R)", "刷新"));
}

TEST_F(MainWindowTest, MenuItemsReportTheirTableSizes) {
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
  QStyle* style = form_->file1->style();
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  QStyleOptionMenuItem empty;
  empty.menuItemType = QStyleOptionMenuItem::Normal;
  empty.font = form_->file1->font();
  for (const Expected& item : table) {
    QStyleOptionMenuItem option = empty;
    option.text = item.caption;
    const QSize reported =
        style->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(10, 10), form_->file1);
    const int withGutter =
        fusion->sizeFromContents(QStyle::CT_MenuItem, &empty, item.size, form_->file1).width();
    EXPECT_GT(withGutter, item.size.width());
    EXPECT_EQ(reported, QSize(withGutter, item.size.height()))
        << item.caption.toStdString();
  }
  for (const QString& caption : {QStringLiteral("  文件 (&F)"), QStringLiteral(" 编辑 (&E)"),
                                 QStringLiteral(" 帮助  (&H)")}) {
    QStyleOptionMenuItem option;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = caption;
    EXPECT_EQ(form_->MainMenu1->style()->sizeFromContents(QStyle::CT_MenuBarItem, &option,
                                                          QSize(10, 10), form_->MainMenu1),
              QSize(80, 20));
  }
  QStyleOptionMenuItem plain;
  plain.menuItemType = QStyleOptionMenuItem::Normal;
  plain.text = QStringLiteral("关闭  ");
  plain.font = form_->file1->font();
  EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &plain, QSize(10, 10), form_->file1),
            fusion->sizeFromContents(QStyle::CT_MenuItem, &plain, QSize(10, 10), form_->file1));
}

// The first column of dark pixels of a menu item drawn with this caption.
int CaptionInkStart(QStyle* style, QMenu* menu, const QString& caption, int maxIconWidth) {
  QStyleOptionMenuItem option;
  option.initFrom(menu);
  option.menuItemType = QStyleOptionMenuItem::Normal;
  option.text = caption;
  option.font = menu->font();
  option.maxIconWidth = maxIconWidth;
  option.rect = QRect(0, 0, 240, 20);
  QImage image(option.rect.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    style->drawControl(QStyle::CE_MenuItem, &option, &painter, menu);
  }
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
  QStyle* style = form_->file1->style();
  for (int maxIconWidth : {0, 16, 20, 24, 32}) {
    EXPECT_EQ(CaptionInkStart(style, form_->file1, QStringLiteral("打开KT文件 ......        "),
                              maxIconWidth),
              CaptionInkStart(style, form_->file1, QStringLiteral("打开KT文件"), maxIconWidth))
        << maxIconWidth;
  }
}

TEST_F(MainWindowTest, AGbkCatalogShowsChineseNamesAndListsItsFolders) {
  form_->OpenCatalog(Q(FixturePath("catalogs/gbk-windows.KT")));
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(form_->TreeModel()->IndexOf(0).data().toString().startsWith(QStringLiteral("资料")));
  EXPECT_EQ(form_->Edit2->text(), QStringLiteral("资料"));
  ASSERT_GE(form_->ListModel()->rowCount(), 2);
  EXPECT_EQ(form_->ListModel()->index(0, 0).data().toString(), QStringLiteral("嘰"));
  SelectRow(*form_, 0);
  form_->ListView1DblClick();
  EXPECT_EQ(form_->CurrentFolderNode, 1);
  EXPECT_THAT(Rows(*form_), ::testing::Contains("表格 嘰.txt|3KB"));
}

TEST_F(MainWindowTest, FileIconsComeFromTheMimeTypeAndExtensionsShareACacheEntry) {
  const std::string tree = temp_ / "icons.KT";
  WriteFile(tree, "R        1KB\r\n\tB.ZIP        1KB\r\n\tx.zip        1KB\r\n");
  WriteFile(temp_ / "icons.kl",
            "folder:/R\r\n         A.TXT        1KB\r\n         b.txt        1KB\r\n"
            "         noext        1KB\r\n         x.zip        1KB\r\n         y.ZIP        1KB\r\n");
  form_->OpenCatalog(Q(tree));
  ASSERT_TRUE(errors_.empty());
  EXPECT_THAT(Rows(*form_), ElementsAre("B.ZIP|1KB", "A.TXT|1KB", "b.txt|1KB", "noext|1KB",
                                        "x.zip|1KB", "y.ZIP|1KB"));
  EXPECT_EQ(RowIcon(*form_, 0), form_->FolderIconIndex);
  EXPECT_EQ(RowIcon(*form_, 1), RowIcon(*form_, 2));
  EXPECT_EQ(RowIcon(*form_, 4), form_->ZipIconIndex);
  EXPECT_EQ(RowIcon(*form_, 5), form_->ZipIconIndex);  // lower-cased before the look-up
  auto& icons = form_->Icons();
  EXPECT_EQ(icons.Key(RowIcon(*form_, 1)), QStringLiteral("text/plain"));
  EXPECT_EQ(icons.Key(form_->ZipIconIndex), QStringLiteral("application/zip"));
  for (int32_t special : {form_->FolderIconIndex, form_->OpenFolderIconIndex, form_->ZipIconIndex}) {
    EXPECT_FALSE(icons.Icon(special).isNull());
  }
  EXPECT_NE(RowIcon(*form_, 3), RowIcon(*form_, 1));
  EXPECT_EQ(NodeIcon(*form_, 1), form_->FolderIconIndex);  // B.ZIP is a folder
  EXPECT_EQ(NodeIcon(*form_, 2), form_->ZipIconIndex);
  // One cache entry per extension: ".txt", "", ".zip".
  EXPECT_EQ(form_->IconCache.Size(), 3u);
}

TEST_F(MainWindowTest, OnlyZipFilesShareTheArchiveIcon) {
  // ".zipx" files have the MIME type of ".zip" ones, but their rows cannot be
  // entered: they must not carry the index that lets a row be entered.
  const int32_t zipx = form_->Icons().IndexForExtension(".zipx", tallyscope::TextEncoding::Utf8);
  EXPECT_NE(zipx, form_->ZipIconIndex);
  EXPECT_NE(zipx, form_->FolderIconIndex);
  EXPECT_EQ(form_->Icons().IndexForExtension(".zip", tallyscope::TextEncoding::Utf8),
            form_->ZipIconIndex);
}

TEST_F(MainWindowTest, ClosingEmptiesTheEntryListAndSetsAbortScan) {
  form_->OpenCatalog(Q(WorkCatalog()));
  ShowActive(*form_);
  QSignalSpy closing(form_.get(), &MainWindow::formClosing);
  bool abortSeenBySignal = false;
  QObject::connect(form_.get(), &MainWindow::formClosing, [&] {
    abortSeenBySignal = form_->AbortScan && form_->EntryList.empty();
  });
  form_->close1->trigger();
  EXPECT_EQ(closing.count(), 1);
  EXPECT_TRUE(abortSeenBySignal);
  EXPECT_EQ(form_->ListModel()->rowCount(), 0);
}

TEST_F(MainWindowTest, HooksForTheOtherWindowsAreCalled) {
  int created = 0;
  int registered = 0;
  form_->onCreate = [&] { ++created; };
  form_->onRegisterFileType = [&] { ++registered; };
  form_->SpeedButton2->click();
  form_->create1->trigger();
  EXPECT_EQ(created, 2);
  ShowActive(*form_);
  form_->hide();
  form_->show();
  EXPECT_EQ(registered, 1);

  QWidget find;
  QWidget about;
  form_->SetFindWindow(&find);
  form_->SetAboutWindow(&about);
  form_->SpeedButton3->click();
  form_->help2->trigger();
  EXPECT_TRUE(find.isVisible());
  EXPECT_TRUE(about.isVisible());
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(MainWindowTest, BothModelsPassTheModelTester) {
  auto treeTester = std::make_unique<QAbstractItemModelTester>(
      form_->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto listTester = std::make_unique<QAbstractItemModelTester>(
      form_->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  form_->OpenCatalog(Q(FixturePath("browser/sample.KT")));
  ASSERT_TRUE(errors_.empty());
  for (tallyscope::NodeIndex node = 0; node < form_->Tree().Size(); ++node) {
    form_->SelectNode(node);
  }
  form_->OpenCatalog(Q(WorkCatalog()));
  form_->SelectNode(3);
  form_->OpenCatalog(Q(temp_ / "missing.KT"));
}

}  // namespace
