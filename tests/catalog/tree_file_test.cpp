/*
 * Tests how a tree catalog is read into a CatalogTree. Each line becomes one node in file order,
 * its depth is the count of leading tabs or spaces, and a line may go at most one level deeper
 * than the node before it. LoadTreeBytes parses text, while LoadTreeFile opens a file first. The
 * tests compare the result as an outline and check its links with ExpectConsistent. They also fix
 * what happens to a tree that already holds nodes when the file cannot be opened or a level is
 * wrong.
 */
#include "catalog/tree_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/error_text.h"
#include "support/temp_dir.h"
#include "tree_test_support.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::ExpectConsistent;
using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::Outline;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;
using Lines = std::vector<std::string>;

struct LoadCase {
  const char* name;
  std::string bytes;
  Lines outline;                     // one '>' per level, then the node's text
  std::optional<std::string> error;  // the level error, if the load fails
};

class LoadTreeBytesTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTreeBytesTest, BuildsTheOutline) {
  const LoadCase& c = GetParam();
  CatalogTree tree;
  // The stale node must vanish, since no expected outline, not even the empty one, contains it.
  tree.AddNodeText(kNoNode, "stale node of an earlier catalog");
  try {
    LoadTreeBytes(c.bytes, tree);
    EXPECT_FALSE(c.error) << "expected: " << *c.error;
  } catch (const CatalogError& error) {
    ASSERT_TRUE(c.error) << "unexpected: " << error.what();
    EXPECT_EQ(error.what(), *c.error);
  }
  EXPECT_EQ(Outline(tree), c.outline);
  ExpectConsistent(tree);
}

