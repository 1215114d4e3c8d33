/*
 * Drives CompareWindow through its widgets and models with two small catalogs written in SetUp,
 * one with Windows header paths and one with POSIX ones. Both sides of each comparison are
 * therefore known: A gains a3 and loses a2, B is unchanged, C exists only in the older catalog and
 * D only in the newer. A comparison ends by emitting comparisonFinished, so tests wait on that
 * signal before reading the folder model, the entry model, the summary label or the saved text.
 * Messages go to a reporter the fixture replaces, which collects them in errors_.
 */
#include "compare/ui/compare_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QColor>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

#include "compare/difference_text.h"
#include "compare/ui/compared_entry_model.h"
#include "compare/ui/folder_comparison_model.h"
#include "compare/ui/state_marks.h"
#include "compare_parts.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using ui::ComparedEntryModel;
using ui::FolderComparisonModel;
using ui::CompareWindow;
using testing::EntryModelOf;
using testing::FolderModelOf;
using testing::Part;

// Blanks between name and size in both tree and list lines.
const std::string kGap(8, ' ');
// File lines in the list files are indented by these blanks; folder headers are not.
const std::string kIndent(9, ' ');

// Root r: A gets a file and loses one, B stays, C goes, D comes.
class CompareWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Older catalog: root r of 9KB with folders A, B and C, its headers rooted at D:\r.
    WriteFile(dir_ / "old.KT", "r" + kGap + "9KB\r\n\tA" + kGap + "3KB\r\n\tB" + kGap +
                                   "1KB\r\n\tC" + kGap + "5KB\r\n");
    WriteFile(dir_ / "old.kl", "folder:D:\\r\r\n" + kIndent + "top.txt" + kGap + "1KB\r\n" +
                                   "folder:D:\\r\\A\r\n" + kIndent + "a1" + kGap + "1KB\r\n" +
                                   kIndent + "a2" + kGap + "2KB\r\n" + "folder:D:\\r\\B\r\n" +
                                   kIndent + "b1" + kGap + "1KB\r\n" + "folder:D:\\r\\C\r\n" +
                                   kIndent + "c1" + kGap + "5KB\r\n");
    // Newer catalog: D replaces C and a3 replaces a2, headers under /media/r, and the root grows
    // to 12KB.
    WriteFile(dir_ / "new.KT", "r" + kGap + "12KB\r\n\tA" + kGap + "4KB\r\n\tB" + kGap +
                                   "1KB\r\n\tD" + kGap + "7KB\r\n");
    WriteFile(dir_ / "new.kl", "folder:/media/r\r\n" + kIndent + "top.txt" + kGap + "1KB\r\n" +
                                   "folder:/media/r/A\r\n" + kIndent + "a1" + kGap + "1KB\r\n" +
                                   kIndent + "a3" + kGap + "3KB\r\n" + "folder:/media/r/B\r\n" +
                                   kIndent + "b1" + kGap + "1KB\r\n" + "folder:/media/r/D\r\n" +
                                   kIndent + "d1" + kGap + "7KB\r\n");
    // Collects messages so tests can assert that none or exactly one arrived.
    window_.SetErrorReporter([this](const QString& message) { errors_ << message; });
  }

  void CompareAndWait(const std::string& older, const std::string& newer) {
    // The spy is made before Compare so that an early finish is not missed; a failed comparison
    // emits the signal as well.
    QSignalSpy finished(&window_, &CompareWindow::comparisonFinished);
    window_.Compare(QString::fromStdString(older), QString::fromStdString(newer));
    ASSERT_TRUE(finished.wait(10000));
  }

  // Column 0 texts of the parent's rows as the model shows them now, filter included.
  QStringList FolderNames(const QModelIndex& parent) const {
    QStringList names;
    const FolderComparisonModel& model = *FolderModelOf(window_);
    for (int row = 0; row < model.rowCount(parent); ++row) {
      names << model.index(row, 0, parent).data().toString();
    }
    return names;
  }

  TempDir dir_;
  CompareWindow window_;
  QStringList errors_;
};

