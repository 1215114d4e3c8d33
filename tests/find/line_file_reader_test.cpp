#include "find/line_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "catalog/catalog_file.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// What the search reads (a list file, or earlier results with --within):
// nothing but a regular file is opened, and no line grows without end.
TEST(LineFileReaderTest, BadInputsFailAtOnceWithTheirCode) {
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
    LineFileReader reader;
    errno = 0;
    EXPECT_FALSE(reader.Open(c.path)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
}

TEST(LineFileReaderTest, LinesUpToTheLimitPassLongerOnesFail) {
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
    LineFileReader reader(/*bufferBytes=*/4096);
    ASSERT_TRUE(reader.Open(dir / "a.kl"));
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
    }
  }
}

}  // namespace
}  // namespace tallyscope
