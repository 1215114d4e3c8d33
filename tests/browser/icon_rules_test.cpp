// The icon rules of file rows and tree nodes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/icon_cache.h"
#include "browser/listing_test_support.h"
#include "browser/tree_node_icons.h"

namespace tallyscope {
namespace {

using testing::kTestIcons;

// Three catalog flavours: Windows or POSIX separators with UTF-8 names, and Windows separators
// with GB18030 names, where a character's trail byte can equal a separator byte.
constexpr CatalogFlavour kWindows{PathFlavour::Windows, TextEncoding::Utf8};
constexpr CatalogFlavour kPosix{PathFlavour::Posix, TextEncoding::Utf8};
constexpr CatalogFlavour kGbk{PathFlavour::Windows, TextEncoding::Gb18030};

// The source returns how many times it has been asked, so each index shows the order in which an
// extension key was first asked for. A repeated key therefore returns an earlier number.
TEST(IconCacheTest, AsksTheSourceOncePerExtensionAndKeysByLowerCasedTrimmedExtension) {
  std::vector<std::string> asked;
  // Records each extension the cache asks about.
  IconCache icons([&](std::string_view extension) {
    asked.emplace_back(extension);
    return static_cast<int32_t>(asked.size());
  });
  EXPECT_EQ(FileEntryIcon(icons, "A.TXT", kWindows), 1);
  EXPECT_EQ(FileEntryIcon(icons, "b.txt", kWindows), 1);
  // A name without a dot gives the empty extension, which is the second key asked for, so the
  // result is 2.
  EXPECT_EQ(FileEntryIcon(icons, "Makefile", kWindows), 2);
  EXPECT_EQ(FileEntryIcon(icons, "odd. Txt ", kWindows), 3);  // extension ". Txt " trimmed
  EXPECT_EQ(FileEntryIcon(icons, "c:d", kWindows), 2);        // nothing after the colon's dot
  // The recorded keys show that only the ends are trimmed and the whole key is lower-cased: the
  // blank after the dot stays. "c:d" reuses the empty key cached for "Makefile" and does not ask
  // again.
  EXPECT_THAT(asked, ::testing::ElementsAre(".txt", "", ". txt"));
  // One entry per distinct key: ".txt", "" and ". txt".
  EXPECT_EQ(icons.Size(), 3u);
}

// IconIndexForExtension asks the source without storing the answer. FindCachedIcon returns -1 for
// an absent key. AddCachedIcon appends whatever it is given.
TEST(IconCacheTest, LookUpIsExactAndUncachedAnswersAreNotKept) {
  IconCache icons([](std::string_view extension) { return extension == ".zip" ? 7 : 9; });
  EXPECT_EQ(icons.FindCachedIcon(".zip"), -1);
  EXPECT_EQ(icons.IconIndexForExtension(".zip"), 7);  // how ZipIconIndex is taken
  EXPECT_EQ(icons.Size(), 0u);
  icons.AddCachedIcon(".zip");
  EXPECT_EQ(icons.FindCachedIcon(".zip"), 7);
  // The lookup compares keys exactly; the lower-casing seen above is done by FileEntryIcon before
  // it looks up.
  EXPECT_EQ(icons.FindCachedIcon(".ZIP"), -1);
  icons.AddCachedIcon(".zip");  // no look-up first: callers look up
  // The duplicate add made a second entry for the same key.
  EXPECT_EQ(icons.Size(), 2u);
}

// MakeIconCache answers 100 plus the extension's byte length. The Windows case has no extension
// and gives 100. The POSIX extension ".b:c" is 4 bytes and gives 104. The GBK extension is the dot
// plus two bytes and gives 103.
TEST(IconCacheTest, ExtensionFollowsTheCatalogsSeparators) {
  IconCache icons = testing::MakeIconCache();
  // Windows: a '\' or ':' after the last dot leaves no extension.
  EXPECT_EQ(FileEntryIcon(icons, "a.b:c", kWindows), 100);
  // Here ':' is an ordinary byte of a name.
  EXPECT_EQ(FileEntryIcon(icons, "a.b:c", kPosix), 104);
  // GBK: 嘰 (87 5C) ends in a trail byte, not a separator.
  EXPECT_EQ(FileEntryIcon(icons, "x.\x87\\", kGbk), 103);
}

// One node case: text is the tree line (name, blanks, size text), current is the node's images
// before the call, and expected is the pair TreeNodeImages must return.
struct NodeIconCase {
  const char* name;
  const char* text;
  NodeImages current;
  NodeImages expected;
};

// Lets gtest print a failing case by its name only.
void PrintTo(const NodeIconCase& c, std::ostream* out) { *out << c.name; }

// Only a lower-case ".zip" earns the archive icon (12). Folder and open-folder pairs are kept, a
// pair of unequal indexes is decided afresh, and a line without size text has no name and falls
// back to the folder icon (10).
const NodeIconCase kNodeIconCases[] = {
    {"ArchiveGetsTheZipIcon", "x.zip        2KB", {0, 0}, {12, 12}},
    {"UpperCaseZipIsAFolder", "Y.ZIP        2KB", {0, 0}, {10, 10}},
    {"MixedCaseZipIsAFolder", "y.Zip        2KB", {12, 12}, {10, 10}},
    {"FolderKeepsItsIcons", "x.zip        2KB", {10, 10}, {10, 10}},
    {"ListedFolderKeepsTheOpenIcon", "x.zip        2KB", {11, 11}, {11, 11}},
    {"UnequalIndexesAreDecidedAgain", "plain        2KB", {11, 10}, {10, 10}},
    {"ArchiveNameWithBlanks", "my old.zip        69KB", {0, 0}, {12, 12}},
    {"NoSizeTextMeansNoName", "x.zip", {0, 0}, {10, 10}},
};

class NodeIconTest : public ::testing::TestWithParam<NodeIconCase> {};

TEST_P(NodeIconTest, DecidesBothIndexes) {
  const NodeIconCase& c = GetParam();
  EXPECT_EQ(TreeNodeImages(c.text, c.current, kTestIcons, kWindows), c.expected);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Nodes, NodeIconTest, ::testing::ValuesIn(kNodeIconCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Archive nodes use the ZIP icon whether listed or closed; other nodes use openFolder when listed
// and folder when closed.
TEST(NodeIconTest, ListedAndClosedIconsOfFoldersAndArchives) {
  EXPECT_EQ(ListedNodeIcon("a.zip        1KB", kTestIcons, kWindows), kTestIcons.zip);
  EXPECT_EQ(ClosedNodeIcon("a.zip        1KB", kTestIcons, kWindows), kTestIcons.zip);
  EXPECT_EQ(ListedNodeIcon("A.ZIP        1KB", kTestIcons, kWindows), kTestIcons.openFolder);
  EXPECT_EQ(ClosedNodeIcon("A.ZIP        1KB", kTestIcons, kWindows), kTestIcons.folder);
  // The tab puts "a.zip" one level under "r", so it is node 1 and the root is node 0.
  const CatalogTree tree = testing::TreeOf("r        1KB\r\n\ta.zip        1KB\r\n");
  EXPECT_FALSE(IsZipNode(tree, 0, kWindows));
  EXPECT_TRUE(IsZipNode(tree, 1, kWindows));
}

}  // namespace
}  // namespace tallyscope
