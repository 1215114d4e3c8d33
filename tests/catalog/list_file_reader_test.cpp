#include "catalog/list_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "catalog/catalog_file.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// What the readers take (a list file, or earlier results with --within):
// nothing but a regular file is opened, and no line grows without end.
TEST(ListFileReaderTest, BadInputsFailAtOnceWithTheirCode) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.kl").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.kl").c_str()), 0);
  ASSERT_EQ(::symlink("loop.kl", (dir / "loop.kl").c_str()), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {dir / "missing.kl", ENOENT}, {dir / "fifo.kl", EINVAL}, {dir / "zero.kl", EINVAL},
      {"/dev/zero", EINVAL},        {dir.path(), EISDIR},      {dir / "loop.kl", ELOOP},
  };
  for (const auto& c : cases) {
    ListFileReader reader;
    EXPECT_EQ(reader.Open(c.path), c.error) << c.path;
    std::string_view line;
    EXPECT_FALSE(reader.NextLine(line)) << c.path;
    EXPECT_FALSE(reader.ForEachPiece([](std::string_view) { return true; })) << c.path;
  }
}

// The same limit line by line and in pieces.
TEST(ListFileReaderTest, LinesUpToTheLimitPassLongerOnesFail) {
  TempDir dir;
  const std::string longest(kMaxCatalogLineBytes, 'x');
  const struct {
    std::string text;
    bool readable;
  } cases[] = {
      {"folder:/r\r\n" + longest + "\r\nfolder:/s\r\n", true},
      {"folder:/r\r\n" + longest, true},
      // Longer by more than a line break's bytes, which the buffer keeps room for.
      {"folder:/r\r\n" + longest + "xxx\r\nfolder:/s\r\n", false},
      {longest + "xxx", false},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "a.kl", c.text);
    ListFileReader reader(/*bufferBytes=*/4096);
    ASSERT_EQ(reader.Open(dir / "a.kl"), 0);
    size_t seen = 0;
    errno = 0;
    const bool read = reader.ForEachPiece([&](std::string_view piece) {
      seen += piece.size();
      return true;
    });
    EXPECT_EQ(read, c.readable) << c.text.size();
    if (c.readable) {
      EXPECT_EQ(seen, c.text.size());
    } else {
      EXPECT_EQ(errno, kLineTooLong);
      EXPECT_EQ(reader.Error(), kLineTooLong);
    }

    ListFileReader lines(/*bufferBytes=*/4096);
    ASSERT_EQ(lines.Open(dir / "a.kl"), 0);
    size_t longest = 0;
    std::string_view line;
    while (lines.NextLine(line)) longest = std::max(longest, line.size());
    if (c.readable) {
      EXPECT_EQ(lines.Error(), 0);
      EXPECT_GE(longest, kMaxCatalogLineBytes);
    } else {
      EXPECT_EQ(lines.Error(), kLineTooLong);
    }
  }
}

// Pieces end at line breaks of every kind, never inside a CR LF, and cover
// the file; a walk after a Fill or a line-by-line read starts at the start.
TEST(ListFileReaderTest, PiecesAreWholeLinesAndCoverTheFile) {
  TempDir dir;
  // Lines longer than the buffer, and a CR LF at every possible cut.
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += std::string(size_t(i % 150), char('a' + i % 26));
    text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  }
  text += "tail without break";
  WriteFile(dir / "list.kl", text);

  ListFileReader reader(/*bufferBytes=*/64);
  ASSERT_EQ(reader.Open(dir / "list.kl"), 0);
  ASSERT_TRUE(reader.Fill(100));
  EXPECT_EQ(reader.Buffered().substr(0, 100), std::string_view(text).substr(0, 100));
  for (int pass = 0; pass < 2; ++pass) {
    std::string joined;
    size_t pieces = 0;
    ASSERT_TRUE(reader.ForEachPiece([&](std::string_view piece) {
      const bool last = joined.size() + piece.size() == text.size();
      EXPECT_TRUE(last || piece.back() == '\n' ||
                  (piece.back() == '\r' && text[joined.size() + piece.size()] != '\n'))
          << "piece " << pieces << " cuts a line";
      joined += piece;
      ++pieces;
      return true;
    }));
    EXPECT_EQ(joined, text);
    EXPECT_GT(pieces, 10u);
    reader.Seek(0);
    std::string_view line;
    ASSERT_TRUE(reader.NextLine(line));  // leaves the reader mid-file
  }
}

}  // namespace
}  // namespace tallyscope
