// Names from a hand-made catalog that try to command the terminal: whatever
// tree, ls, find, search and diff print of them, on stdout or in a message,
// holds no control character but TAB and LF and stays UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using namespace std::string_literals;
using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// The first byte a terminal could take for a command, or npos.
size_t FirstControl(const std::string& text) {
  for (size_t k = 0; k < text.size(); ++k) {
    const unsigned char byte = static_cast<unsigned char>(text[k]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) return k;
    if (byte == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) < 0xA0) return k;
  }
  return std::string::npos;
}

class HostileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder named to retitle the terminal, files with colour, NUL, DEL,
    // backspace and a C1 CSI; the catalog's own folder path holds ESC too.
    WriteFile(dir_ / "u.KT", "Top        1KB\r\n\tA\x1B]0;owned\x07" "B        1KB\r\n");
    WriteFile(dir_ / "u.kl",
              "folder:/Top\r\n"
              "         f\x1B[31mred\x1B[0m.txt        1KB\r\n"
              "         n\0ul\x7F\b.txt        1KB\r\n"s
              "         c1\xC2\x9B" "2J.txt        1KB\r\n"
              "folder:/Top/A\x1B]0;owned\x07" "B\r\n"
              "         in\x1BP.txt        1KB\r\n");
    // The same catalog before, for diff: only the top folder.
    WriteFile(dir_ / "old.KT", "Top        1KB\r\n");
    WriteFile(dir_ / "old.kl", "folder:/Top\r\n");
    // GBK: 资料 is D7 CA C1 CF, 表 B1 ED, 格 B8 F1.
    WriteFile(dir_ / "g.KT", "\xD7\xCA\xC1\xCF        1KB\r\n");
    WriteFile(dir_ / "g.kl", "folder:D:\\\xD7\xCA\xC1\xCF\r\n         \xB1\xED\x1B]0;x\x07\xB8\xF1.txt        1KB\r\n");
    // A tree file whose own path holds ESC, and one whose bad line does.
    WriteFile(dir_ / "dir\x1B[2J/t.KT", "T        1KB\r\n");
    WriteFile(dir_ / "dir\x1B[2J/t.kl", "folder:/T\r\n         a\x1B[2J.txt        1KB\r\n");
    WriteFile(dir_ / "bad.KT", "T        1KB\r\n\t\t\tx\x1B]0;bad\x07        1KB\r\n");
    WriteFile(dir_ / "bad.kl", "folder:/T\r\n");
  }

  TempDir dir_;
};

TEST_F(HostileNamesTest, NoCommandPrintsAControlCharacter) {
  const std::string cache = dir_ / "cache";
  const std::vector<std::vector<std::string>> runs = {
      {"tree", dir_ / "u.KT"},
      {"tree", dir_ / "bad.KT"},
      {"ls", dir_ / "u.KT"},
      {"ls", dir_ / "u.KT", "1"},
      {"ls", dir_ / "u.KT", "A\x1B]0;owned\x07" "B"},
      {"ls", dir_ / "u.KT", "\x1B[2J"},
      {"ls", dir_ / "g.KT"},
      {"find", dir_ / "u.KT", "*", "--wildcard"},
      {"find", dir_ / "g.KT", "*", "--wildcard"},
      {"search", "*", dir_.path(), "--wildcard"},
      {"search", "*", dir_ / "missing\x1B]0;x\x07", "--wildcard"},
      {"diff", dir_ / "old.KT", dir_ / "u.KT"},
      {"diff", dir_ / "u.KT", dir_ / "old.KT"},
      {"tree", "--bogus\x1B[2J"},
  };
  for (const std::vector<std::string>& args : runs) {
    const CliResult r = RunCliProgram(args, {{"XDG_CACHE_HOME", cache}});
    const std::string what = ::testing::PrintToString(args);
    EXPECT_EQ(FirstControl(r.out), std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(FirstControl(r.err), std::string::npos) << what << "\n" << r.err;
    EXPECT_TRUE(IsValidUtf8(r.out)) << what;
    EXPECT_TRUE(IsValidUtf8(r.err)) << what;
    EXPECT_NE(r.out + r.err, "") << what;
  }
}

TEST_F(HostileNamesTest, ControlsPrintAsQuestionMarks) {
  CliResult r = RunCliProgram({"ls", dir_ / "u.KT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Address: Top\n"
            "d\tA?]0;owned?B\t1KB\n"
            "-\tf?[31mred?[0m.txt\t1KB\n"
            "-\tn?ul??.txt\t1KB\n"
            "-\tc1?2J.txt\t1KB\n"
            "1个文件夹\n"
            "3个文件\n");
  r = RunCliProgram({"ls", dir_ / "g.KT"});
  EXPECT_EQ(r.out, "Address: 资料\n-\t表?]0;x?格.txt\t1KB\n0个文件夹\n1个文件\n");
  r = RunCliProgram({"diff", dir_ / "old.KT", dir_ / "u.KT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "+\tA?]0;owned?B/\t1KB\n"
            "+\tf?[31mred?[0m.txt\t1KB\n"
            "+\tn?ul??.txt\t1KB\n"
            "+\tc1?2J.txt\t1KB\n");
  r = RunCliProgram({"search", "a?[2J.txt", "--wildcard", "--no-index", dir_ / "dir\x1B[2J"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir_ / "dir?[2J/t.KT\t/T/a?[2J.txt\t1KB\n");
  r = RunCliProgram({"ls", dir_ / "u.KT", "\x1B[2J"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tallyscope-cli: No folder '?[2J' in " + (dir_ / "u.KT") + ".\n");
}

}  // namespace
}  // namespace tallyscope
