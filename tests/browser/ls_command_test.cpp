// tallyscope-cli ls: the listing printed for scripts and people.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

// Status stays -1 when the pipe cannot be opened or the program did not exit normally.
struct LsRun {
  int status = -1;
  std::string out;  // stdout, then stderr
};

// The program path is single-quoted, but the arguments go to the shell as they are, so callers
// quote anything with blanks or backslashes. 2>&1 sends error messages into the same pipe.
LsRun RunLs(const std::string& arguments) {
  const std::string command = std::string("'") + TALLYSCOPE_CLI + "' ls " + arguments + " 2>&1";
  LsRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  // Reads until fread returns 0 so the whole output is kept, however long.
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  // pclose gives a wait status; only a normal exit yields the program's exit code.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Quotes the fixture path so the shell passes it as one word.
std::string Fixture(const char* name) {
  return "'" + testing::FixturePath(std::string("catalogs/") + name) + "'";
}

// Each row is kind, tab, name, tab, size text: "d" for a folder, "-" for a file, "z" for an
// archive. The counts put old.zip among the files: 1 folder, 2 files.
TEST(LsCommandTest, PrintsAddressRowsAndCounts) {
  const LsRun run = RunLs(Fixture("work-posix.KT"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Address: Work\n"
            "d\tAlbums\t1.12GB\n"
            "-\tnotes.txt\t2KB\n"
            "z\told.zip\t69KB\n"
            "1个文件夹\n"
            "2个文件\n");
}

TEST(LsCommandTest, PrintsGbkCatalogsInUtf8) {
  // The second argument, 1, is a node index.
  const LsRun run = RunLs(Fixture("gbk-windows.KT") + " 1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Address: 资料\\嘰\n"
            "d\t子\t2MB\n"
            "-\t表格 嘰.txt\t3KB\n"
            "1个文件夹\n"
            "1个文件\n");
}

TEST(LsCommandTest, FolderByPathBelowTheCatalogedFolder) {
  const std::string work2004 =
      "Address: Work/Albums/2004\n"
      "-\tb.jpg\t1.12GB\n"
      "0个文件夹\n"
      "1个文件\n";
  // Every form names the same folder: either separator (the backslash single-quoted for the
  // shell), another letter case with a trailing separator, or node index 2.
  for (const char* path : {"Albums/2004", "'Albums\\2004'", "albums/2004/", "2"}) {
    const LsRun run = RunLs(Fixture("work-posix.KT") + " " + path);
    EXPECT_EQ(run.status, 0) << path;
    EXPECT_EQ(run.out, work2004) << path;
  }
  // A Windows catalog, named in UTF-8, with either separator.
  const std::string windows = RunLs(Fixture("work-windows.KT") + " Albums/2004").out;
  // A Windows catalog prints its address with backslashes even when the path was typed with '/'.
  EXPECT_EQ(windows.substr(0, windows.find('\n')), "Address: Work\\Albums\\2004");
  const LsRun gbk = RunLs(Fixture("gbk-windows.KT") + " '嘰/子'");
  EXPECT_EQ(gbk.status, 0);
  EXPECT_EQ(gbk.out, "Address: 资料\\嘰\\子\n-\t图.jpg\t2MB\n0个文件夹\n1个文件\n");
  // An archive is reached by name like a folder. Only the address line's 21 characters are
  // compared.
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " old.zip").out.substr(0, 21), "Address: Work/old.zip");
}

TEST(LsCommandTest, UnknownFolderPathFailsNamingIt) {
  const LsRun run = RunLs(Fixture("work-posix.KT") + " Albums/2005");
  EXPECT_EQ(run.status, 1);
  // The message quotes the path as typed and names the catalog file.
  EXPECT_EQ(run.out, "tallyscope-cli: No folder 'Albums/2005' in " +
                         testing::FixturePath("catalogs/work-posix.KT") + ".\n");
  // A number is an index; written as a path it is a name.
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " ./2004").status, 1);
  // A "." component is skipped, so this resolves to Albums/2004. "./2004" fails because 2004 is
  // not directly under the root.
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " Albums/./2004").status, 0);
}

TEST(LsCommandTest, FailsWithTheListFilesErrorAfterTheSubFolders) {
  testing::TempDir dir;
  // The tree file is written without a list file. The sub-folder row, taken from the tree, is
  // printed before the list file's error.
  testing::WriteFile(dir / "lone.KT", "Work        1KB\r\n\tsub        1KB\r\n");
  const LsRun run = RunLs("'" + (dir / "lone.KT") + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Address: Work\nd\tsub\t1KB\ntallyscope-cli: File not found.\n");
}

TEST(LsCommandTest, RejectsBadArgumentsAndIndexes) {
  // Exit status 2 is for unusable arguments: none at all, an empty path, a number too large to
  // take, or an extra argument. Status 1 is for a folder that is not found or an index outside the
  // catalog.
  EXPECT_EQ(RunLs("").status, 2);
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " one").status, 1);  // no folder of that name
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " ''").status, 2);
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " 99999999999").status, 2);
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " 1 2").status, 2);
  // Index 4 lies past the catalog's nodes.
  const LsRun outside = RunLs(Fixture("work-posix.KT") + " 4");
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.out, "tallyscope-cli: Invalid index.\n");
  testing::TempDir dir;
  testing::WriteFile(dir / "empty.KT", "");
  testing::WriteFile(dir / "empty.kl", "");
  // Empty tree and list files still open, and the command reports an invalid index.
  EXPECT_EQ(RunLs("'" + (dir / "empty.KT") + "'").out, "tallyscope-cli: Invalid index.\n");
  const LsRun missing = RunLs("/nonexistent/x.KT");
  EXPECT_EQ(missing.status, 1);
  // Only the opening of the error message is checked.
  EXPECT_NE(missing.out.find("Cannot open file \"/nonexistent/x.KT\""), std::string::npos);
}

}  // namespace
}  // namespace tallyscope
