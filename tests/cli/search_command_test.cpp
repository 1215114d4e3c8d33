// tallyscope-cli search, run as a child process as a user would run it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// The cache goes to a folder of the test's own, never the user's.
CliResult RunSearch(std::vector<std::string> args, const std::string& cacheHome) {
  args.insert(args.begin(), "search");
  return RunCliProgram(args, {{"XDG_CACHE_HOME", cacheHome}});
}

// Two catalogs in one folder, one on its own path, one broken.
class SearchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "cds/a.KT", "D:\\        3MB\r\n\tMusic        3MB\r\n");
    // GBK: 歌 (song) is B8 E8.
    WriteFile(dir_ / "cds/a.kl",
              "folder:D:\\\r\n         song.mp3        1MB\r\n"
              "folder:D:\\Music\r\n         \xB8\xE8 Song.MP3        2MB\r\n");
    WriteFile(dir_ / "cds/b.kt", "home        1KB\r\n");
    WriteFile(dir_ / "cds/b.kl", "folder:/home\r\n         songs.txt           1KB\r\n");
    WriteFile(dir_ / "cds/broken.kt", "r        1KB\r\n\t\t\tx        1KB\r\n");
    WriteFile(dir_ / "cds/broken.kl", "folder:/r\r\n         song        1KB\r\n");
    WriteFile(dir_ / "cds/lonely.kt", "r        1KB\r\n");
    WriteFile(dir_ / "extra.kt", "x        1KB\r\n");
    WriteFile(dir_ / "extra.kl", "folder:/x\r\n         Song        1KB\r\n");
  }

  TempDir dir_;
  const std::string cache_ = dir_ / "cache";
};

TEST_F(SearchCommandTest, PrintsEveryHitWithItsCatalogPathAndSizeInUtf8) {
  for (int run = 0; run < 3; ++run) {  // scan and build, index, no index
    const CliResult r = RunSearch(run == 2 ? std::vector<std::string>{"song", dir_ / "cds", dir_ / "extra.kt", "--no-index"}
                                           : std::vector<std::string>{"song", dir_ / "cds", dir_ / "extra.kt"},
                                  cache_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (dir_ / "cds/a.KT") + "\tD:\\song.mp3\t1MB\n" +
                         (dir_ / "cds/a.KT") + "\tD:\\Music\\\xE6\xAD\x8C Song.MP3\t2MB\n" +
                         (dir_ / "cds/b.kt") + "\t/home/songs.txt\t1KB\n" +
                         (dir_ / "extra.kt") + "\t/x/Song\t1KB\n")
        << run;
    EXPECT_EQ(r.err, "tallyscope-cli search: skipped \"" + (dir_ / "cds/lonely.kt") +
                         "\": Cannot open file \"" + (dir_ / "cds/lonely.kl") +
                         "\". No such file or directory\n"
                         "tallyscope-cli search: skipped \"" + (dir_ / "cds/broken.kt") +
                         "\": Invalid level (3) for item \"x        1KB\"\n"
                         "共找到4个相关文件夹或文件\n")
        << run;
  }
}

TEST_F(SearchCommandTest, OptionsFolderHitsAndExitStatus) {
  CliResult r = RunSearch({"--case", "Song", dir_ / "extra.kt", dir_ / "cds/a.KT"}, cache_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (dir_ / "extra.kt") + "\t/x/Song\t1KB\n" + (dir_ / "cds/a.KT") +
                       "\tD:\\Music\\\xE6\xAD\x8C Song.MP3\t2MB\n");

  r = RunSearch({"*.mp3", "--wildcard", dir_ / "cds/a.KT"}, cache_);
  EXPECT_EQ(r.out, (dir_ / "cds/a.KT") + "\tD:\\song.mp3\t1MB\n" + (dir_ / "cds/a.KT") +
                       "\tD:\\Music\\\xE6\xAD\x8C Song.MP3\t2MB\n");

  // A folder by its own name: its header path and its tree line's size.
  r = RunSearch({"mus", dir_ / "cds/a.KT"}, cache_);
  EXPECT_EQ(r.out, (dir_ / "cds/a.KT") + "\tD:\\Music\t3MB\n");
  r = RunSearch({"mus", "--no-folder-names", dir_ / "cds/a.KT"}, cache_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "共找到0个相关文件夹或文件\n");

  // A pattern beginning with '-' after "--".
  r = RunSearch({"--", "-x", dir_ / "cds/a.KT"}, cache_);
  EXPECT_EQ(r.status, 1);

  // A PATH that is not there: the others are still searched, but the
  // arguments were wrong.
  r = RunSearch({"song", dir_ / "extra.kt", dir_ / "gone"}, cache_);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, (dir_ / "extra.kt") + "\t/x/Song\t1KB\n");
  EXPECT_NE(r.err.find(dir_ / "gone"), std::string::npos) << r.err;
  EXPECT_EQ(RunSearch({"song", dir_ / "gone"}, cache_).status, 2);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"song"}, {"--bogus", "song", dir_.path()}, {"\xFF", dir_.path()}}) {
    r = RunSearch(bad, cache_);
    EXPECT_EQ(r.status, 2) << (bad.empty() ? "" : bad[0]);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace tallyscope
