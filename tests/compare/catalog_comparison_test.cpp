/*
 * Checks CatalogComparison against pairs of small catalogs, some written on the fly and some read
 * from fixtures. WriteCatalog lays out a tree file and its list file. Diff opens both, runs the
 * comparison and turns each reported difference into a tab-separated line through DifferenceText.
 * The fixture's tree and sections describe one folder tree whose changed variant differs in three
 * files, so each test can vary one thing (section order, sibling order, blanks, missing sections,
 * repeated names, encodings) and expect a fixed text. Later tests read the folder tree, states,
 * counts, sizes and entries the comparison holds after Run, and the error raised when a list file
 * is absent.
 */
#include "compare/catalog_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_lines.h"
#include "catalog/error_text.h"
#include "compare/difference_text.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::FixturePath;
using testing::TempDir;
using testing::WriteFile;

// Used to build a root file line by hand, with extra blanks before the name and before the size.
const std::string kGap(kNameSizeGap);

// One folder's section: its header path and file lines.
struct Section {
  // Absolute folder path written after "folder:" as the section's header; the comparison places
  // the section by this path, not by where it stands in the file.
  std::string path;
  // File lines already formatted by FileLine, written below the header in this order.
  std::vector<std::string> lines;
};

// Writes <name>.KT and <name>.kl; gives the tree file's path.
std::string WriteCatalog(const TempDir& dir, const std::string& name,
                         const std::vector<std::string>& tree, const std::vector<Section>& sections,
                         const std::string& eol = "\r\n") {
  // Both texts end every line with the same eol, so a caller can switch a whole catalog from CRLF
  // to LF.
  std::string treeText, listText;
  for (const std::string& line : tree) treeText += line + eol;
  for (const Section& section : sections) {
    listText += "folder:" + section.path + eol;
    for (const std::string& line : section.lines) listText += line + eol;
  }
  // The list file shares the tree file's base name; the comparison is only given the tree path.
  WriteFile(dir / (name + ".KT"), treeText);
  WriteFile(dir / (name + ".kl"), listText);
  return dir / (name + ".KT");
}

// Returns every difference of newer against older as text, one line per difference; an empty
// string means the two catalogs agree.
std::string Diff(const std::string& older, const std::string& newer) {
  CatalogComparison comparison;
  comparison.Open(older, newer);
  DifferenceText text(comparison);
  std::string out;
  // Run calls the lambda once per difference in report order, and DifferenceText appends the
  // formatted line to out.
  comparison.Run([&](const Difference& d) { text.Append(d, out); });
  return out;
}

class CatalogComparisonTest : public ::testing::Test {
 protected:
  // A catalog of /r: root files, folder A with A1 (a section larger than
  // one small read), folder B.
  std::vector<std::string> tree_ = {TreeLine(0, "r", "1MB"), TreeLine(1, "A", "1MB"),
                                    TreeLine(2, "A1", "1MB"), TreeLine(1, "B", "1KB")};
  // With changed set, r2 grows from 2KB to 5KB, x1500.dat drops out of A1 and b2 is added to B;
  // these are the three lines the order test expects.
  std::vector<Section> Sections(bool changed) {
    Section root{
        "/r",
        {FileLine("r1", "1KB"), FileLine("r2", changed ? "5KB" : "2KB"), FileLine("r3", "3KB")}};
    Section a{"/r/A", {FileLine("a1", "1KB")}};
    Section a1{"/r/A/A1", {}};
    // 3000 lines make A1's section larger than one small read, so the section spans several reads;
    // skipping i == 1500 removes a file from its middle.
    for (int i = 0; i < 3000; ++i) {
      if (changed && i == 1500) continue;
      a1.lines.push_back(FileLine("x" + std::to_string(i) + ".dat", "1KB"));
    }
    Section b{"/r/B", {FileLine("b1", "1KB")}};
    if (changed) b.lines.push_back(FileLine("b2", "7KB"));
    return {root, a, a1, b};
  }
  TempDir dir_;
};