TEST_F(CompareWindowTest, TreeShowsStateCountsAndSizesOfChangedFolders) {
  // Attached before the comparison so they check every model change made while loading, and stop
  // on the first inconsistency.
  QAbstractItemModelTester folderTester(FolderModelOf(window_),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester entryTester(EntryModelOf(window_),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  CompareAndWait(dir_ / "old.KT", dir_ / "new.KT");
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_TRUE(Part<QCheckBox>(window_, "onlyChangedBox")->isChecked());
  EXPECT_TRUE(Part<QPushButton>(window_, "saveButton")->isEnabled());
  // Two added (D and a3), two removed (C and a2), none changed; the sizes are the roots' 9KB and
  // 12KB.
  EXPECT_EQ(Part<QLabel>(window_, "summaryLabel")->text().toStdString(),
            "新增 2 项，删除 2 项，变化 0 项；大小 9KB → 12KB");

  const FolderComparisonModel& model = *FolderModelOf(window_);
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex root = model.index(0, 0);
  EXPECT_EQ(root.data().toString(), "r");
  // Unchanged B is hidden; C, only in the older tree, follows what the newer
  // one has after B.
  EXPECT_EQ(FolderNames(root), (QStringList{"A", "D", "C"}));
  const auto cell = [&](int row, int column) { return model.index(row, column, root); };
  // A gained one file and lost one; only non-zero counts appear, each with its sign.
  EXPECT_EQ(cell(0, FolderComparisonModel::CountsColumn).data().toString(), "+1 -1");
  EXPECT_EQ(cell(0, FolderComparisonModel::SizeColumn).data().toString(), "3KB → 4KB");
  // Added or removed folders show their state sign and word instead of counts, and a dash for the
  // missing side's size.
  EXPECT_EQ(cell(1, FolderComparisonModel::CountsColumn).data().toString(), "+ 新增");
  EXPECT_EQ(cell(1, FolderComparisonModel::SizeColumn).data().toString(), "— → 7KB");
  EXPECT_EQ(cell(2, FolderComparisonModel::CountsColumn).data().toString(), "- 删除");
  EXPECT_EQ(cell(2, FolderComparisonModel::SizeColumn).data().toString(), "5KB → —");
  // The root sums every change below it.
  EXPECT_EQ(model.index(0, FolderComparisonModel::CountsColumn).data().toString(), "+2 -2");
  // Colour and an icon for every state, a word in the tip.
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(cell(row, 0).data(Qt::ForegroundRole).value<QBrush>().color().isValid());
    EXPECT_FALSE(cell(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  }
  EXPECT_EQ(cell(2, 0).data(Qt::ToolTipRole).toString(), "- 删除");
  // Changed, added and removed each get their own colour.
  EXPECT_NE(cell(0, 0).data(Qt::ForegroundRole), cell(1, 0).data(Qt::ForegroundRole));
  EXPECT_NE(cell(1, 0).data(Qt::ForegroundRole), cell(2, 0).data(Qt::ForegroundRole));

  Part<QCheckBox>(window_, "onlyChangedBox")->setChecked(false);
  // The root index is fetched again after the toggle in case the model rebuilt its rows; B now
  // shows between A and D, in the newer order.
  EXPECT_EQ(FolderNames(model.index(0, 0)), (QStringList{"A", "B", "D", "C"}));
  const QModelIndex b = model.index(1, 0, model.index(0, 0));
  EXPECT_FALSE(b.data(Qt::ForegroundRole).isValid());  // unchanged keeps the palette's colour
  EXPECT_EQ(b.data(Qt::ToolTipRole).toString(), "= 相同");
  EXPECT_EQ(model.index(1, FolderComparisonModel::SizeColumn, model.index(0, 0)).data().toString(),
            "1KB → 1KB");
}

TEST_F(CompareWindowTest, SelectedFolderListsItsEntriesWithBothSizes) {
  CompareAndWait(dir_ / "old.KT", dir_ / "new.KT");
  const ComparedEntryModel& entries = *EntryModelOf(window_);
  // The root is selected: only what changed in it shows.
  ASSERT_EQ(entries.rowCount(), 3);
  EXPECT_EQ(entries.Entry(0).name, "A");
  EXPECT_EQ(entries.Entry(0).state, EntryState::Changed);
  EXPECT_EQ(entries.Entry(1).name, "D");
  EXPECT_EQ(entries.Entry(2).name, "C");
  Part<QCheckBox>(window_, "onlyChangedBox")->setChecked(false);
  ASSERT_EQ(entries.rowCount(), 5);  // A B D C top.txt

  // Child(0, 0) is A, the comparison's first folder, whether or not the view hides any.
  window_.SelectFolder(window_.Comparison()->Child(0, 0));
  ASSERT_EQ(entries.rowCount(), 3);
  // Display text of one cell in the entry model.
  const auto text = [&](int row, int column) {
    return entries.index(row, column).data().toString().toStdString();
  };
  EXPECT_EQ(text(0, ComparedEntryModel::NameColumn), "a1");
  EXPECT_EQ(text(0, ComparedEntryModel::StateColumn), "= 相同");
  EXPECT_EQ(text(1, ComparedEntryModel::NameColumn), "a3");
  EXPECT_EQ(text(1, ComparedEntryModel::StateColumn), "+ 新增");
  // A missing size shows as a dash rather than an empty cell.
  EXPECT_EQ(text(1, ComparedEntryModel::OldSizeColumn), "—");
  EXPECT_EQ(text(1, ComparedEntryModel::NewSizeColumn), "3KB");
  // a2, found only in the older catalog, follows the newer entries.
  EXPECT_EQ(text(2, ComparedEntryModel::NameColumn), "a2");
  EXPECT_EQ(text(2, ComparedEntryModel::StateColumn), "- 删除");
  EXPECT_EQ(text(2, ComparedEntryModel::OldSizeColumn), "2KB");

  // A removed file shows in the main window from the older catalog.
  QString shownTree;
  QByteArray shownFolder, shownName;
  // Captures what the window hands on for display: the tree file, and the folder header path and
  // name as raw bytes.
  window_.SetEntryShower(
      [&](const QString& tree, const QByteArray& folder, const QByteArray& name) {
        shownTree = tree;
        shownFolder = folder;
        shownName = name;
      });
  emit Part<QTreeView>(window_, "entryView")->activated(entries.index(2, 0));
  // A removed file can only be shown from the older catalog, so its tree file and header path come
  // from it.
  EXPECT_EQ(shownTree.toStdString(), dir_ / "old.KT");
  EXPECT_EQ(shownFolder.toStdString(), "D:\\r\\A");
  EXPECT_EQ(shownName.toStdString(), "a2");
  emit Part<QTreeView>(window_, "entryView")->activated(entries.index(1, 0));
  // An added file resolves against the newer catalog's tree file and POSIX header.
  EXPECT_EQ(shownTree.toStdString(), dir_ / "new.KT");
  EXPECT_EQ(shownFolder.toStdString(), "/media/r/A");

  // A sub-folder row opens the folder in the tree.
  window_.SelectFolder(0);
  // Row 2 of the unfiltered root list is D, the third sub-folder.
  emit Part<QTreeView>(window_, "entryView")->activated(entries.index(2, 0));  // D
  // Activating a folder row moves the folder view's current index to it, and the entry list then
  // holds D's contents.
  EXPECT_EQ(FolderComparisonModel::FolderOf(Part<QTreeView>(window_, "folderView")->currentIndex()),
            window_.Comparison()->Child(0, 2));
  ASSERT_EQ(entries.rowCount(), 1);
  EXPECT_EQ(entries.Entry(0).name, "d1");
  EXPECT_EQ(entries.Entry(0).state, EntryState::Added);
}

TEST_F(CompareWindowTest, AsksForBothFilesAndSavesWhatTheCommandLinePrints) {
  QStringList titles;
  std::vector<std::string> answers = {dir_ / "old.KT", dir_ / "new.KT", dir_ / "saved"};
  size_t asked = 0;
  // Answers each file dialog from answers in turn; once they run out it returns false, which
  // counts as a cancel.
  window_.SetDialogRunner([&](QFileDialog& dialog) {
    titles << dialog.windowTitle();
    if (asked == answers.size()) return false;
    dialog.selectFile(QString::fromStdString(answers[asked++]));
    return true;
  });
  QSignalSpy finished(&window_, &CompareWindow::comparisonFinished);
  // Asks for the older file, then the newer one, and compares them.
  window_.AskAndCompare();
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(titles, (QStringList{"选择旧的KT文件", "选择新的KT文件"}));
  EXPECT_EQ(Part<QLineEdit>(window_, "olderEdit")->text().toStdString(), dir_ / "old.KT");

  // Takes the third answer as the save target.
  window_.SaveAsText();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  CatalogComparison comparison;
  comparison.Open(dir_ / "old.KT", dir_ / "new.KT");
  DifferenceText text(comparison);
  std::string expected;
  // The same formatter the command line uses, so the saved file must match it byte for byte.
  comparison.Run([&](const Difference& d) { text.Append(d, expected); });
  EXPECT_EQ(expected,
            "+\tD/\t7KB\n"
            "-\tC/\t5KB\n"
            "+\tA/a3\t3KB\n"
            "-\tA/a2\t2KB\n");
  EXPECT_EQ(ReadFile(dir_ / "saved.txt"), expected);  // the default suffix

  // A cancelled dialog changes nothing.
  window_.AskAndCompare();
  // The runner now returns false at the first dialog, so no comparison starts and the edits keep
  // their paths.
  EXPECT_FALSE(window_.Busy());
  EXPECT_EQ(Part<QLineEdit>(window_, "newerEdit")->text().toStdString(), dir_ / "new.KT");
}

TEST_F(CompareWindowTest, FailureIsReportedAndKeepsTheComparisonOnShow) {
  CompareAndWait(dir_ / "old.KT", dir_ / "new.KT");
  // The comparison on show, kept to check that a failed run does not replace it.
  const CatalogComparison* shown = window_.Comparison();
  // This returns because a failed comparison emits comparisonFinished too.
  CompareAndWait(dir_ / "old.KT", dir_ / "missing.KT");
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(
      errors_[0].startsWith("Cannot open file \"" + QString::fromStdString(dir_ / "missing.KT")))
      << errors_[0].toStdString();
  EXPECT_EQ(window_.Comparison(), shown);
  // The compare button is usable again after the failure.
  EXPECT_TRUE(Part<QPushButton>(window_, "compareButton")->isEnabled());
  // The earlier result's root row stays in the folder view.
  EXPECT_EQ(FolderModelOf(window_)->rowCount(), 1);
}

TEST(StateMarksTest, EveryStateReadsWithoutColour) {
  QStringList signs, words;
  for (const EntryState state :
       {EntryState::Unchanged, EntryState::Changed, EntryState::Added, EntryState::Removed}) {
    // Each state gets a sign, a word and a non-null icon, so none depends on colour alone.
    signs << ui::StateSign(state);
    words << ui::StateWord(state);
    EXPECT_FALSE(ui::StateIcon(state).isNull());
  }
  EXPECT_EQ(signs, (QStringList{"=", "~", "+", "-"}));
  EXPECT_EQ(words, (QStringList{"相同", "变化", "新增", "删除"}));
  EXPECT_EQ(ui::CountsText({}), "");
  // Zero counts are left out: with 0, 3 and 1 only the removed and changed parts remain.
  EXPECT_EQ(ui::CountsText({0, 3, 1}), "-3 ~1");
}

}  // namespace
}  // namespace tallyscope
