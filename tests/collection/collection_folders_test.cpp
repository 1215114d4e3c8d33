/*
 * Tests the saving and loading of the collection folders list. They check that any byte string
 * round-trips, how bytes a line cannot hold are escaped under a header line, that older headerless
 * files still load line by line, and that the size bound, the folder-count bound and a FIFO in the
 * file's place are handled.
 */
#include "collection/collection_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Folder names are bytes: whatever a name holds comes back unchanged.
TEST(CollectionFoldersTest, AnyBytesRoundTrip) {
  TempDir dir;
  const std::string file = dir / "config/collection-folders";
  // A fixed seed makes every round the same on each run.
  std::mt19937 random(27);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> folders;
    const int count = 1 + int(random() % 40);
    for (int k = 0; k < count; ++k) {
      // Each folder is 1 to 60 bytes of any value, including NUL, CR, LF and backslash.
      std::string folder(1 + random() % 60, '\0');
      for (char& c : folder) c = char(random() % 256);
      folders.push_back(folder);
    }
    SaveCollectionFolders(file, folders);
    // Presetting the message shows that a successful load clears it, not merely leaves it alone.
    std::string message = "unset";
    EXPECT_EQ(LoadCollectionFolders(file, &message), folders) << "round " << round;
    EXPECT_EQ(message, "");
  }
}

TEST(CollectionFoldersTest, BytesALineCannotHoldAreEscaped) {
  struct Case {
    std::string folder;
    std::string line;
  };
  const Case cases[] = {
      {"/media/ends in CR\r", "/media/ends in CR\\x0D"},
      {"/media/two\nlines", "/media/two\\x0Alines"},
      {"/media/back\\slash\\x41", "/media/back\\\\slash\\\\x41"},
      {"/media/\xff\xfe not UTF-8", "/media/\xff\xfe not UTF-8"},
      {"/media/\x1b]0;title\x07", "/media/\\x1B]0;title\\x07"},
      {"/media/音乐", "/media/音乐"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SaveCollectionFolders(dir / "f", {c.folder});
    // Backslashes are doubled and control bytes become uppercase \xHH, while non-UTF-8 and UTF-8
    // bytes are written raw.
    EXPECT_EQ(ReadFile(dir / "f"), "# tallyscope collection folders, escaped\n" + c.line + "\n");
    EXPECT_EQ(LoadCollectionFolders(dir / "f"), std::vector<std::string>{c.folder});
  }
}

// Files written before folders were escaped: one folder per line, as is.
TEST(CollectionFoldersTest, OlderFilesAreReadAsTheyWereWritten) {
  TempDir dir;
  // Without the header line nothing is unescaped: "\x41" stays literal, CRLF is trimmed, the empty
  // line is dropped and the unterminated last line still counts.
  WriteFile(dir / "f", "/srv/a\\x41\r\n\n/srv/b\n/srv/c");
  EXPECT_EQ(LoadCollectionFolders(dir / "f"),
            (std::vector<std::string>{"/srv/a\\x41", "/srv/b", "/srv/c"}));
}

TEST(CollectionFoldersTest, OnlyTheFirstMegabyteAndTenThousandFoldersAreRead) {
  TempDir dir;
  std::string message;

  // Far beyond the bound, and sparse: the size must cost nothing.
  const std::string huge = dir / "huge";
  WriteFile(huge, "/srv/first\n/srv/second\n");
  // The file grows to 1 GiB (1 << 30) as a sparse hole, so reading past the bound would show as a
  // slow test.
  ASSERT_EQ(::truncate(huge.c_str(), off_t(1) << 30), 0);
  const std::vector<std::string> fromHuge = LoadCollectionFolders(huge, &message);
  EXPECT_EQ(fromHuge, (std::vector<std::string>{"/srv/first", "/srv/second"}));
  EXPECT_EQ(message, "The collection folders file \"" + huge +
                         "\" is larger than 1 MB; only the folders in its first 1 MB are used");

  // A line cut by the bound is no folder.
  std::string lines;
  while (lines.size() < kMaxCollectionFoldersBytes - 5) lines += "/srv/folder-of-a-long-name\n";
  lines += "/srv/cut-by-the-bound\n";
  WriteFile(dir / "long", lines);
  const std::vector<std::string> fromLong = LoadCollectionFolders(dir / "long", &message);
  ASSERT_FALSE(fromLong.empty());
  EXPECT_EQ(fromLong.back(), "/srv/folder-of-a-long-name");
  EXPECT_NE(message, "");

  std::vector<std::string> many;
  // The loop runs to kMaxCollectionFolders inclusive, one folder over the cap, so "/d10000" is the
  // one left out.
  for (size_t k = 0; k <= kMaxCollectionFolders; ++k) many.push_back("/d" + std::to_string(k));
  SaveCollectionFolders(dir / "many", many);
  const std::vector<std::string> fromMany = LoadCollectionFolders(dir / "many", &message);
  EXPECT_EQ(fromMany.size(), kMaxCollectionFolders);
  EXPECT_EQ(fromMany.back(), "/d9999");
  EXPECT_EQ(message, "The collection folders file \"" + dir / "many" +
                         "\" holds more than 10000 folders; only the first 10000 are used");

  // Neither bound reached: no message.
  SaveCollectionFolders(dir / "few", {"/a", "/b"});
  // The message still holds the previous run's text, so an empty one here shows the load reset it.
  EXPECT_EQ(LoadCollectionFolders(dir / "few", &message).size(), 2u);
  EXPECT_EQ(message, "");
}

TEST(CollectionFoldersTest, AFifoInTheFilesPlaceIsNotWaitedOn) {
  TempDir dir;
  // Opening a FIFO that has no writer blocks, so a hang here would mean the load waited on it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(LoadCollectionFolders(dir / "fifo").empty());
}

}  // namespace
}  // namespace tallyscope
