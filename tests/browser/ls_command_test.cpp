// tallyscope-cli ls: the listing printed for scripts and people.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

struct LsRun {
  int status = -1;
  std::string out;  // stdout, then stderr
};

LsRun RunLs(const std::string& arguments) {
  const std::string command = std::string("'") + TALLYSCOPE_CLI + "' ls " + arguments + " 2>&1";
  LsRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Fixture(const char* name) {
  return "'" + testing::FixturePath(std::string("catalogs/") + name) + "'";
}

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
  const LsRun run = RunLs(Fixture("gbk-windows.KT") + " 1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Address: 资料\\嘰\n"
            "d\t子\t2MB\n"
            "-\t表格 嘰.txt\t3KB\n"
            "1个文件夹\n"
            "1个文件\n");
}

TEST(LsCommandTest, FailsWithTheListFilesErrorAfterTheSubFolders) {
  testing::TempDir dir;
  testing::WriteFile(dir / "lone.KT", "Work        1KB\r\n\tsub        1KB\r\n");
  const LsRun run = RunLs("'" + (dir / "lone.KT") + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Address: Work\nd\tsub\t1KB\ntallyscope-cli: File not found.\n");
}

TEST(LsCommandTest, RejectsBadArgumentsAndIndexes) {
  EXPECT_EQ(RunLs("").status, 2);
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " one").status, 2);
  EXPECT_EQ(RunLs(Fixture("work-posix.KT") + " 1 2").status, 2);
  const LsRun outside = RunLs(Fixture("work-posix.KT") + " 4");
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.out, "tallyscope-cli: Invalid index.\n");
  testing::TempDir dir;
  testing::WriteFile(dir / "empty.KT", "");
  testing::WriteFile(dir / "empty.kl", "");
  EXPECT_EQ(RunLs("'" + (dir / "empty.KT") + "'").out, "tallyscope-cli: Invalid index.\n");
  const LsRun missing = RunLs("/nonexistent/x.KT");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Cannot open file \"/nonexistent/x.KT\""), std::string::npos);
}

}  // namespace
}  // namespace tallyscope