TEST_F(CatalogComparisonTest, SectionsInAnyOrderGiveTheSameDifferences) {
  const std::string expected =
      "~\tr2\t2KB\t5KB\n"
      "-\tA/A1/x1500.dat\t1KB\n"
      "+\tB/b2\t7KB\n";
  // All four pairings of plain and shuffled order must give the same text, so the result rests on
  // header paths and not on section position.
  for (const bool oldShuffled : {false, true}) {
    for (const bool newShuffled : {false, true}) {
      std::vector<Section> older = Sections(false), newer = Sections(true);
      // The catalogued folder's section stays first: its header is the
      // one every other header is built from. The others come backwards,
      // the big one read out of order.
      const auto shuffle = [](std::vector<Section> s) {
        // Index 0 is the root section; 3, 2, 1 put B, A1 and A in reverse.
        return std::vector<Section>{s[0], s[3], s[2], s[1]};
      };
      if (oldShuffled) older = shuffle(older);
      if (newShuffled) newer = shuffle(newer);
      const std::string a = WriteCatalog(dir_, "old", tree_, older);
      const std::string b = WriteCatalog(dir_, "new", tree_, newer);
      // The two flags go into the failure message so a failing pairing can be told apart; a
      // catalog compared with itself must report nothing.
      EXPECT_EQ(Diff(a, b), expected) << oldShuffled << newShuffled;
      EXPECT_EQ(Diff(a, a), "");
    }
  }
}

TEST_F(CatalogComparisonTest, SiblingsInAnotherOrderPairByName) {
  // Windows lists B before A where this system lists A first.
  const std::vector<std::string> reordered = {tree_[0], tree_[3], tree_[1], tree_[2]};
  std::vector<Section> sections = Sections(false);
  const std::string a = WriteCatalog(dir_, "old", tree_, sections);
  const std::string b =
      WriteCatalog(dir_, "new", reordered, {sections[0], sections[3], sections[1], sections[2]});
  // Folders are matched by name, so the swap alone gives no difference.
  EXPECT_EQ(Diff(a, b), "");
  // sections[1] is A's section; the rewritten new catalog gains one file there, reported once
  // under A.
  sections[1].lines.push_back(FileLine("a2", "1KB"));
  const std::string c =
      WriteCatalog(dir_, "new", reordered, {sections[0], sections[3], sections[1], sections[2]});
  EXPECT_EQ(Diff(a, c), "+\tA/a2\t1KB\n");
}

TEST_F(CatalogComparisonTest, LineEndsAndIndentationDoNotCount) {
  const std::string a = WriteCatalog(dir_, "old", tree_, Sections(false));
  std::vector<Section> sections = Sections(false);
  // Extra blanks before the name and the size, written with LF line ends below; the same name and
  // size are read, so nothing is reported.
  sections[0].lines[0] = "   r1" + kGap + "   1KB";  // other blanks, same name and size
  const std::string b = WriteCatalog(dir_, "new", tree_, sections, "\n");
  EXPECT_EQ(Diff(a, b), "");
}

TEST_F(CatalogComparisonTest, FolderWithoutSectionHasNoFiles) {
  const std::string a = WriteCatalog(dir_, "old", tree_, Sections(false));
  std::vector<Section> sections = Sections(false);
  // Index 1 is A's section, so folder A stays in the tree with no files listed.
  sections.erase(sections.begin() + 1);                      // A's section is missing
  sections.push_back({"/r/Z", {FileLine("stray", "1KB")}});  // and one for no folder
  const std::string b = WriteCatalog(dir_, "new", tree_, sections);
  // A's only file a1 counts as removed, but the folder itself is not reported since the tree still
  // has it. The file under /r/Z matches no tree folder and is not reported at all.
  EXPECT_EQ(Diff(a, b), "-\tA/a1\t1KB\n");
}

TEST_F(CatalogComparisonTest, RepeatedNamesPairInOrder) {
  // Two names that became the same when control bytes were written as '?'.
  std::vector<Section> older = Sections(false), newer = Sections(false);
  // Both sides hold two lines named a?b in B; they pair first with first and second with second,
  // so only the second pair, 2KB against 3KB, is reported.
  older[3].lines = {FileLine("a?b", "1KB"), FileLine("a?b", "2KB")};
  newer[3].lines = {FileLine("a?b", "1KB"), FileLine("a?b", "3KB")};
  EXPECT_EQ(Diff(WriteCatalog(dir_, "old", tree_, older), WriteCatalog(dir_, "new", tree_, newer)),
            "~\tB/a?b\t2KB\t3KB\n");
}

TEST_F(CatalogComparisonTest, DriveRootOnWindowsEqualsTheSameDiskHere) {
  // gbk-drive-root: E:\ with 笔记.txt and 图片\嘰.txt, in GBK.
  const std::string here =
      WriteCatalog(dir_, "here", {TreeLine(0, "cd", "5KB"), TreeLine(1, "图片", "3KB")},
                   {{"/media/cd", {FileLine("笔记.txt", "2KB")}},
                    {"/media/cd/图片", {FileLine("嘰.txt", "3KB")}}});
  const std::string windows = FixturePath("catalogs/gbk-drive-root.KT");
  // The root folders differ in name and header path yet compare equal in both directions, since
  // files are matched by path below the catalogued folder.
  EXPECT_EQ(Diff(windows, here), "");
  EXPECT_EQ(Diff(here, windows), "");
}

