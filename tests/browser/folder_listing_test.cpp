/*
 * Checks ListFolder, which lists one catalog tree node: first its child folders from the tree, in
 * tree order, then the lines of its section in the list file, and also an address text built from
 * the tree's names. The root's section follows the list file's first non-empty line, whatever that
 * line holds. A deeper node's section starts at the first header "folder:" plus the node's full
 * path and ends at the next header, an empty line or the end of the file. The header match is
 * exact once every CR is removed, so letter case and trailing blanks count. Rows are compared as
 * texts made of a kind letter, a name and a size.
 */
#include "browser/folder_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/listing_test_support.h"
#include "catalog/catalog_flavour.h"
#include "catalog/folder_paths.h"
#include "catalog/text_rules.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Only the path flavour differs: the expected addresses show names joined by a backslash for
// Windows and by a slash for POSIX.
constexpr CatalogFlavour kWindows{PathFlavour::Windows, TextEncoding::Utf8};
constexpr CatalogFlavour kPosix{PathFlavour::Posix, TextEncoding::Utf8};

// One table row: the tree and list file text, the node to list, the rows expected in order and the
// address expected for that node.
struct ListingCase {
  const char* name;
  CatalogFlavour flavour;
  const char* tree;  // tree file bytes
  const char* list;  // list file bytes
  NodeIndex node;
  std::vector<std::string> rows;
  const char* address;
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

// A small Windows catalog of C:\Data: sub (with deep), a.zip (an archive),
// B.ZIP (a real folder).
constexpr const char* kDataTree =
    "Data        9KB\r\n"
    "\tsub        3KB\r\n"
    "\t\tdeep        1KB\r\n"
    "\ta.zip        2KB\r\n"
    "\tB.ZIP        0KB\r\n";

// A tree child that also has a file line in the section, like a.zip, is listed once, as an archive
// at the place of its file line. B.ZIP has no file line and stays a folder. A header path is the
// first header's path, a separator and the tree path, with the first doubled separator then
// removed. "D:\" gives "D:\\sub", read as "D:\sub", while "\\srv\D:\" gives "\\srv\D:\\sub", where
// only the leading pair collapses, to "\srv\D:\\sub".
const ListingCase kCases[] = {
    {"RootListsTheLinesAfterTheFirstNonEmptyLine", kWindows, kDataTree,
     "\r\n\r\nfolder:C:\\Data\r\n         x.txt        1KB\r\n         a.zip        2KB\r\n"
     "folder:C:\\Data\\sub\r\n         y.txt        2KB\r\n",
     0, {"d sub|3KB", "d B.ZIP|0KB", "f x.txt|1KB", "z a.zip|2KB"}, "Data"},
    {"SubFolderFoundByFirstHeaderAndTreePath", kWindows, kDataTree,
     "folder:C:\\Data\r\n         x.txt        1KB\r\nfolder:C:\\Data\\sub\r\n"
     "         y.txt        2KB\r\n         z        1KB\r\nfolder:C:\\Data\\sub\\deep\r\n",
     1, {"d deep|1KB", "f y.txt|2KB", "f z|1KB"}, "Data\\sub"},
    {"OnlyTheFirstOccurrenceOfTheHeaderCounts", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\sub\\deep\r\n         first        1KB\r\n"
     "folder:C:\\Data\\sub\\deep\r\n         second        1KB\r\n",
     2, {"f first|1KB"}, "Data\\sub\\deep"},
    {"HeaderFollowedByAHeaderListsNoFiles", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\sub\r\nfolder:C:\\Data\\sub\\deep\r\n"
     "         d.txt        1KB\r\n",
     1, {"d deep|1KB"}, "Data\\sub"},
    {"HeaderLastInTheFileListsNoFiles", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\sub\\deep\r\n", 2, {}, "Data\\sub\\deep"},
    {"MissingHeaderListsNoFiles", kWindows, kDataTree,
     "folder:C:\\Data\r\n         x.txt        1KB\r\n", 1, {"d deep|1KB"}, "Data\\sub"},
    {"AnEmptyLineEndsTheSection", kWindows, kDataTree,
     "folder:C:\\Data\r\n         x.txt        1KB\r\n\r\n         after.txt        1KB\r\n",
     0, {"d sub|3KB", "d B.ZIP|0KB", "f x.txt|1KB"}, "Data"},
    {"HeaderDifferingInCaseIsNotFound", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\SUB\r\n         y.txt        1KB\r\n", 1,
     {"d deep|1KB"}, "Data\\sub"},
    {"HeaderWithATrailingBlankIsNotFound", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\sub \r\n         y.txt        1KB\r\n", 1,
     {"d deep|1KB"}, "Data\\sub"},
    {"ArchiveNodeListsItsOwnSection", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\a.zip\r\n         in.doc        5KB\r\n", 3,
     {"f in.doc|5KB"}, "Data\\a.zip"},
    {"FolderWithoutChildrenOrFiles", kWindows, kDataTree,
     "folder:C:\\Data\r\nfolder:C:\\Data\\B.ZIP\r\n", 4, {}, "Data\\B.ZIP"},
    {"DriveRootCollapsesTheDoubledSeparator", kWindows,
     "D:\\        5KB\r\n\tsub        1KB\r\n\t\tdeep        1KB\r\n",
     "folder:D:\\\r\n         r.txt        1KB\r\nfolder:D:\\sub\r\nfolder:D:\\sub\\deep\r\n"
     "         d.txt        1KB\r\n",
     2, {"f d.txt|1KB"}, "D:\\sub\\deep"},
    {"OnlyTheFirstDoubledSeparatorCollapses", kWindows,
     "D:\\        5KB\r\n\tsub        1KB\r\n",
     "folder:\\\\srv\\D:\\\r\nfolder:\\srv\\D:\\\\sub\r\n         d.txt        1KB\r\n", 1,
     {"f d.txt|1KB"}, "D:\\sub"},
    {"PosixRootDirectory", kPosix, "/        5KB\r\n\tetc        1KB\r\n",
     "folder:/\r\n         vmlinuz        5KB\r\nfolder:/etc\r\n         passwd        1KB\r\n",
     1, {"f passwd|1KB"}, "/etc"},
    {"PosixBackslashIsPartOfAName", kPosix, "Work        5KB\r\n\ta\\b        1KB\r\n",
     "folder:/m/Work\r\nfolder:/m/Work/a\\b\r\n         c:\\d.e        1KB\r\n", 1,
     {"f c:\\d.e|1KB"}, "Work/a\\b"},
    {"EveryCarriageReturnIsDropped", kWindows, kDataTree,
     "folder:C:\\Da\rta\r\r\n         x\r.txt        1KB\r\nfolder:C:\\Data\\sub\r"
     "\n\r         y.txt        2KB\n         z.txt        3KB",
     1, {"d deep|1KB", "f y.txt|2KB", "f z.txt|3KB"}, "Data\\sub"},
    {"FirstLineBeginningWithABlank", kWindows, kDataTree,
     "   odd\r\n         x.txt        1KB\r\nfolder:C:\\Data\\sub\r\n", 0,
     {"d sub|3KB", "d B.ZIP|0KB", "f x.txt|1KB"}, "Data"},
    {"EmptyListFileListsSubFoldersOnly", kWindows, kDataTree, "\r\n\r\n", 0,
     {"d sub|3KB", "d B.ZIP|0KB"}, "Data"},
    {"BlankLineListsAnEntryWithoutName", kWindows, kDataTree,
     "folder:C:\\Data\r\n  \r\n         x        1KB\r\n", 0,
     {"d sub|3KB", "d B.ZIP|0KB", "f |", "f x|1KB"}, "Data"},
};

class ListingTableTest : public ::testing::TestWithParam<ListingCase> {};

// Each case runs three times: with no index, then with one ListFileIndex while it is fresh, then
// with that same index reused. All three runs must give the same rows and address, with no I/O
// error.
TEST_P(ListingTableTest, ListsRowsAndAddressWithAndWithoutIndex) {
  const ListingCase& c = GetParam();
  testing::TempDir dir;
  const std::string listFile = dir / "catalog.kl";
  testing::WriteFile(listFile, c.list);
  const CatalogTree tree = testing::TreeOf(c.tree);
  ListFileIndex index;

  // The cast gives the braced list a single element type; a bare nullptr could not be deduced
  // together with ListFileIndex* values.
  for (ListFileIndex* used : {static_cast<ListFileIndex*>(nullptr), &index, &index}) {
    const FolderListing listing = ListFolder(tree, c.node, listFile, c.flavour, used);
    EXPECT_THAT(testing::RowTexts(listing), ElementsAreArray(c.rows));
    EXPECT_EQ(listing.address, c.address);
    EXPECT_FALSE(listing.ioError.has_value());
  }
}

// The lambda turns each case name into the test name, so the names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(ListFile, ListingTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListingTest, RowsCarryTheirKind) {
  testing::TempDir dir;
  const std::string listFile = dir / "c.kl";
  testing::WriteFile(listFile,
                     "folder:C:\\Data\r\n         A.TXT        1KB\r\n         a.zip        2KB\r\n"
                     "         OLD.ZIP        2KB\r\n         x.zipx        2KB\r\n"
                     "         README        1KB\r\n");
  const CatalogTree tree = testing::TreeOf(kDataTree);
  const FolderListing listing = ListFolder(tree, 0, listFile, kWindows);
  // A folder named B.ZIP stays a folder; a file line is an archive by its
  // extension in any letter case.
  EXPECT_THAT(testing::RowTexts(listing),
              ElementsAre("d sub|3KB", "d B.ZIP|0KB", "f A.TXT|1KB", "z a.zip|2KB", "z OLD.ZIP|2KB",
                          "f x.zipx|2KB", "f README|1KB"));
  // folderCount is 2 (sub and B.ZIP) because a.zip became an archive row. FileCount counts all
  // five file lines, archives included.
  EXPECT_EQ(listing.folderCount, 2);
  EXPECT_EQ(listing.FileCount(), 5);
}

// Archives of every kind list as ZIP archives do in catalogs written here. A
// real folder with an archive's name is written in capitals; one in small
// letters without a file line comes from a catalog written before such
// archives were entered and stays a folder; a file line without an archive
// node (a catalog made without entering archives) is a plain file.
TEST(ListingTest, EveryArchiveKindListsAsAZip) {
  testing::TempDir dir;
  const std::string listFile = dir / "c.kl";
  testing::WriteFile(listFile,
                     "folder:/data\r\n         a.tar.gz        2KB\r\n         d.iso        9KB\r\n"
                     "         plain.7z        1KB\r\n         old.ZIP        1KB\r\n"
                     "folder:/data/x.7Z\r\nfolder:/data/old.iso\r\nfolder:/data/a.tar.gz\r\n"
                     "folder:/data/d.iso\r\n");
  // x.7Z and old.iso have tree nodes but no file lines, so they stay folders. a.tar.gz and d.iso
  // have both and list as archives at the place of their file lines. plain.7z has only a file line
  // and is plain, while old.ZIP, which also lacks a node, is still an archive.
  const CatalogTree tree = testing::TreeOf(
      "data        13KB\r\n\tx.7Z        0KB\r\n\told.iso        0KB\r\n\ta.tar.gz        2KB\r\n"
      "\td.iso        9KB\r\n");
  const FolderListing listing = ListFolder(tree, 0, listFile, kPosix);
  EXPECT_THAT(testing::RowTexts(listing),
              ElementsAre("d x.7Z|0KB", "d old.iso|0KB", "z a.tar.gz|2KB", "z d.iso|9KB",
                          "f plain.7z|1KB", "z old.ZIP|1KB"));
  EXPECT_EQ(listing.folderCount, 2);

  // A Windows-written catalog entered ZIP archives only.
  const std::string windowsList = dir / "w.kl";
  testing::WriteFile(windowsList,
                     "folder:D:\\data\r\n         d.iso        9KB\r\nfolder:D:\\data\\x.7z\r\n");
  const CatalogTree windowsTree = testing::TreeOf("data        9KB\r\n\tx.7z        0KB\r\n");
  // With the Windows flavour, d.iso has no node and lists as a plain file, and x.7z, which has no
  // file line, stays a folder.
  EXPECT_THAT(testing::RowTexts(ListFolder(windowsTree, 0, windowsList, kWindows)),
              ElementsAre("d x.7z|0KB", "f d.iso|9KB"));
}

// kDataTree holds nodes 0 to 4, so 5 is one past the end. Like kNoNode it gives no rows and an
// empty address, and no I/O error is reported even though the list file does not exist.
TEST(ListingTest, NodeOutsideTheTreeGivesAnEmptyListing) {
  const CatalogTree tree = testing::TreeOf(kDataTree);
  for (NodeIndex node : {kNoNode, NodeIndex{5}}) {
    const FolderListing listing = ListFolder(tree, node, "/nonexistent.kl", kWindows);
    EXPECT_THAT(listing.entries, IsEmpty());
    EXPECT_EQ(listing.address, "");
    EXPECT_FALSE(listing.ioError);
  }
}

// Here A is node 0, B is node 1 and c is node 2. The path of c starts at its own top-level node B,
// not at the first node A.
TEST(ListingTest, NodeOutsideTheFirstSubtreeUsesItsOwnTopLevelPath) {
  // A hand-made tree file with two top-level nodes.
  const CatalogTree tree = testing::TreeOf("A        1KB\r\nB        1KB\r\n\tc        1KB\r\n");
  EXPECT_EQ(TreePath(tree, 2, kWindows), "B\\c");
  EXPECT_EQ(AddressText(tree, 2, kWindows), "B\\c");
}

// One separator between folder and name, none doubled after a root; in GBK
// text a final 0x5C that ends a character is no separator.
TEST(ListingTest, AnEntrysFullPathJoinsItsFolderAndName) {
  constexpr CatalogFlavour kGbk{PathFlavour::Windows, TextEncoding::Gb18030};
  EXPECT_EQ(EntryFullPath("Work/Albums", "b.jpg", kPosix), "Work/Albums/b.jpg");
  EXPECT_EQ(EntryFullPath("/", "etc", kPosix), "/etc");
  EXPECT_EQ(EntryFullPath("E:\\", "a.txt", kWindows), "E:\\a.txt");
  EXPECT_EQ(EntryFullPath("E:\\", "a.txt", kGbk), "E:\\a.txt");
  EXPECT_EQ(EntryFullPath("D:\\\x87\x5c", "x", kGbk), "D:\\\x87\x5c\\x");
  // An empty name returns the folder unchanged, while an empty folder still gets a separator
  // before the name, giving "\a".
  EXPECT_EQ(EntryFullPath("Work", "", kWindows), "Work");
  EXPECT_EQ(EntryFullPath("", "a", kWindows), "\\a");
}

// The fixture catalogs as the builder writes them, on Windows and here.
struct FixtureCase {
  const char* name;
  const char* treeFile;
  NodeIndex node;
  std::vector<std::string> rows;
  const char* address;  // as bytes of the catalog
};

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

// WindowsArchive and PosixArchive expect the same row and differ only in the address separator.
// The GBK expectations are written as raw bytes because rows and address keep the catalog's own
// encoding.
const FixtureCase kFixtureCases[] = {
    {"WindowsRoot", "work-windows.KT", 0,
     {"d Albums|1.12GB", "f notes.txt|2KB", "z old.zip|69KB"}, "Work"},
    {"WindowsDeepest", "work-windows.KT", 2, {"f b.jpg|1.12GB"}, "Work\\Albums\\2004"},
    {"WindowsArchive", "work-windows.KT", 3, {"f readme.txt|1KB"}, "Work\\old.zip"},
    {"PosixAlbums", "work-posix.KT", 1, {"d 2004|1.12GB", "f a.jpg|2MB"}, "Work/Albums"},
    {"PosixArchive", "work-posix.KT", 3, {"f readme.txt|1KB"}, "Work/old.zip"},
    // 嘰 is 87 5C: its trail byte is no separator and doubles nothing.
    {"GbkTrailByteBackslash", "gbk-windows.KT", 1, {"d \xD7\xD3|2MB", "f \xB1\xED\xB8\xF1 \x87\\.txt|3KB"},
     "\xD7\xCA\xC1\xCF\\\x87\\"},
    {"GbkBelowTrailByteBackslash", "gbk-windows.KT", 2, {"f \xCD\xBC.jpg|2MB"},
     "\xD7\xCA\xC1\xCF\\\x87\\\\\xD7\xD3"},
    {"GbkDriveRoot", "gbk-drive-root.KT", 1, {"f \x87\\.txt|3KB"}, "E:\\\xCD\xBC\xC6\xAC"},
};

class FixtureListingTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureListingTest, ListsTheFolderOfTheStoredCatalog) {
  const FixtureCase& c = GetParam();
  // The flavour is detected from the tree file and the list file path is derived from it, so no
  // case states a flavour of its own.
  const std::string treeFile = testing::FixturePath(std::string("catalogs/") + c.treeFile);
  CatalogTree tree;
  LoadTreeFile(treeFile, tree);
  const CatalogFlavour flavour = DetectCatalogFlavour(treeFile);
  const FolderListing listing =
      ListFolder(tree, c.node, ListFilePathFor(treeFile), flavour);
  EXPECT_THAT(testing::RowTexts(listing), ElementsAreArray(c.rows));
  EXPECT_EQ(listing.address, c.address);
}

INSTANTIATE_TEST_SUITE_P(Catalogs, FixtureListingTest, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyscope
