// tallyscope-cli search, run as a child process as a user would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_file.h"
#include "collection/name_index.h"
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

TEST_F(SearchCommandTest, SkipMessagesNameCatalogsByTheirFullPath) {
  const std::string relative =
      std::filesystem::relative(dir_ / "cds", std::filesystem::current_path()).string();
  ASSERT_NE(relative.front(), '/');
  const CliResult r = RunSearch({"song", relative + "/lonely.kt", relative + "/broken.kt"}, cache_);
  EXPECT_EQ(r.status, 1);
  // As every command names files: made absolute, links and ".." left alone.
  const std::string full = AbsolutePath(relative);
  EXPECT_EQ(r.err, "tallyscope-cli search: skipped \"" + full + "/lonely.kt" +
                       "\": Cannot open file \"" + full + "/lonely.kl" +
                       "\". No such file or directory\n"
                       "tallyscope-cli search: skipped \"" + full + "/broken.kt" +
                       "\": Invalid level (3) for item \"x        1KB\"\n"
                       "共找到0个相关文件夹或文件\n");
}

TEST_F(SearchCommandTest, LineLongerThanAnyCatalogHoldsIsReportedAsTheOtherCommandsDo) {
  WriteFile(dir_ / "long.kt", "r        1KB\r\n");
  WriteFile(dir_ / "long.kl", "folder:/r\r\n         song        1KB\r\n" + std::string(17 << 20, 'x'));
  for (const bool useIndex : {true, false}) {
    const char* index = useIndex ? "index" : "--no-index";
    const CliResult r = useIndex ? RunSearch({"song", dir_ / "long.kt"}, cache_)
                                 : RunSearch({"song", dir_ / "long.kt", index}, cache_);
    EXPECT_EQ(r.status, 1) << index;
    EXPECT_EQ(r.out, "") << index;
    EXPECT_EQ(r.err, "tallyscope-cli search: skipped \"" + (dir_ / "long.kt") +
                         "\": Cannot open file \"" + (dir_ / "long.kl") +
                         "\". The file is damaged: a line is longer than 16 MB\n"
                         "共找到0个相关文件夹或文件\n")
        << index;
  }
}

// A size text that is no ASCII (a hand-made or damaged catalog) is printed in
// UTF-8, as names are, by search and ls alike; 大 is B4 F3 in GBK.
TEST_F(SearchCommandTest, SizeTextsOfGbkCatalogsAreConvertedAsNamesAre) {
  WriteFile(dir_ / "gbk.KT", "D:\\        3MB\r\n");
  WriteFile(dir_ / "gbk.kl", "folder:D:\\\r\n         \xB8\xE8.mp3        1\xB4\xF3\r\n");
  const CliResult found = RunSearch({"mp3", dir_ / "gbk.KT"}, cache_);
  EXPECT_EQ(found.out, (dir_ / "gbk.KT") + "\tD:\\\xE6\xAD\x8C.mp3\t1\xE5\xA4\xA7\n");
  const CliResult listed = RunCliProgram({"ls", dir_ / "gbk.KT"});
  EXPECT_NE(listed.out.find("-\t\xE6\xAD\x8C.mp3\t1\xE5\xA4\xA7\n"), std::string::npos) << listed.out;
}

// The index cache holds files of our own; whatever else takes an index
// file's place is ignored and replaced by a fresh index, and never waited on
// or followed.
TEST_F(SearchCommandTest, IndexFileReplacedByAnythingButAFileIsIgnoredAndRebuilt) {
  const std::string tree = dir_ / "extra.kt";
  const std::string indexPath =
      IndexFilePath(cache_ + "/tallyscope", std::filesystem::canonical(tree).string());
  ASSERT_EQ(RunSearch({"song", tree}, cache_).status, 0);
  const std::string good = ReadFile(indexPath);
  WriteFile(dir_ / "elsewhere", good);
  const std::vector<std::pair<std::string, std::function<void()>>> replacements{
      {"fifo", [&] { ASSERT_EQ(::mkfifo(indexPath.c_str(), 0600), 0); }},
      {"device", [&] { ASSERT_EQ(::symlink("/dev/zero", indexPath.c_str()), 0); }},
      {"link", [&] { ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), indexPath.c_str()), 0); }},
      {"folder", [&] { ASSERT_EQ(::mkdir(indexPath.c_str(), 0700), 0); }},
  };
  for (const auto& [name, replace] : replacements) {
    std::filesystem::remove_all(indexPath);
    replace();
    const CliResult r = RunCliProgram({"search", "song", tree}, {{"XDG_CACHE_HOME", cache_}}, 20);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, tree + "\t/x/Song\t1KB\n") << name;
    struct stat info {};
    ASSERT_EQ(::lstat(indexPath.c_str(), &info), 0) << name;
    // A folder cannot be replaced by a file: it stays, and every search scans.
    EXPECT_EQ(S_ISDIR(info.st_mode), name == "folder") << name;
    if (name != "folder") {
      EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "elsewhere"), good);
}

}  // namespace
}  // namespace tallyscope
