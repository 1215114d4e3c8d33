// tallyscope-cli search, run as a child process as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

struct CliOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// The cache goes to a folder of the test's own, never the user's.
CliOutput RunSearch(const std::vector<std::string>& args, const std::string& cacheHome) {
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    setenv("LC_ALL", "C", 1);
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(TALLYSCOPE_CLI), const_cast<char*>("search")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TALLYSCOPE_CLI, argv.data());
    _exit(127);
  }
  CliOutput result;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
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
    const CliOutput r = RunSearch(run == 2 ? std::vector<std::string>{"song", dir_ / "cds", dir_ / "extra.kt", "--no-index"}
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
  CliOutput r = RunSearch({"--case", "Song", dir_ / "extra.kt", dir_ / "cds/a.KT"}, cache_);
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

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"song"}, {"--bogus", "song", dir_.path()}, {"\xFF", dir_.path()}}) {
    r = RunSearch(bad, cache_);
    EXPECT_EQ(r.status, 2) << (bad.empty() ? "" : bad[0]);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace tallyscope
