#include "registration/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "registration/run_program.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct QuoteCase {
  const char* name;
  const char* path;
  const char* exec;  // as it stands in the file
};

class ExecQuotingTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuotingTest, QuotesForTheDesktopEntryRules) {
  EXPECT_EQ(DesktopExecValue(GetParam().path), GetParam().exec);
  EXPECT_EQ(ExecValueOf(DesktopEntryText(GetParam().path)), GetParam().exec);
  // Reading the program back undoes the quoting exactly.
  EXPECT_EQ(ExecProgramOf(GetParam().exec), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecQuotingTest,
    ::testing::Values(
        QuoteCase{"Plain", "/usr/bin/tallyscope", R"("/usr/bin/tallyscope" %f)"},
        QuoteCase{"Blanks", "/opt/My Tools/tallyscope", R"("/opt/My Tools/tallyscope" %f)"},
        QuoteCase{"DoubleQuote", "/opt/a\"b/t", R"("/opt/a\\"b/t" %f)"},
        QuoteCase{"Percent", "/opt/100%/t", R"("/opt/100%%/t" %f)"},
        QuoteCase{"Dollar", "/opt/$HOME/t", R"("/opt/\\$HOME/t" %f)"},
        QuoteCase{"Backtick", "/opt/`id`/t", R"("/opt/\\`id\\`/t" %f)"},
        QuoteCase{"Backslash", "/opt/a\\b/t", R"("/opt/a\\\\b/t" %f)"},
        QuoteCase{"Chinese", "/opt/目录/t", R"("/opt/目录/t" %f)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntryTest, MarkIsReadFromTheMainGroupOnly) {
  EXPECT_EQ(ExecValueOf("[Desktop Action x]\nExec=other\n[Desktop Entry]\r\nExec = \"/a\" %f\r\n"),
            "\"/a\" %f");
  EXPECT_EQ(ExecValueOf("[Desktop Entry]\nExecutable=x\nTryExec=y\n"), "");
  EXPECT_EQ(ExecValueOf(""), "");
}

TEST(DesktopEntryTest, ProgramOfAnUnquotedOrEscapedExecValue) {
  EXPECT_EQ(ExecProgramOf("tallyscope %f"), "tallyscope");
  EXPECT_EQ(ExecProgramOf("  /usr/bin/tallyscope"), "/usr/bin/tallyscope");
  EXPECT_EQ(ExecProgramOf(R"("/opt/My\sTools/t" %f)"), "/opt/My Tools/t");
  EXPECT_EQ(ExecProgramOf(R"(/opt/My\sTools/t %f)"), "/opt/My");  // \s is a blank like any other
  EXPECT_EQ(ExecProgramOf(R"("/opt/unclosed)"), "/opt/unclosed");
  EXPECT_EQ(ExecProgramOf(""), "");
  EXPECT_EQ(ExecProgramOf("   "), "");
}

TEST(DesktopEntryTest, InstalledEntryFindsTheProgramInPath) {
  const std::string entry = InstalledDesktopEntryText("tallyscope");
  EXPECT_EQ(ExecValueOf(entry), "tallyscope %f");
  EXPECT_NE(entry.find("\nTryExec=tallyscope\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=application/x-tallyscope-tree;\n"), std::string::npos);
  // The same entry as the user's apart from Exec and TryExec.
  std::string user = DesktopEntryText("/usr/bin/tallyscope");
  user.replace(user.find("Exec="), user.find('\n', user.find("Exec=")) - user.find("Exec="),
               "TryExec=tallyscope\nExec=tallyscope %f");
  EXPECT_EQ(entry, user);
  EXPECT_EQ(ExecValueOf(InstalledDesktopEntryText("my tool")), R"("my tool" %f)");
}

TEST(DesktopEntryTest, ClaimsOnlyUpperCaseKtCaseSensitively) {
  const std::string package = MimePackageText();
  EXPECT_NE(package.find("<mime-type type=\"application/x-tallyscope-tree\">"), std::string::npos);
  EXPECT_NE(package.find("<comment>KestrelFile</comment>"), std::string::npos);
  EXPECT_NE(package.find("pattern=\"*.KT\" case-sensitive=\"true\""), std::string::npos);
  EXPECT_EQ(package.find("*.kt"), std::string::npos);
}

// The desktop's own launcher is the oracle for the quoting: a recorder
// program at an awkward path, started through the entry, must receive the
// tree file as its single argument. ('%' is left to the table above: GLib
// looks the program up before it turns "%%" into '%', so it refuses to load
// such an entry at all.)
TEST(DesktopEntryTest, LauncherStartsAnExecutableAtAnAwkwardPath) {
  if (!RunProgram({"gio", "help", "launch"})) GTEST_SKIP() << "gio is not installed";
  TempDir dir;
  const std::string folder = dir / "My \"odd\" $HOME `x` \\ folder";
  const std::string program = folder + "/recorder";
  const std::string record = dir / "record";
  WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + record + ".tmp' && mv '" +
                         record + ".tmp' '" + record + "'\n");
  chmod(program.c_str(), 0755);
  const std::string entry = dir / "t.desktop";
  WriteFile(entry, DesktopEntryText(program));
  const std::string treeFile = dir / "Disc 01.KT";
  WriteFile(treeFile, "");

  ASSERT_TRUE(RunProgram({"gio", "launch", entry, treeFile}));
  // gio may return before its child has run; wait for the record.
  for (int i = 0; i < 300 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ReadFile(record), program + "|" + treeFile + "|");
}

TEST(DesktopEntryTest, ValidatorAcceptsTheEntry) {
  if (!RunProgram({"desktop-file-validate", "--help"})) GTEST_SKIP() << "not installed";
  TempDir dir;
  for (const std::string& text : {DesktopEntryText("/opt/My Tools/100% $x/tallyscope"),
                                  InstalledDesktopEntryText("tallyscope")}) {
    const std::string entry = dir / "tallyscope.desktop";
    WriteFile(entry, text);
    const std::string out = dir / "out";
    ASSERT_TRUE(RunProgram(
        {"sh", "-c", "desktop-file-validate \"$1\" > \"$0\" 2>&1; echo $? >> \"$0\"", out, entry}));
    EXPECT_EQ(ReadFile(out), "0\n") << text;
  }
}

}  // namespace
}  // namespace tallyscope
