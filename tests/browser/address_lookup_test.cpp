// The address box's rules: which folder a typed address names, and which
// addresses complete a partly typed one.
#include "browser/address_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "catalog/encoding.h"
#include "catalog/folder_paths.h"

namespace tallyscope {
namespace {

using ::testing::ElementsAre;

// Data (the catalogued folder, C:\Data)
//   Music
//     2004
//     2005
//   Data         (a sub-folder named like the catalogued folder)
//     deep
//   嘰           (GB18030 87 5C in the GBK tree; its trail byte is '\')
//     子
CatalogTree SampleTree(TextEncoding encoding) {
  CatalogTree tree;
  const auto add = [&](NodeIndex parent, const std::string& name) {
    return tree.AddNodeText(parent, FromUtf8(name, encoding) + "        1KB");
  };
  const NodeIndex root = add(kNoNode, "Data");
  const NodeIndex music = add(root, "Music");
  add(music, "2004");
  add(music, "2005");
  add(add(root, "Data"), "deep");
  add(add(root, "嘰"), "子");
  return tree;
}

const AddressRoots kRoots{"Data", "C:\\Data"};

struct AddressCase {
  const char* name;
  const char* typed;  // UTF-8, converted to the catalog's bytes
  const char* found;  // the node's address below the root, "" for the root, nullptr for none
};

class FindFolderByAddressTest
    : public ::testing::TestWithParam<std::tuple<AddressCase, TextEncoding>> {};

TEST_P(FindFolderByAddressTest, NamesTheFolderAUserMeans) {
  const auto& [c, encoding] = GetParam();
  const CatalogTree tree = SampleTree(encoding);
  const CatalogFlavour flavour{PathFlavour::Windows, encoding};
  const NodeIndex node = FindFolderByAddress(tree, FromUtf8(c.typed, encoding), kRoots);
  if (c.found == nullptr) {
    EXPECT_EQ(node, kNoNode);
  } else {
    ASSERT_NE(node, kNoNode);
    EXPECT_EQ(ToUtf8(TreePath(tree, node, flavour), encoding), c.found);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFolderByAddressTest,
    ::testing::Combine(
        ::testing::Values(
            AddressCase{"RelativeWithBackslash", "Music\\2004", "Music\\2004"},
            AddressCase{"RelativeWithSlash", "Music/2005", "Music\\2005"},
            AddressCase{"TrailingSeparatorAndBlanks", "  Music\\2004\\ ", "Music\\2004"},
            AddressCase{"AsTheAddressBoxShowsIt", "Data\\Music\\2004", "Music\\2004"},
            AddressCase{"TheRootByItsAddress", "Data", ""},
            AddressCase{"TheRootWithASeparator", "Data/", ""},
            // The address box's form wins over a sub-folder of the same name;
            // the sub-folder is reached by its full address.
            AddressCase{"SameNameBelowByAddress", "Data\\Data\\deep", "Data\\deep"},
            AddressCase{"FullPathFromTheListFile", "C:\\Data\\Music", "Music"},
            AddressCase{"FullPathOtherCase", "c:/data/music/2004", "Music\\2004"},
            AddressCase{"CaseFolded", "music\\2004", "Music\\2004"},
            AddressCase{"TrailByteIsNoSeparator", "嘰\\子", "嘰\\子"},
            AddressCase{"UnknownFolder", "Music\\1999", nullptr},
            AddressCase{"PrefixOfAName", "Mus", nullptr},
            AddressCase{"RootNamePrefixIsNoRoot", "Dat", nullptr},
            // The root's name must end at a separator: "DataMusic" is no
            // folder Music below Data, by either of the root's forms.
            AddressCase{"RootNameRunIntoAName", "DataMusic", nullptr},
            AddressCase{"FullPathRunIntoAName", "C:\\DataMusic", nullptr},
            AddressCase{"Empty", "   ", nullptr}),
        ::testing::Values(TextEncoding::Utf8, TextEncoding::Gb18030)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == TextEncoding::Utf8 ? "Utf8" : "Gb18030");
    });

TEST(FindFolderByAddressTest, PosixCatalogsTakeTheirFullPath) {
  CatalogTree tree;
  const NodeIndex root = tree.AddNodeText(kNoNode, "Work        1KB");
  tree.AddNodeText(tree.AddNodeText(root, "Albums        1KB"), "2004        1KB");
  const AddressRoots roots{"Work", "/media/cd/Work"};
  EXPECT_EQ(FindFolderByAddress(tree, "/media/cd/Work/Albums/2004", roots), 2);
  EXPECT_EQ(FindFolderByAddress(tree, "/media/cd/Work", roots), 0);
  EXPECT_EQ(FindFolderByAddress(tree, "Work/Albums", roots), 1);
  EXPECT_EQ(FindFolderByAddress(tree, "/media/cd/Workshop", roots), kNoNode);
  EXPECT_EQ(FindFolderByAddress(tree, "/media/cd/WorkAlbums", roots), kNoNode);
  EXPECT_EQ(FindFolderByAddress(tree, "WorkAlbums", roots), kNoNode);
  EXPECT_EQ(FindFolderByAddress(CatalogTree{}, "Work", roots), kNoNode);
}

TEST(CompleteAddressTest, OffersTheSubFoldersOfTheFolderTyped) {
  const CatalogTree tree = SampleTree(TextEncoding::Utf8);
  EXPECT_THAT(CompleteAddress(tree, "Music\\", kRoots, 10),
              ElementsAre("Music\\2004", "Music\\2005"));
  EXPECT_THAT(CompleteAddress(tree, "Music/200", kRoots, 10),
              ElementsAre("Music/2004", "Music/2005"));
  EXPECT_THAT(CompleteAddress(tree, "music\\2005", kRoots, 10), ElementsAre("music\\2005"));
  EXPECT_THAT(CompleteAddress(tree, "Data\\Mu", kRoots, 10), ElementsAre("Data\\Music"));
  EXPECT_THAT(CompleteAddress(tree, "C:\\Data\\", kRoots, 10),
              ElementsAre("C:\\Data\\Music", "C:\\Data\\Data", "C:\\Data\\嘰"));
  // Before any separator: the root's address and the folders below it.
  EXPECT_THAT(CompleteAddress(tree, "d", kRoots, 10), ElementsAre("Data", "Data"));
  EXPECT_THAT(CompleteAddress(tree, "m", kRoots, 10), ElementsAre("Music"));
  EXPECT_THAT(CompleteAddress(tree, "Music\\2004\\", kRoots, 10), ElementsAre());
  EXPECT_THAT(CompleteAddress(tree, "Nope\\", kRoots, 10), ElementsAre());
  EXPECT_THAT(CompleteAddress(tree, "Music\\", kRoots, 1), ElementsAre("Music\\2004"));
}

TEST(CompleteAddressTest, CompletesBelowAFolderWhoseGbkNameEndsInABackslashByte) {
  const CatalogTree tree = SampleTree(TextEncoding::Gb18030);
  const std::string typed = FromUtf8("嘰\\", TextEncoding::Gb18030);
  const std::vector<std::string> offered = CompleteAddress(tree, typed, kRoots, 10);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(ToUtf8(offered[0], TextEncoding::Gb18030), "嘰\\子");
}

}  // namespace
}  // namespace tallyscope
