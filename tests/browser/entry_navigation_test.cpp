/*
 * Tests how the browser moves between catalog entries: finding a child by name, which rows can be
 * entered, the arguments for a new instance, reading the command-line index, and the text of
 * list-file errors. The last two tests build real files in a temporary folder: a missing file, a
 * fifo, a symlink loop, a link to /dev/zero and over-long lines. They check that ListFolder names
 * each fault while still listing the tree's sub-folders, both with a ListFileIndex and without
 * one.
 */
#include "browser/entry_navigation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/command_line_index.h"
#include "browser/listing_test_support.h"
#include "catalog/catalog_file.h"
#include "catalog/error_text.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {


TEST(EntryNavigationTest, ChildWithNameTakesTheFirstExactMatchOfTrimmedNames) {
  // Children 1 and 3 share the name docs, and node 4, below node 3, is named docs too; the sizes
  // after the run of spaces are not part of a name.
  const CatalogTree tree = testing::TreeOf(
      "r        9KB\r\n"
      "\tdocs        1KB\r\n"
      "\tmy docs        2KB\r\n"
      "\tdocs        3KB\r\n"
      "\t\tdocs        4KB\r\n");
  // Node 1 wins over node 3 because the first match is kept.
  EXPECT_EQ(ChildWithName(tree, 0, "docs"), 1);
  // Blanks and a tab around the asked-for name are trimmed before comparing.
  EXPECT_EQ(ChildWithName(tree, 0, "  docs\t"), 1);
  EXPECT_EQ(ChildWithName(tree, 0, "my docs"), 2);
  // Matching is case-sensitive, so Docs finds nothing.
  EXPECT_EQ(ChildWithName(tree, 0, "Docs"), kNoNode);
  EXPECT_EQ(ChildWithName(tree, 3, "docs"), 4);
  // Only direct children are searched: node 4 has none, so this gives kNoNode even though node 4's
  // own name matches.
  EXPECT_EQ(ChildWithName(tree, 4, "docs"), kNoNode);
  // kNoNode as the parent is accepted and finds nothing.
  EXPECT_EQ(ChildWithName(tree, kNoNode, "docs"), kNoNode);
}

TEST(EntryNavigationTest, OnlyFolderAndZipRowsCanBeEntered) {
  EXPECT_TRUE(IsEnterable(EntryKind::Folder));
  EXPECT_TRUE(IsEnterable(EntryKind::Archive));
  EXPECT_FALSE(IsEnterable(EntryKind::File));
}

TEST(EntryNavigationTest, NewInstanceGetsThePathsUnquotedAndTheIndexInDecimal) {
  // Node 3 is c, which comes after a and its child b, so its absolute index is 3.
  const CatalogTree tree = testing::TreeOf("r        9KB\r\n\ta        1KB\r\n\t\tb        1KB\r\n\tc        1KB\r\n");
  EXPECT_EQ(AbsoluteIndex(tree, 3), 3);
  // Quotes, a blank and $( ) pass through unchanged because each argument is a list element of its
  // own.
  EXPECT_THAT(NewInstanceArguments("/opt/tally scope/tallyscope", "/m/\"x\" $(y).KT",
                                   AbsoluteIndex(tree, 0)),
              ::testing::ElementsAre("/opt/tally scope/tallyscope", "/m/\"x\" $(y).KT", "0"));
}