TEST_F(CatalogComparisonTest, FoldersCarryStateCountsAndEntries) {
  // The reference catalog taken on Windows, then here after b.jpg was
  // removed, c.jpg added, readme.txt changed inside old.zip and a folder new
  // added.
  const std::string newer = WriteCatalog(
      dir_, "new",
      {TreeLine(0, "Work", "    1.12GB"), TreeLine(1, "Albums", "2MB"), TreeLine(2, "2004", "1KB"),
       TreeLine(1, "new", "1KB"), TreeLine(1, "old.zip", "70KB")},
      {{"/media/cd/Work", {FileLine("notes.txt", "2KB"), FileLine("old.zip", "70KB")}},
       {"/media/cd/Work/Albums", {FileLine("a.jpg", "2MB")}},
       {"/media/cd/Work/Albums/2004", {FileLine("c.jpg", "1KB")}},
       {"/media/cd/Work/new", {FileLine("n.txt", "1KB")}},
       {"/media/cd/Work/old.zip", {FileLine("readme.txt", "2KB")}}});
  // Built by hand like Diff so that the summary Run returns, and the comparison's state after Run,
  // can be checked.
  CatalogComparison comparison;
  comparison.Open(FixturePath("catalogs/work-windows.KT"), newer);
  DifferenceText text(comparison);
  std::string out;
  const ComparisonSummary summary =
      comparison.Run([&](const Difference& d) { text.Append(d, out); });
  // Folder lines of a folder come first, then its own files, then deeper folders in tree order;
  // old.zip is a changed file in the root, and its member is reported under the archive's path.
  EXPECT_EQ(out,
            "+\tnew/\t1KB\n"
            "~\told.zip\t69KB\t70KB\n"
            "+\tAlbums/2004/c.jpg\t1KB\n"
            "-\tAlbums/2004/b.jpg\t1.12GB\n"
            "~\told.zip/readme.txt\t1KB\t2KB\n");
  // Two changed files: old.zip itself and readme.txt inside it.
  EXPECT_EQ(summary.addedFolders, 1u);
  EXPECT_EQ(summary.addedFiles, 1u);
  EXPECT_EQ(summary.removedFiles, 1u);
  EXPECT_EQ(summary.changedFiles, 2u);

  // The archive old.zip counts among the root's three child folders, after Albums and new.
  ASSERT_EQ(comparison.ChildCount(0), 3);
  const UnionIndex albums = comparison.Child(0, 0), fresh = comparison.Child(0, 1),
                   zip = comparison.Child(0, 2);
  EXPECT_EQ(comparison.Name(albums), "Albums");
  EXPECT_EQ(comparison.Name(fresh), "new");
  // Row is the position among siblings and Parent the parent's index; the root is index 0.
  EXPECT_EQ(comparison.Row(zip), 2);
  EXPECT_EQ(comparison.Parent(zip), 0);
  // Folder paths end with a slash, like the folder lines of the text output.
  EXPECT_EQ(comparison.RelativePath(comparison.Child(albums, 0)), "Albums/2004/");
  EXPECT_EQ(comparison.State(0), EntryState::Changed);
  EXPECT_EQ(comparison.State(albums), EntryState::Changed);
  EXPECT_EQ(comparison.State(fresh), EntryState::Added);
  EXPECT_EQ(comparison.State(zip), EntryState::Changed);
  // Root counts cover the whole tree: added is the new folder and c.jpg, removed is b.jpg, changed
  // is old.zip and readme.txt.
  const DifferenceCounts& all = comparison.Counts(0);
  EXPECT_EQ(all.added, 2u);
  EXPECT_EQ(all.removed, 1u);
  EXPECT_EQ(all.changed, 2u);
  // Albums counts c.jpg and b.jpg from its sub-folder 2004.
  EXPECT_EQ(comparison.Counts(albums).Total(), 2u);
  EXPECT_EQ(comparison.OldSize(albums), "1.12GB");
  EXPECT_EQ(comparison.NewSize(albums), "2MB");
  // A folder found only in the newer catalog has no older size, given as an empty string.
  EXPECT_EQ(comparison.OldSize(fresh), "");
  // true picks the newer catalog's header path and false the older one's, each as that catalog
  // wrote it.
  EXPECT_EQ(comparison.CatalogFolderPath(albums, true), "/media/cd/Work/Albums");
  EXPECT_EQ(comparison.CatalogFolderPath(albums, false), "D:\\Work\\Albums");

  // The archive is one row, a file that opens its folder.
  const std::vector<ComparedEntry> entries = comparison.Entries(0);
  // Sub-folders come first, then files; old.zip is both a file line and a folder, yet it yields
  // one entry.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "Albums");
  EXPECT_TRUE(entries[0].isFolder);
  EXPECT_EQ(entries[0].state, EntryState::Changed);
  EXPECT_EQ(entries[1].name, "new");
  EXPECT_EQ(entries[1].state, EntryState::Added);
  EXPECT_EQ(entries[1].oldSize, "");
  EXPECT_EQ(entries[1].newSize, "1KB");
  EXPECT_EQ(entries[2].name, "notes.txt");
  EXPECT_FALSE(entries[2].isFolder);
  EXPECT_EQ(entries[2].state, EntryState::Unchanged);
  EXPECT_EQ(entries[2].oldSize, "2KB");
  EXPECT_EQ(entries[2].newSize, "2KB");
  EXPECT_EQ(entries[3].name, "old.zip");
  EXPECT_FALSE(entries[3].isFolder);
  // The entry carries the archive's folder index, so opening it reaches the archive's contents.
  EXPECT_EQ(entries[3].node, zip);
  EXPECT_EQ(entries[3].state, EntryState::Changed);

  // Every entry inside an added folder is itself added.
  const std::vector<ComparedEntry> inAdded = comparison.Entries(fresh);
  ASSERT_EQ(inAdded.size(), 1u);
  EXPECT_EQ(inAdded[0].name, "n.txt");
  EXPECT_EQ(inAdded[0].state, EntryState::Added);
  const std::vector<ComparedEntry> in2004 = comparison.Entries(comparison.Child(albums, 0));
  ASSERT_EQ(in2004.size(), 2u);
  EXPECT_EQ(in2004[0].name, "c.jpg");
  // The newer-only c.jpg comes before the older-only b.jpg, which keeps its older size.
  EXPECT_EQ(in2004[1].name, "b.jpg");
  EXPECT_EQ(in2004[1].state, EntryState::Removed);
  EXPECT_EQ(in2004[1].oldSize, "1.12GB");
}

TEST_F(CatalogComparisonTest, GbkNamesComeOutInUtf8) {
  CatalogComparison comparison;
  comparison.Open(FixturePath("catalogs/gbk-windows.KT"),
                  FixturePath("catalogs/gbk-drive-root.KT"));
  std::string out;
  DifferenceText text(comparison);
  comparison.Run([&](const Difference& d) { text.Append(d, out); });
  // Names are converted to UTF-8 for the text output.
  EXPECT_EQ(out, "+\t图片/\t3KB\n-\t嘰/\t2MB\n");
  EXPECT_EQ(comparison.Name(0), "E:\\");
  const std::vector<ComparedEntry> entries = comparison.Entries(comparison.Child(0, 1));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "子");
  EXPECT_EQ(entries[1].name, "表格 嘰.txt");
  // catalogName keeps the bytes as the older catalog stores them, while name holds the UTF-8 form.
  EXPECT_EQ(entries[1].catalogName, "\xB1\xED\xB8\xF1 \x87\x5C.txt");  // GBK, for the main window
  EXPECT_EQ(entries[1].state, EntryState::Removed);
  // The older header path comes back as raw catalog bytes too; the newer one is empty because this
  // folder exists only in the older catalog.
  EXPECT_EQ(comparison.CatalogFolderPath(comparison.Child(0, 1), false),
            "D:\\\xD7\xCA\xC1\xCF\\\x87\x5C");
  EXPECT_EQ(comparison.CatalogFolderPath(comparison.Child(0, 1), true), "");
  EXPECT_EQ(comparison.CatalogFolderPath(0, true), "E:\\");
}

TEST_F(CatalogComparisonTest, MissingListFileIsAnError) {
  const std::string a = WriteCatalog(dir_, "old", tree_, Sections(false));
  // A tree file with no list file beside it.
  WriteFile(dir_ / "lone.KT", TreeLine(0, "r", "1KB") + "\r\n");
  CatalogComparison comparison;
  comparison.Open(a, dir_ / "lone.KT");
  // Open accepts the pair; the missing list file only shows up when Run reads it and throws
  // CatalogError.
  EXPECT_THROW(comparison.Run([](const Difference&) {}), CatalogError);
}

}  // namespace
}  // namespace tallyscope
