#include "browser/folder_section.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/listing_test_support.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::testing::ElementsAre;

constexpr CatalogFlavour kPosix{PathFlavour::Posix, TextEncoding::Utf8};

std::vector<std::string> Section(const std::string& path, std::string_view treePath,
                                 ListFileIndex* index, int* error = nullptr) {
  std::vector<std::string> lines;
  const int result = ReadFolderSection(path, treePath, kPosix, index,
                                       [&](std::string_view line) { lines.emplace_back(line); });
  if (error != nullptr) *error = result;
  return lines;
}

// Replaces the file the way catalogs are saved (a new file renamed into place)
// and gives it a distinct modification time, so that every version has an
// identity of its own even when two versions are written within one tick.
void ReplaceFile(const std::string& path, std::string_view bytes, int version) {
  const std::string temporary = path + ".new";
  testing::WriteFile(temporary, bytes);
  const timespec times[2] = {{1000000 + version, 0}, {1000000 + version, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

// Lines that stress the reading rule: headers with and without CRs, lone CRs,
// empty lines, look-alikes differing in case or by a blank, file lines.
std::string RandomListFile(std::mt19937& random, size_t lineCount) {
  static const char* const kLines[] = {
      "folder:/r",      "folder:/r/a",   "folder:/r/a/b", "folder:/r/b",    "FOLDER:/r/a",
      "folder:/r/a ",   "folder:/r\r/a", "\rfolder:/r/b", "folder://r/a",   "",
      "\r",             " ",             "         x.txt        1KB",      "   y\r.c        2MB",
      "\r   z        3KB", "folder:/r/c", "not a header",  "         w        0KB",
  };
  static const char* const kBreaks[] = {"\r\n", "\n", "\r\r\n"};
  std::uniform_int_distribution<size_t> pickLine(0, std::size(kLines) - 1);
  std::uniform_int_distribution<size_t> pickBreak(0, std::size(kBreaks) - 1);
  std::uniform_int_distribution<int> fileLines(0, 9);
  // Most files start like a catalog, with the catalogued folder's header.
  std::string bytes = random() % 4 != 0 ? "folder:/r\r\n" : "";
  for (size_t k = 0; k < lineCount; ++k) {
    // Mostly file lines, as in real catalogs, so that whole buffers hold no header.
    bytes += fileLines(random) < 7 ? kLines[12] : kLines[pickLine(random)];
    bytes += kBreaks[pickBreak(random)];
  }
  if (random() % 2 == 0 && !bytes.empty()) bytes.pop_back();  // no final LF, or a lone CR
  return bytes;
}

TEST(FolderSectionTest, BufferedAndIndexedReadersAgreeWithTheLineByLineRule) {
  static const char* const kTreePaths[] = {"", "a", "a/b", "b", "c", "/r/a", "x"};
  std::mt19937 random(20261214);
  testing::TempDir dir;
  const std::string path = dir / "c.kl";
  ListFileIndex index;  // kept across versions of the file, as the window keeps it
  int sectionsFound = 0;
  for (int version = 0; version < 60; ++version) {
    // A few versions large enough to cross the reader's buffer many times.
    const size_t lineCount = version % 15 == 14 ? 200000 : 1 + random() % 200;
    const std::string bytes = RandomListFile(random, lineCount);
    ReplaceFile(path, bytes, version);
    for (int query = 0; query < 12; ++query) {
      const char* treePath = kTreePaths[random() % std::size(kTreePaths)];
      SCOPED_TRACE(::testing::Message() << "version " << version << ", tree path '" << treePath << "'");
      const std::vector<std::string> expected = testing::ReferenceSection(bytes, treePath, kPosix);
      EXPECT_EQ(Section(path, treePath, nullptr), expected);
      EXPECT_EQ(Section(path, treePath, &index), expected);
      sectionsFound += expected.empty() ? 0 : 1;
    }
  }
  EXPECT_GT(sectionsFound, 150);  // the cases are not all "header missing"
}

TEST(FolderSectionTest, LinesLongerThanTheBufferAreReadWhole) {
  testing::TempDir dir;
  const std::string path = dir / "c.kl";
  const std::string longName(3 * ListFileReader::kBufferBytes + 17, 'n');
  const std::string longHeader = "folder:/r/" + std::string(2 * ListFileReader::kBufferBytes, 'h');
  testing::WriteFile(path, "folder:/r\r\n " + longName + "\r\nfolder:/r/a\r\n" + longHeader +
                               "\r\n         x        1KB\r\n");
  ListFileIndex index;
  for (ListFileIndex* used : {static_cast<ListFileIndex*>(nullptr), &index, &index}) {
    EXPECT_THAT(Section(path, "", used), ElementsAre(" " + longName));
    EXPECT_THAT(Section(path, longHeader.substr(10), used), ElementsAre("         x        1KB"));
  }
}

TEST(FolderSectionTest, IndexFollowsTheFileWhenItChangesOrDisappears) {
  testing::TempDir dir;
  const std::string path = dir / "c.kl";
  ListFileIndex index;
  ReplaceFile(path, "folder:/r\r\nfolder:/r/a\r\n 1\r\nfolder:/r/b\r\n 2\r\n", 1);
  EXPECT_THAT(Section(path, "b", &index), ElementsAre(" 2"));

  // Same size, sections swapped: the index must not point into the old layout.
  ReplaceFile(path, "folder:/r\r\nfolder:/r/b\r\n 3\r\nfolder:/r/a\r\n 4\r\n", 2);
  EXPECT_THAT(Section(path, "b", &index), ElementsAre(" 3"));
  EXPECT_THAT(Section(path, "a", &index), ElementsAre(" 4"));

  ASSERT_EQ(std::remove(path.c_str()), 0);
  int error = 0;
  EXPECT_THAT(Section(path, "a", &index, &error), ::testing::IsEmpty());
  EXPECT_EQ(error, ENOENT);

  ReplaceFile(path, "folder:/q\r\nfolder:/q/a\r\n 5\r\n", 3);
  EXPECT_THAT(Section(path, "a", &index), ElementsAre(" 5"));
}

TEST(FolderSectionTest, IndexLearnsOnlyWhatTheListingsRead) {
  testing::TempDir dir;
  const std::string path = dir / "c.kl";
  testing::WriteFile(path, "folder:/r\r\n 0\r\nfolder:/r/a\r\n 1\r\nfolder:/r/b\r\n 2\r\n");
  ListFileIndex index;
  EXPECT_THAT(Section(path, "", &index), ElementsAre(" 0"));
  EXPECT_FALSE(index.Complete());
  EXPECT_THAT(Section(path, "a", &index), ElementsAre(" 1"));
  EXPECT_EQ(index.Lines(), 2u);
  EXPECT_THAT(Section(path, "missing", &index), ::testing::IsEmpty());
  EXPECT_TRUE(index.Complete());
  EXPECT_EQ(index.Lines(), 3u);
  EXPECT_THAT(Section(path, "b", &index), ElementsAre(" 2"));
}

}  // namespace
}  // namespace tallyscope
