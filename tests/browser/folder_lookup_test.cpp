// Finding a folder by the path a user types below the catalogued folder.
#include "browser/folder_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/encoding.h"

namespace tallyscope {
namespace {

// Work
//   Albums
//     2004
//   a            (a POSIX name and one holding a backslash, in this order)
//     b
//   a\b
//     c
//   Docs, docs   (two names that differ in case only)
//   old.zip
//     inner
CatalogTree SampleTree() {
  CatalogTree tree;
  const auto add = [&tree](NodeIndex parent, const std::string& name) {
    return tree.AddNodeText(parent, name + "        1KB");
  };
  const NodeIndex work = add(kNoNode, "Work");
  add(add(work, "Albums"), "2004");
  add(add(work, "a"), "b");
  add(add(work, "a\\b"), "c");
  add(work, "Docs");
  add(work, "docs");
  add(add(work, "old.zip"), "inner");
  return tree;
}

struct LookupCase {
  const char* name;
  const char* path;
  const char* found;  // the node's name, nullptr for none
};

class FolderLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FolderLookupTest, FindsTheFolderThePathSpells) {
  const CatalogTree tree = SampleTree();
  const NodeIndex node = FindFolderByPath(tree, GetParam().path);
  if (GetParam().found == nullptr) {
    EXPECT_EQ(node, kNoNode);
  } else {
    ASSERT_NE(node, kNoNode);
    EXPECT_EQ(tree.Text(node), std::string(GetParam().found) + "        1KB");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLookupTest,
    ::testing::Values(LookupCase{"Empty", "", "Work"},
                      LookupCase{"Dot", ".", "Work"},
                      LookupCase{"Slash", "Albums/2004", "2004"},
                      LookupCase{"Backslash", "Albums\\2004", "2004"},
                      LookupCase{"EmptyAndDotComponents", "/./Albums//2004/", "2004"},
                      LookupCase{"Archive", "old.zip/inner", "inner"},
                      LookupCase{"PrefixOfAName", "Albums/20", nullptr},
                      LookupCase{"Missing", "Albums/2005", nullptr},
                      LookupCase{"TooDeep", "Albums/2004/x", nullptr},
                      LookupCase{"DotDotIsAName", "Albums/..", nullptr},
                      // The first fitting name wins, and a dead end backtracks.
                      LookupCase{"SeparatorAfterAName", "a\\b", "b"},
                      LookupCase{"BacktracksIntoANameWithASeparator", "a\\b/c", "c"},
                      LookupCase{"ExactCaseFirst", "docs", "docs"},
                      LookupCase{"CaseFoldedWhenNoExactName", "ALBUMS/2004", "2004"},
                      LookupCase{"CaseFoldedTakesTheFirst", "DOCS", "Docs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderLookupTest, GbkTrailByteIsNoSeparator) {
  // 嘰 is 87 5C in GB18030: its second byte is a backslash.
  const std::string ji = FromUtf8("嘰", TextEncoding::Gb18030);
  const std::string zi = FromUtf8("子", TextEncoding::Gb18030);
  ASSERT_EQ(ji, "\x87\x5C");
  CatalogTree tree;
  const NodeIndex root = tree.AddNodeText(kNoNode, FromUtf8("资料", TextEncoding::Gb18030) + "        2MB");
  const NodeIndex first = tree.AddNodeText(root, ji + "        2MB");
  const NodeIndex second = tree.AddNodeText(first, zi + "        2MB");
  EXPECT_EQ(FindFolderByPath(tree, ji), first);
  EXPECT_EQ(FindFolderByPath(tree, ji + "\\" + zi), second);
  EXPECT_EQ(FindFolderByPath(tree, ji + "/" + zi), second);
  EXPECT_EQ(FindFolderByPath(tree, "\x87"), kNoNode);
}

TEST(FolderLookupTest, EmptyTreeHasNoFolder) {
  EXPECT_EQ(FindFolderByPath(CatalogTree(), ""), kNoNode);
}

}  // namespace
}  // namespace tallyscope
