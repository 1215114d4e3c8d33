// tallyscope-cli dupes and coverage, run as a user would run them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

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
    // Without their records these catalogs hold only size texts, as older
    // ones and Windows ones do: weak evidence is what is tested here.
    for (const char* disk : {"a", "b", "c"}) {
      const CliResult made = RunCliProgram({"create", dir_ / disk, dir_ / (std::string("cat/") + disk + ".KT")});
      ASSERT_EQ(made.status, 0) << made.err;
      std::filesystem::remove(dir_ / (std::string("cat/") + disk + ".kr"));
    }
    std::filesystem::copy_file(FixturePath("catalogs/gbk-windows.KT"), dir_ / "cat/w.KT");
    std::filesystem::copy_file(FixturePath("catalogs/gbk-windows.kl"), dir_ / "cat/w.kl");
    WriteFile(dir_ / "d/笔记.txt", std::string(1536, 'n'));
    ASSERT_EQ(RunCliProgram({"create", dir_ / "d", dir_ / "other/d.KT"}).status, 0);
    std::filesystem::remove(dir_ / "other/d.kr");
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

void SetTime(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Disks p and q catalogued with their records, once with --hash and once
// without, and disk s catalogued without a record (as from Windows).
class DupesWithRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "p/same.bin", std::string(5000, 'a'));
    WriteFile(dir_ / "q/same.bin", std::string(5000, 'b'));  // same size and name, other content
    WriteFile(dir_ / "p/doc.txt", std::string(3000, 'd'));
    WriteFile(dir_ / "q/renamed.txt", std::string(3000, 'd'));  // same content, other name
    WriteFile(dir_ / "p/touched.txt", std::string(2000, 't'));
    WriteFile(dir_ / "q/touched.txt", std::string(2000, 't'));  // same, but touched since
    WriteFile(dir_ / "p/kept.txt", std::string(1000, 'k'));
    WriteFile(dir_ / "q/Kept.TXT", std::string(1000, 'k'));  // same time, name differs in case
    WriteFile(dir_ / "s/doc.txt", std::string(3000, 'd'));
    SetTime(dir_ / "p/same.bin", 1'500'000'000);
    SetTime(dir_ / "q/same.bin", 1'700'000'000);
    SetTime(dir_ / "p/touched.txt", 1'500'000'000);
    SetTime(dir_ / "q/touched.txt", 1'600'000'000);
    SetTime(dir_ / "p/kept.txt", 1'500'000'000);
    SetTime(dir_ / "q/Kept.TXT", 1'500'000'000);
    for (const char* folder : {"hashed", "plain", "norecord"}) {
      std::filesystem::create_directories(dir_ / folder);
    }
    for (const char* disk : {"p", "q"}) {
      const std::string name = std::string(disk) + ".KT";
      CliResult made = RunCliProgram({"create", "--hash", dir_ / disk, dir_ / ("hashed/" + name)});
      ASSERT_EQ(made.status, 0) << made.err;
      made = RunCliProgram({"create", dir_ / disk, dir_ / ("plain/" + name)});
      ASSERT_EQ(made.status, 0) << made.err;
    }
    ASSERT_EQ(RunCliProgram({"create", dir_ / "s", dir_ / "norecord/s.KT"}).status, 0);
    ASSERT_TRUE(std::filesystem::remove(dir_ / "norecord/s.kr"));
  }

  std::string Line(const char* evidence, const std::string& tree, const std::string& file,
                   const char* size) {
    return std::string(evidence) + "\t" + (dir_ / tree) + "\t" + (dir_ / file) + "\t" + size + "\n";
  }

  TempDir dir_;
};

TEST_F(DupesWithRecordsTest, HashesTellContentWhateverTheNames) {
  // same.bin agrees in size and name but not in content: with hashes on both
  // sides that settles it, even when weaker evidence is allowed.
  const std::string expected =
      Line("hash", "hashed/p.KT", "p/doc.txt", "3000") + Line("hash", "hashed/q.KT", "q/renamed.txt", "3000") +
      "\n" + Line("hash", "hashed/p.KT", "p/touched.txt", "2000") +
      Line("hash", "hashed/q.KT", "q/touched.txt", "2000") + "\n" +
      Line("hash", "hashed/p.KT", "p/kept.txt", "1000") + Line("hash", "hashed/q.KT", "q/Kept.TXT", "1000");
  for (const char* evidence : {"hash", "weak"}) {
    const CliResult r = RunCliProgram({"dupes", "--evidence", evidence, dir_ / "hashed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << evidence;
    EXPECT_EQ(r.err, "3 groups, 6 files, 6000 bytes in copies beyond the first\n") << evidence;
  }
  // Records without hashes cannot give hash evidence.
  const CliResult r = RunCliProgram({"dupes", "--evidence", "hash", dir_ / "plain"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no catalog holds what hash evidence needs"), std::string::npos) << r.err;
}

TEST_F(DupesWithRecordsTest, ExactSizesAndTimesWithoutHashes) {
  // Records without hashes: exact size and time, names equal ignoring case.
  // The touched file and same.bin differ in time, and as both catalogs can
  // tell times, weaker evidence does not pair them again; other names never
  // match without hashes.
  const std::string expected =
      Line("exact", "plain/p.KT", "p/kept.txt", "1000") + Line("exact", "plain/q.KT", "q/Kept.TXT", "1000");
  for (const char* evidence : {"exact", "likely", "weak"}) {
    const CliResult r = RunCliProgram({"dupes", "--evidence", evidence, dir_ / "plain"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << evidence;
    EXPECT_EQ(r.err, "1 groups, 2 files, 1000 bytes in copies beyond the first\n") << evidence;
  }
}

TEST_F(DupesWithRecordsTest, CatalogsWithoutRecordsArePairedByWeakEvidence) {
  CliResult r = RunCliProgram({"dupes", dir_ / "hashed/p.KT", dir_ / "norecord"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Line("weak", "hashed/p.KT", "p/doc.txt", "3KB") +
                       Line("weak", "norecord/s.KT", "s/doc.txt", "3KB"));
  EXPECT_EQ(r.err, "1 groups, 2 files, at least 2049 bytes in copies beyond the first\n");

  r = RunCliProgram({"dupes", "--evidence", "likely", dir_ / "hashed/p.KT", dir_ / "norecord"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST_F(DupesWithRecordsTest, CoverageCountsExactBytes) {
  CliResult r = RunCliProgram({"coverage", "--evidence=hash", dir_ / "hashed/p.KT", dir_ / "hashed"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, (dir_ / "p/same.bin") + "\t5KB\n");
  EXPECT_EQ(r.err, "covered: 3 files, 6000 bytes; not covered: 1 files, 5000 bytes; "
                   "left out (below the minimum size): 0 files\n");

  // Against a catalog without a record: s's doc.txt by its size text, and
  // p's bytes are still exact.
  r = RunCliProgram({"coverage", dir_ / "hashed/p.KT", dir_ / "norecord"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "covered: 1 files, 3000 bytes; not covered: 3 files, 8000 bytes; "
                   "left out (below the minimum size): 0 files\n");

  // A damaged record is ignored, and said so: q then counts by size texts
  // and names, which same.bin and touched.txt match.
  WriteFile(dir_ / "hashed/q.kr", "not a record");
  r = RunCliProgram({"coverage", dir_ / "hashed/p.KT", dir_ / "hashed/q.KT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tallyscope-cli coverage: The record \"" + (dir_ / "hashed/q.kr") + "\""),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("covered: 2 files, 7000 bytes; not covered: 2 files, 4000 bytes;"),
            std::string::npos) << r.err;
}

}  // namespace
}  // namespace tallyscope