TEST(CommandLineIndexTest, ReadsAnIntegerAndChecksItAgainstTheTree) {
  const struct {
    const char* text;
    NodeIndex node;
    const char* error;
  } cases[] = {
      {"0", 0, ""},          {"7", 7, ""},       {"  +3", 3, ""},
      {"$A", 10, ""},        {"0x0b", 11, ""},   {"16", kNoNode, "Invalid index"},
      {"-1", kNoNode, "Invalid index"},          {"3 ", kNoNode, "'3 ' is not a valid integer value"},
      {"abc", kNoNode, "'abc' is not a valid integer value"},
      {"", kNoNode, "'' is not a valid integer value"},
      {"99999999999", kNoNode, "'99999999999' is not a valid integer value"},
  };
  // nodeCount 16 allows 0 to 15, so 16 and -1 fail as invalid indexes. $A and 0x0b are read as
  // hex, 10 and 11. Leading blanks and '+' are accepted but a trailing blank is not, and
  // 99999999999 fails as an integer, not as an index.
  for (const auto& c : cases) {
    const IndexParameter parsed = ParseIndexParameter(c.text, /*nodeCount=*/16);
    EXPECT_EQ(parsed.node, c.node) << c.text;
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

// An errno value and the message ListFileErrorText must give for it.
struct ErrorCase {
  int errnum;
  const char* text;
};

TEST(ListFileErrorTest, MessagesFollowTheErrorCode) {
  const ErrorCase cases[] = {
      {ENOENT, "File not found"},
      {ENAMETOOLONG, "Invalid filename"},
      {ENOTDIR, "Invalid filename"},
      {EINVAL, "Invalid filename"},
      {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},
      {EACCES, "File access denied"},
      {EPERM, "File access denied"},
      {EIO, "I/O error 5"},
      {EISDIR, "Cannot open file \"/cat/a.kl\". Is a directory"},
      {ELOOP, "Cannot open file \"/cat/a.kl\". Too many levels of symbolic links"},
      {kLineTooLong,
       "Cannot open file \"/cat/a.kl\". The file is damaged: a line is longer than 16 MB"}};
  // The path is passed as /cat/./a.kl but appears as /cat/a.kl, so messages that name the file
  // show it normalised; the other codes give a short message without the path.
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(ListFileErrorText("/cat/./a.kl", c.errnum), c.text) << c.errnum;
  }
}

// Every kind of list file that cannot be listed: the listing ends at once,
// keeps the sub-folders and names the fault.
TEST(ListFileErrorTest, ListingKeepsTheSubFoldersAndReportsTheError) {
  testing::TempDir dir;
  testing::WriteFile(dir / "file", "x");
  // A fifo, two symlinks pointing at each other, and a link to /dev/zero: list files whose reading
  // would block, loop or never end.
  ASSERT_EQ(mkfifo((dir / "fifo.kl").c_str(), 0600), 0);
  ASSERT_EQ(symlink("loop2.kl", (dir / "loop1.kl").c_str()), 0);
  ASSERT_EQ(symlink("loop1.kl", (dir / "loop2.kl").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.kl").c_str()), 0);
  // The first line is read whole to make the wanted header; one longer than
  // any catalog holds is not.
  testing::WriteFile(dir / "long.kl", "folder:/r" + std::string(kMaxCatalogLineBytes, 'x') + "\n");
  const CatalogTree tree = testing::TreeOf("r        9KB\r\n\ta        1KB\r\n\tb.zip        1KB\r\n");
  const CatalogFlavour posix{PathFlavour::Posix, TextEncoding::Utf8};
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir / "missing.kl", "File not found"},
      {dir / "file/below.kl", "Invalid filename"},
      {dir / std::string(300, 'n'), "Invalid filename"},
      {std::string("bad\0name", 8), "Invalid filename"},
      {"/dev/zero", "Invalid filename"},      // would never end
      {dir / "zero.kl", "Invalid filename"},  // nor through a link
      {dir / "fifo.kl", "Invalid filename"},  // would wait for a writer
      {dir.path(), "Cannot open file \"" + dir.path() + "\". Is a directory"},
      {dir / "loop1.kl",
       "Cannot open file \"" + (dir / "loop1.kl") + "\". Too many levels of symbolic links"},
      {dir / "long.kl", "Cannot open file \"" + (dir / "long.kl") +
                            "\". The file is damaged: a line is longer than 16 MB"},
  };
  ListFileIndex index;
  for (const auto& c : cases) {
    // Each case runs both with the shared index and with none, so the error must come out the same
    // either way.
    for (ListFileIndex* withIndex : {&index, static_cast<ListFileIndex*>(nullptr)}) {
      const FolderListing listing = ListFolder(tree, 0, c.path, posix, withIndex);
      EXPECT_EQ(listing.ioError.value_or("none"), c.error) << c.path;
      // Whatever the fault, the listing is the single row for the sub-folder a.
      EXPECT_THAT(testing::RowTexts(listing), ::testing::ElementsAre("d a|1KB"));
      // The address is still the root's name, although the list file was not read.
      EXPECT_EQ(listing.address, "r");
    }
  }
}

// A long line that is skipped unseen costs nothing and is no fault; one that
// has to be read is.
TEST(ListFileErrorTest, LongLinesAreFaultsOnlyWhereTheyAreRead) {
  testing::TempDir dir;
  // Ten bytes over the limit, on a line that lies only in the root's section.
  const std::string longName(kMaxCatalogLineBytes + 10, 'n');
  testing::WriteFile(dir / "a.kl", "folder:/r\n         " + longName + "        1KB\nfolder:/r/a\n"
                                   "         f        1KB\n");
  const CatalogTree tree = testing::TreeOf("r        9KB\r\n\ta        1KB\r\n");
  const CatalogFlavour posix{PathFlavour::Posix, TextEncoding::Utf8};
  // Listing node 1 (r/a) reads only its own section, so the long line in r's section is passed
  // over and no error is reported.
  const FolderListing child = ListFolder(tree, 1, dir / "a.kl", posix);
  EXPECT_FALSE(child.ioError);
  EXPECT_THAT(testing::RowTexts(child), ::testing::ElementsAre("f f|1KB"));
  // Listing the root has to read that line, so the fault is reported, yet the sub-folder a is
  // still listed.
  const FolderListing root = ListFolder(tree, 0, dir / "a.kl", posix);
  EXPECT_EQ(root.ioError.value_or("none"), "Cannot open file \"" + (dir / "a.kl") +
                                               "\". The file is damaged: a line is longer than 16 MB");
  EXPECT_THAT(testing::RowTexts(root), ::testing::ElementsAre("d a|1KB"));
}

}  // namespace
}  // namespace tallyscope
