// tree, ls and find on catalogs that are no catalogs: each ends at once with
// a message naming the file by its full path, never hangs, never reads
// without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

constexpr const char* kGoodList = "folder:/r\r\n         a.txt        1KB\r\n";

// One bad input as a catalog's tree file X.KT and list file X.kl, and what
// each command says of it (an empty message: the command works).
struct BadInput {
  const char* name;
  int treeStatus;
  const char* treeReason;  // of X.KT, for tree and ls
  int findStatus;
  const char* findReason;  // of X.kl
};

std::string OpenError(const std::string& path, const char* reason) {
  return std::string("tallyscope-cli: Cannot open file \"") + path + "\". " + reason + ".\n";
}

TEST(CliBadInputTest, EachCommandEndsWithTheFileNamed) {
  TempDir dir;
  const auto make = [&](const char* name, const std::function<void(const std::string&)>& maker) {
    maker(dir / (std::string(name) + ".KT"));
    maker(dir / (std::string(name) + ".kl"));
  };
  make("fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); });
  make("zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); });
  make("folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); });
  make("loop", [](const std::string& path) { ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0); });
  make("ff", [](const std::string& path) { WriteFile(path, std::string(1 << 20, '\xFF')); });
  make("long", [](const std::string& path) { WriteFile(path, std::string((17 << 20), 'x')); });
  // Larger than a tree can hold, sparse; its list file is a good one.
  WriteFile(dir / "huge.KT", "r        1KB\r\n");
  ASSERT_EQ(::truncate((dir / "huge.KT").c_str(), off_t(4500) << 20), 0);
  WriteFile(dir / "huge.kl", kGoodList);

  const char* damaged = "The file is damaged: a line is longer than 16 MB";
  const BadInput inputs[] = {
      {"fifo", 1, "Invalid filename", 2, "Invalid filename"},
      {"zero", 1, "Invalid filename", 2, "Invalid filename"},
      {"folder", 1, "Is a directory", 2, "Is a directory"},
      {"loop", 1, "Too many levels of symbolic links", 2, "Too many levels of symbolic links"},
      {"huge", 1, "File too large", 0, ""},
      {"long", 1, damaged, 2, damaged},
      {"ff", 0, "", 1, ""},  // no name, no hit: nothing wrong with the file as such
  };
  for (const BadInput& input : inputs) {
    const std::string tree = dir / (std::string(input.name) + ".KT");
    const std::string list = dir / (std::string(input.name) + ".kl");
    const std::string treeError = *input.treeReason ? OpenError(tree, input.treeReason) : "";
    for (const char* command : {"tree", "ls"}) {
      const CliResult r = RunCliProgram({command, tree});
      EXPECT_EQ(r.status, input.treeStatus) << command << " " << input.name;
      EXPECT_EQ(r.err, treeError) << command << " " << input.name;
      EXPECT_TRUE(IsValidUtf8(r.out)) << command << " " << input.name;
    }
    const CliResult found = RunCliProgram({"find", tree, "a"});
    EXPECT_EQ(found.status, input.findStatus) << input.name;
    if (*input.findReason) {
      EXPECT_EQ(found.err, OpenError(list, input.findReason)) << input.name;
      EXPECT_EQ(found.out, "");
    }
    // The same file as earlier results.
    const CliResult within = RunCliProgram({"find", dir / "huge.KT", "a", "--within", list});
    EXPECT_EQ(within.status, input.findStatus) << input.name;
    if (*input.findReason) {
      EXPECT_EQ(within.err, OpenError(list, input.findReason)) << input.name;
    }
  }
}

TEST(CliBadInputTest, RelativeNamesAreReportedByTheirFullPath) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  const CliResult tree = RunCliProgram({"tree", "./missing catalog.KT"});
  EXPECT_EQ(tree.status, 1);
  EXPECT_EQ(tree.err, OpenError(std::string(here) + "/missing catalog.KT", "No such file or directory"));
  const CliResult found = RunCliProgram({"find", "missing catalog.KT", "a"});
  EXPECT_EQ(found.status, 2);
  EXPECT_EQ(found.err, OpenError(std::string(here) + "/missing catalog.kl", "No such file or directory"));
}

TEST(CliBadInputTest, BinaryFileAsEarlierResults) {
  TempDir dir;
  std::mt19937 random(11);
  std::string bytes(4 << 20, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  WriteFile(dir / "binary", bytes);
  const CliResult r =
      RunCliProgram({"find", FixturePath("catalogs/work-posix.KT"), "a", "--within", dir / "binary"});
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
  EXPECT_TRUE(IsValidUtf8(r.out));
}

// A character that GB18030 (as the C library has it) cannot hold would become
// '?', and with --wildcard match any byte: the pattern is refused instead.
TEST(CliBadInputTest, PatternCharacterTheCatalogCannotHold) {
  const std::string gbk = FixturePath("catalogs/gbk-windows.KT");
  for (const char* pattern : {"\xEE\xA0\xAC", "*\xEE\xA0\xAC*"}) {
    for (bool wildcard : {false, true}) {
      std::vector<std::string> args{"find", gbk, pattern};
      if (wildcard) args.push_back("--wildcard");
      const CliResult r = RunCliProgram(args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err,
                "tallyscope-cli find: PATTERN holds the character U+E82C (\xEE\xA0\xAC), which this "
                "catalog's encoding (GB18030) cannot hold\n");
    }
  }
  // A UTF-8 catalog holds it, and simply has no such name.
  const CliResult utf8 = RunCliProgram({"find", FixturePath("catalogs/work-posix.KT"), "\xEE\xA0\xAC"});
  EXPECT_EQ(utf8.status, 1);
}

}  // namespace
}  // namespace tallyscope
