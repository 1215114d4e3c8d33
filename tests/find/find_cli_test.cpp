/*
 * Runs the built command line's find subcommand as a child process and checks its exit code, its
 * standard output and its standard error. RunFind starts the binary with stdin from /dev/null and
 * both output streams sent to files in a temporary folder, waits for it to end, then reads the
 * files back. The tests cover hits and counts, options in any position, GBK catalogs searched with
 * UTF-8 patterns, narrowing with --within, argument and file errors, and patterns after --.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

// posix_spawn takes the environment explicitly, and the child gets the test's own.
extern char** environ;

namespace tallyscope {
namespace {

using testing::FixturePath;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// exitCode stays -1 when the child could not be started or did not exit normally.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `tallyscope-cli find ARGS...` with stdout and stderr in files.
CliRun RunFind(const std::vector<std::string>& args) {
  // The output files live in a folder that is deleted when RunFind returns, so they are read into
  // the result first.
  TempDir dir;
  const std::string outPath = dir / "out";
  const std::string errPath = dir / "err";
  std::vector<std::string> argv{TALLYSCOPE_CLI, "find"};
  argv.insert(argv.end(), args.begin(), args.end());
  // posix_spawn takes non-const char pointers. These point into argv, which outlives the call, and
  // the list ends with the null pointer that exec requires.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads stdin gets end of file at once instead of waiting for input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  CliRun run;
  // posix_spawn does not search PATH, so TALLYSCOPE_CLI must be a path to the binary.
  const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << TALLYSCOPE_CLI;
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so the code stays -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

std::string Catalog(const char* name) { return FixturePath(std::string("catalogs/") + name); }

TEST(FindCommand, PrintsResultsAndCount) {
  // Matching folds case by default, so TXT finds both .txt files. Each hit is printed under its
  // folder line with LF line ends, and the count goes to stderr.
  const CliRun run = RunFind({Catalog("work-windows.KT"), "TXT"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "folder:D:\\Work\n"
            "         notes.txt        2KB\n"
            "folder:D:\\Work\\old.zip\n"
            "         readme.txt        1KB\n");
  EXPECT_EQ(run.err, "共找到2个相关文件夹或文件\n");
}

TEST(FindCommand, NothingFoundPrintsNoResultsLine) {
  const CliRun run = RunFind({Catalog("work-posix.KT"), "absent"});
  // When nothing is found the exit code is 1, the no-results line goes to stdout, and the count of
  // 0 still goes to stderr.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "没有找到任何相关文件\n");
  EXPECT_EQ(run.err, "共找到0个相关文件夹或文件\n");
}

TEST(FindCommand, OptionsReachTheSearch) {
  // Case: "TXT" only with folding.
  EXPECT_EQ(RunFind({Catalog("work-windows.KT"), "TXT", "--case"}).exitCode, 1);
  // Wildcards are anchored: "*.jpg" finds both pictures, ".jpg" none.
  const CliRun pictures = RunFind({"--wildcard", Catalog("work-posix.KT"), "*.jpg"});
  // Options may come before the catalog as well as after the pattern.
  EXPECT_EQ(pictures.exitCode, 0);
  EXPECT_EQ(pictures.err, "共找到2个相关文件夹或文件\n");
  EXPECT_EQ(RunFind({Catalog("work-posix.KT"), ".jpg", "--wildcard"}).exitCode, 1);
  // Folder names: "albums" is the POSIX header's own name.
  const CliRun folder = RunFind({Catalog("work-posix.KT"), "albums"});
  // A folder whose own name matches is printed as its header line alone.
  EXPECT_EQ(folder.out, "folder:/media/cd/Work/Albums\n");
  EXPECT_EQ(RunFind({Catalog("work-posix.KT"), "albums", "--no-folder-names"}).exitCode, 1);
}

TEST(FindCommand, GbkCatalogSearchedWithUtf8Pattern) {
  // 嘰 is 87 5C in the catalog: its folder is named by it, and a file holds it.
  const CliRun run = RunFind({Catalog("gbk-windows.KT"), "嘰"});
  // The UTF-8 pattern finds the GBK names, and the results are printed as UTF-8.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "folder:D:\\资料\\嘰\n"
            "         表格 嘰.txt        3KB\n");
  EXPECT_EQ(run.err, "共找到2个相关文件夹或文件\n");

  const CliRun root = RunFind({Catalog("gbk-drive-root.KT"), "*", "--wildcard"});
  EXPECT_EQ(root.out,
            "folder:E:\\\n"
            "         笔记.txt        2KB\n"
            "folder:E:\\图片\n"
            "         嘰.txt        3KB\n");
  EXPECT_EQ(root.err, "共找到4个相关文件夹或文件\n");
}

TEST(FindCommand, WithinEarlierResultsNarrows) {
  TempDir dir;
  const CliRun first = RunFind({Catalog("gbk-windows.KT"), ".txt"});
  ASSERT_EQ(first.exitCode, 0);
  // The first run's stdout, UTF-8 with LF, becomes the file for --within.
  WriteFile(dir / "first.txt", first.out);
  const CliRun second = RunFind({Catalog("gbk-windows.KT"), "表格", "--within", dir / "first.txt"});
  // Only lines held in the earlier results are searched, so 表格 yields just the one file under its
  // folder.
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out,
            "folder:D:\\资料\\嘰\n"
            "         表格 嘰.txt        3KB\n");

  // Results saved by the window keep the catalog's GBK bytes and CR LF.
  WriteFile(dir / "saved.txt",
            "folder:D:\\\xD7\xCA\xC1\xCF\\\x87\x5C\r\n"
            "         \xB1\xED\xB8\xF1 \x87\x5C.txt        3KB\r\n");
  // The --within=PATH form reads the same file as the separate argument would.
  const CliRun saved = RunFind({Catalog("gbk-windows.KT"), "嘰", "--within=" + (dir / "saved.txt")});
  EXPECT_EQ(saved.out, second.out);
  EXPECT_EQ(saved.err, "共找到2个相关文件夹或文件\n");
}

TEST(FindCommand, BadArgumentsAndUnreadableFilesExitTwo) {
  TempDir dir;
  WriteFile(dir / "lonely.KT", "Work        1KB\r\n");  // no list file beside it
  const std::vector<std::vector<std::string>> cases = {
      {},
      {Catalog("work-windows.KT")},
      {Catalog("work-windows.KT"), "a", "extra"},
      {Catalog("work-windows.KT"), "a", "--bogus"},
      {Catalog("work-windows.KT"), "a", "--within"},
      {Catalog("work-windows.KT"), "a", "--within", dir / "missing.txt"},
      {dir / "lonely.KT", "a"},
      {Catalog("gbk-windows.KT"), "\xB1\xED"},  // GBK bytes, no UTF-8
  };
  // Each case must exit with 2, print nothing on stdout and explain itself on stderr.
  for (const auto& args : cases) {
    const CliRun run = RunFind(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(run.out.empty()) << ::testing::PrintToString(args);
    EXPECT_FALSE(run.err.empty()) << ::testing::PrintToString(args);
  }
  // For a catalog without its list file, the error names the .kl path beside it.
  const CliRun missing = RunFind({dir / "lonely.KT", "a"});
  EXPECT_NE(missing.err.find("Cannot open file \"" + (dir / "lonely.kl") + "\""), std::string::npos)
      << missing.err;
}

TEST(FindCommand, PatternAfterDoubleDashMayBeginWithDash) {
  TempDir dir;
  WriteFile(dir / "c.KT", "x        1KB\r\n");
  WriteFile(dir / "c.kl", "folder:/x\r\n         -v.txt        1KB\r\n");
  // After -- the next argument is the pattern, even though it starts with a dash.
  const CliRun run = RunFind({dir / "c.KT", "--", "-v"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "folder:/x\n         -v.txt        1KB\n");
}

}  // namespace
}  // namespace tallyscope