// The first line is top level whatever its indentation, and later levels are measured against that
// depth 0, so two tabs after it fail. A failing load keeps the nodes before the bad line, and the
// error quotes the line's text without its indentation but with any trailing bytes. CR, LF and CR
// LF each end a line, LF CR gives an empty line, and a NUL ends the text.
INSTANTIATE_TEST_SUITE_P(
    Rules, LoadTreeBytesTest,
    ::testing::Values(
        LoadCase{"EmptyFileGivesEmptyTree", "", {}, {}},
        LoadCase{"LineBreakAloneIsOneEmptyNode", "\r\n", {""}, {}},
        LoadCase{"SiblingsChildrenAndBackUp",
                 "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n\te\r\nf\r\n",
                 {"a", ">b", ">>c", ">>>d", ">e", "f"}, {}},
        LoadCase{"FirstLineIndentedIsTopLevel", "\t\t\ta\r\n\tb\r\n\tc\r\nd\r\n",
                 {"a", ">b", ">c", "d"}, {}},
        LoadCase{"NextLineMeasuredAgainstDepthZero", "\t\ta\r\n\t\tb\r\n", {"a"},
                 "Invalid level (2) for item \"b\""},
        LoadCase{"LevelJumpKeepsTheNodesBefore",
                 "Work        1MB\r\n\tAlbums        1MB\r\n\t\t\t2004        1MB\r\n\tx\r\n",
                 {"Work        1MB", ">Albums        1MB"},
                 "Invalid level (3) for item \"2004        1MB\""},
        LoadCase{"LevelErrorQuotesTextWithoutIndentation", "a\r\n \t \tb c \t\r\n", {"a"},
                 "Invalid level (4) for item \"b c \t\""},
        LoadCase{"EmptyLineInTheMiddleIsTopLevel", "a\r\n\tb\r\n\r\n\tc\r\n",
                 {"a", ">b", "", ">c"}, {}},
        LoadCase{"BlankCountsAsLevel", "a\r\n b\r\n \tc\r\n\t d\r\n  e\r\n",
                 {"a", ">b", ">>c", ">>d", ">>e"}, {}},
        LoadCase{"NoFinalLineBreak", "a\r\n\tb", {"a", ">b"}, {}},
        LoadCase{"NothingRemovedAtTheEnd", "a \t\x01\r\n", {"a \t\x01"}, {}},
        LoadCase{"CrAloneAndLfAloneEndLines", "a\r\tb\n\t\tc\r\n\td", {"a", ">b", ">>c", ">d"},
                 {}},
        LoadCase{"LfCrIsTwoLineBreaks", "a\n\r\tb\r\n", {"a", "", ">b"}, {}},
        LoadCase{"NulEndsTheText", std::string("a\r\n\tb\0\r\n\t\t\t\tbad\r\n", 17), {"a", ">b"},
                 {}},
        LoadCase{"NulAtTheStartGivesEmptyTree", std::string("\0a\r\n", 4), {}, {}},
        LoadCase{"GbkBackslashTrailByteIsText", "\xD7\xCA\xC1\xCF\r\n\t\x87\x5C\r\n",
                 {"\xD7\xCA\xC1\xCF", ">\x87\x5C"}, {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(LoadTreeBytesTest, SameTreeWithOrWithoutFinalLineBreak) {
  CatalogTree with, without;
  LoadTreeBytes("a\r\n\tb\r\n\t\tc\r\n", with);
  LoadTreeBytes("a\r\n\tb\r\n\t\tc", without);
  EXPECT_EQ(Outline(with), Outline(without));
}

TEST(LoadTreeFileTest, ReferenceCatalogNodesFollowTheLines) {
  CatalogTree tree;
  LoadTreeFile(FixturePath("catalogs/work-windows.KT"), tree);
  // The absolute index of a node is its line in the file.
  EXPECT_EQ(Outline(tree), (Lines{"Work            1.12GB", ">Albums            1.12GB",
                                  ">>2004            1.12GB", ">old.zip        69KB"}));
  ExpectConsistent(tree);
  EXPECT_EQ(tree.ChildCount(kNoNode), 1);
  EXPECT_EQ(tree.Child(0, 0), 1);
  EXPECT_EQ(tree.Child(0, 1), 3);
  EXPECT_EQ(tree.Child(1, 0), 2);
  EXPECT_EQ(tree.Row(3), 1);
  EXPECT_EQ(tree.NextSibling(1), 3);
  EXPECT_EQ(tree.NextSibling(3), kNoNode);
  EXPECT_EQ(tree.FirstChild(2), kNoNode);
}

TEST(LoadTreeFileTest, MissingFileLeavesTheTreeUnchanged) {
  TempDir dir;
  CatalogTree tree;
  LoadTreeFile(FixturePath("catalogs/work-posix.KT"), tree);
  const std::string missing = dir / "gone.KT";
  try {
    // Opening fails before the tree is touched, so the four nodes from the earlier load remain.
    LoadTreeFile(missing, tree);
    ADD_FAILURE() << "no error";
  } catch (const CatalogError& error) {
    EXPECT_EQ(error.what(),
              "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_EQ(tree.Size(), 4);
  EXPECT_EQ(tree.Text(3), "old.zip        69KB");
}

TEST(LoadTreeFileTest, FolderLeavesTheTreeUnchanged) {
  TempDir dir;
  CatalogTree tree;
  tree.AddNodeText(kNoNode, "kept");
  // The inner catch checks the message and rethrows, so EXPECT_THROW also sees the CatalogError
  // type.
  EXPECT_THROW(
      {
        try {
          LoadTreeFile(dir.path(), tree);
        } catch (const CatalogError& error) {
          EXPECT_EQ(error.what(), "Cannot open file \"" + dir.path() + "\". Is a directory");
          throw;
        }
      },
      CatalogError);
  EXPECT_EQ(Outline(tree), Lines{"kept"});
}

TEST(LoadTreeFileTest, LevelErrorReplacesTheOldTreeWithTheNodesBefore) {
  TempDir dir;
  const std::string path = dir / "bad.KT";
  WriteFile(path, "root\r\n\tchild\r\n\t\t\tdeep\r\n");
  CatalogTree tree;
  LoadTreeFile(FixturePath("catalogs/work-windows.KT"), tree);
  // Unlike a failed open, a level error replaces the earlier catalog. Only root and child, read
  // before the bad line, remain.
  EXPECT_THROW(LoadTreeFile(path, tree), CatalogError);
  EXPECT_EQ(Outline(tree), (Lines{"root", ">child"}));
  ExpectConsistent(tree);
}

// AddNodeText adds under any parent, not only the newest node, and links the new node as that
// parent's next child.
TEST(CatalogTreeTest, NodesBuiltByHandAreLinkedLikeLoadedOnes) {
  CatalogTree tree;
  const NodeIndex root = tree.AddNodeText(kNoNode, "root");
  const NodeIndex a = tree.AddNodeText(root, "a");
  const NodeIndex b = tree.AddNodeText(root, "b");
  const NodeIndex a1 = tree.AddNodeText(a, "a1");  // not in pre-order
  EXPECT_EQ(tree.Child(root, 1), b);
  EXPECT_EQ(tree.Child(a, 0), a1);
  EXPECT_EQ(tree.Depth(a1), 2);
  EXPECT_EQ(tree.Text(a1), "a1");
  // Both calls must throw std::out_of_range; the second names parent 17 while the tree holds only
  // four nodes.
  EXPECT_THROW(tree.AddNode(kNoNode, 2, 100), std::out_of_range);
  EXPECT_THROW(tree.AddNode(17, 0, 0), std::out_of_range);
  // Clear leaves no nodes and no top-level children.
  tree.Clear();
  EXPECT_TRUE(tree.Empty());
  EXPECT_EQ(tree.ChildCount(kNoNode), 0);
}

}  // namespace
}  // namespace tallyscope
