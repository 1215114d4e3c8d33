// tallyscope-cli dupes and coverage, run as a user would run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

class DupesCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "a/big.iso", std::string(300'000, 'i'));
    WriteFile(dir_ / "a/small.txt", std::string(10, 's'));
    WriteFile(dir_ / "a/empty", "");
    WriteFile(dir_ / "a/lonely.txt", std::string(20, 'l'));
    WriteFile(dir_ / "b/big.iso", std::string(300'000, 'i'));
    WriteFile(dir_ / "b/x/small.txt", std::string(10, 's'));
    WriteFile(dir_ / "b/empty", "");
    WriteFile(dir_ / "c/small.txt", std::string(10, 's'));
    std::filesystem::create_directories(dir_ / "cat");
    std::filesystem::create_directories(dir_ / "other");
    for (const char* disk : {"a", "b", "c"}) {
      const CliResult made = RunCliProgram({"create", dir_ / disk, dir_ / (std::string("cat/") + disk + ".KT")});
      ASSERT_EQ(made.status, 0) << made.err;
    }
    std::filesystem::copy_file(FixturePath("catalogs/gbk-windows.KT"), dir_ / "cat/w.KT");
    std::filesystem::copy_file(FixturePath("catalogs/gbk-windows.kl"), dir_ / "cat/w.kl");
    WriteFile(dir_ / "d/笔记.txt", std::string(1536, 'n'));
    ASSERT_EQ(RunCliProgram({"create", dir_ / "d", dir_ / "other/d.KT"}).status, 0);
  }

  TempDir dir_;
};

TEST_F(DupesCommandTest, PrintsGroupsLargestWasteFirstWithASummary) {
  CliResult r = RunCliProgram({"dupes", dir_ / "cat", dir_ / "other/d.KT"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string a = dir_ / "cat/a.KT", b = dir_ / "cat/b.KT", c = dir_ / "cat/c.KT";
  const std::string w = dir_ / "cat/w.KT", d = dir_ / "other/d.KT";
  EXPECT_EQ(r.out, "weak\t" + a + "\t" + (dir_ / "a/big.iso") + "\t293KB\n" +
                       "weak\t" + b + "\t" + (dir_ / "b/big.iso") + "\t293KB\n" +
                       "\n"
                       "weak\t" + w + "\tD:\\资料\\笔记.txt\t2KB\n" +
                       "weak\t" + d + "\t" + (dir_ / "d/笔记.txt") + "\t2KB\n" +
                       "\n"
                       "weak\t" + a + "\t" + (dir_ / "a/small.txt") + "\t1KB\n" +
                       "weak\t" + b + "\t" + (dir_ / "b/x/small.txt") + "\t1KB\n" +
                       "weak\t" + c + "\t" + (dir_ / "c/small.txt") + "\t1KB\n" +
                       "\n"
                       // Folders holding nothing but one same file are copies too;
                       // a's small.txt is the copy beyond them.
                       "weak\t" + b + "\t" + (dir_ / "b/x/") + "\t1KB\n" +
                       "weak\t" + c + "\t" + (dir_ / "c/") + "\t1KB\n");
  // Lower bounds of the size texts: 293KB is at least 299009 bytes.
  EXPECT_EQ(r.err, "4 groups, 9 files, at least " + std::to_string(299009 + 1025 + 1 + 1) +
                       " bytes in copies beyond the first\n");

  r = RunCliProgram({"dupes", "--min-size=2K", dir_ / "cat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "weak\t" + a + "\t" + (dir_ / "a/big.iso") + "\t293KB\n" +
                       "weak\t" + b + "\t" + (dir_ / "b/big.iso") + "\t293KB\n");

  r = RunCliProgram({"dupes", dir_ / "cat/a.KT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "0 groups, 0 files, 0 bytes in copies beyond the first\n");
}

TEST_F(DupesCommandTest, BadArgumentsAndMissingPathsExitTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dupes"}, {"dupes", "--evidence", "sure", dir_ / "cat"},
        {"dupes", "--min-size", "1.5M", dir_ / "cat"}, {"coverage", dir_ / "cat/a.KT"},
        {"coverage", "--evidence=none", dir_ / "cat/a.KT", dir_ / "cat"}}) {
    const CliResult r = RunCliProgram(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("Usage: tallyscope-cli"), std::string::npos) << r.err;
  }
  CliResult r = RunCliProgram({"dupes", dir_ / "cat", dir_ / "nowhere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out, "");  // the catalogs that are there are still compared

  // Asking for evidence no catalog holds says so, rather than finding nothing.
  r = RunCliProgram({"dupes", "--evidence", "hash", dir_ / "cat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no catalog holds what hash evidence needs"), std::string::npos) << r.err;
}

TEST_F(DupesCommandTest, CoverageListsWhatHasNoCopyAndExitsByIt) {
  CliResult r = RunCliProgram({"coverage", dir_ / "cat/a.KT", dir_ / "cat"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, (dir_ / "a/lonely.txt") + "\t1KB\n");
  EXPECT_EQ(r.err, "covered: 2 files, at least 299010 bytes; not covered: 1 files, at least 1 "
                   "bytes; left out (below the minimum size): 1 files\n");

  r = RunCliProgram({"coverage", dir_ / "cat/c.KT", dir_ / "cat/a.KT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");

  // The GBK catalog's folder without copies, in UTF-8.
  r = RunCliProgram({"coverage", dir_ / "cat/w.KT", dir_ / "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "D:\\资料\\嘰\\\t2MB\n");

  r = RunCliProgram({"coverage", dir_ / "cat/missing.KT", dir_ / "cat"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace tallyscope
