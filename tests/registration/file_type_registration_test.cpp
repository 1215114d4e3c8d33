/*
 * Tests RegisterTreeFileType, which writes a MIME package, a desktop entry and a 256-pixel icon
 * under a data home, sets the default application in the config home's mimeapps.list, and then
 * runs update-mime-database and update-desktop-database through the request's runProgram. The
 * RegistrationTest fixture builds every request inside a temporary folder and swaps in a
 * runProgram that records each argument list and reports success. The tests cover a first start,
 * an unchanged second start, a changed executable path, a lost file, packaged entries in system
 * data folders and a blocked or read-only data home. Separate tests cover XdgDataDirs,
 * WithDefaultApplication and RunProgram.
 */
#include "registration/file_type_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "catalog/error_text.h"
#include "registration/desktop_entry.h"
#include "registration/run_program.h"
#include "support/temp_dir.h"
#include "support/unprivileged_run.h"

namespace tallyscope {
namespace {

using testing::ReadFile;
using testing::RunAgainUnprivileged;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// The tests only compare these bytes with what lands at IconPath, so any fixed content works.
constexpr char kIcon[] = "\x89PNG\r\n\x1a\n placeholder icon";

class RegistrationTest : public ::testing::Test {
 protected:
  // Every path the registration may touch is placed below dir_, so no test reads or writes the
  // real user's data or config folders.
  FileTypeRegistration Request(const std::string& executable) {
    FileTypeRegistration r;
    r.executablePath = executable;
    r.iconPng = kIcon;
    r.iconSize = 256;
    r.dataHome = dir_ / "data";
    r.configHome = dir_ / "config";
    // This recorder always returns true, so the registration sees every update program succeed. No
    // real program is started.
    r.runProgram = [this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return true;
    };
    return r;
  }
  std::string DataHome() const { return dir_ / "data"; }
  // Returns 0 when the path cannot be stat'd, for example when the file does not exist.
  ino_t Inode(const std::string& path) const {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  TempDir dir_;
  // Holds the argument list of each program run, in call order.
  std::vector<std::vector<std::string>> runs_;
};

TEST_F(RegistrationTest, FirstStartWritesAllThreeFilesUpdatesAndSetsTheDefault) {
  EXPECT_TRUE(RegisterTreeFileType(Request("/opt/tallyscope/bin/tallyscope")));

  EXPECT_EQ(ReadFile(MimePackagePath(DataHome())), MimePackageText());
  const std::string entry = ReadFile(DesktopEntryPath(DataHome()));
  EXPECT_NE(entry.find("\nExec=\"/opt/tallyscope/bin/tallyscope\" %f\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=application/x-tallyscope-tree;\n"), std::string::npos);
  EXPECT_EQ(ReadFile(IconPath(DataHome(), 256)), kIcon);
  EXPECT_EQ(ReadFile(dir_ / "config/mimeapps.list"),
            "[Default Applications]\napplication/x-tallyscope-tree=tallyscope.desktop;\n");
  // The MIME database is updated first, then the desktop database, each with its own subfolder of
  // the data home.
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"update-mime-database", DataHome() + "/mime"}));
  EXPECT_EQ(runs_[1],
            (std::vector<std::string>{"update-desktop-database", DataHome() + "/applications"}));
}

TEST_F(RegistrationTest, SecondStartFromTheSamePlaceWritesAndRunsNothing) {
  ASSERT_TRUE(RegisterTreeFileType(Request("/opt/t/tallyscope")));
  const ino_t mime = Inode(MimePackagePath(DataHome()));
  const ino_t desktop = Inode(DesktopEntryPath(DataHome()));
  const ino_t mimeapps = Inode(dir_ / "config/mimeapps.list");
  runs_.clear();

  // A false result means nothing had to be written or run.
  EXPECT_FALSE(RegisterTreeFileType(Request("/opt/t/tallyscope")));
  EXPECT_TRUE(runs_.empty());
  // Safe saving replaces a file by renaming: an unchanged inode means untouched.
  EXPECT_EQ(Inode(MimePackagePath(DataHome())), mime);
  EXPECT_EQ(Inode(DesktopEntryPath(DataHome())), desktop);
  EXPECT_EQ(Inode(dir_ / "config/mimeapps.list"), mimeapps);
}

struct MarkCase {
  const char* name;
  const char* first;
  const char* second;
};

// The LetterCaseOnly case shows that executable paths are compared case-sensitively:
// "/opt/A/Tallyscope" and "/opt/a/tallyscope" count as different programs.
class RegistrationMarkTest : public RegistrationTest,
                             public ::testing::WithParamInterface<MarkCase> {};

TEST_P(RegistrationMarkTest, AnotherExecutablePathRewritesEverything) {
  ASSERT_TRUE(RegisterTreeFileType(Request(GetParam().first)));
  runs_.clear();
  EXPECT_TRUE(RegisterTreeFileType(Request(GetParam().second)));
  EXPECT_EQ(ExecValueOf(ReadFile(DesktopEntryPath(DataHome()))),
            DesktopExecValue(GetParam().second));
  // A rewrite runs both update programs again, just as a first start does.
  EXPECT_EQ(runs_.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationMarkTest,
    ::testing::Values(MarkCase{"Moved", "/opt/a/tallyscope", "/usr/local/bin/tallyscope"},
                      MarkCase{"Renamed", "/opt/a/tallyscope", "/opt/a/tallyscope-4"},
                      MarkCase{"LetterCaseOnly", "/opt/A/Tallyscope", "/opt/a/tallyscope"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistrationTest, AFileLostSinceTheLastStartIsWrittenAgain) {
  ASSERT_TRUE(RegisterTreeFileType(Request("/opt/t/tallyscope")));
  fs::remove(IconPath(DataHome(), 256));
  // Only the icon was removed, yet the call reports work done and puts the icon back with the same
  // bytes.
  EXPECT_TRUE(RegisterTreeFileType(Request("/opt/t/tallyscope")));
  EXPECT_EQ(ReadFile(IconPath(DataHome(), 256)), kIcon);
}

// A package's entry in the system data folders: with {bin} standing for the
// folder of the running program.
struct InstalledCase {
  const char* name;
  const char* firstExec;   // entry in the first system folder, or nullptr
  bool firstMime;          // the MIME package beside it
  const char* secondExec;  // entry (with MIME package) in the second, or nullptr
  const char* searchPath;
  // Whether the user's own entry, MIME package and default are expected to be written.
  bool registers;
};

class InstalledEntryTest : public RegistrationTest,
                           public ::testing::WithParamInterface<InstalledCase> {
 protected:
  // Replaces each "{bin}" with the fixture's bin folder. For example, "/nonexistent:{bin}" becomes
  // "/nonexistent:" followed by dir_ / "bin".
  std::string Expand(std::string text) const {
    for (size_t at; (at = text.find("{bin}")) != std::string::npos;) text.replace(at, 5, dir_ / "bin");
    return text;
  }
  // Starts from the installed entry text and swaps only the Exec value; 6 is the length of
  // "\nExec=". A null exec leaves that folder without an entry.
  void WriteEntry(const std::string& dataDir, const char* exec, bool mime) {
    if (exec == nullptr) return;
    std::string entry = InstalledDesktopEntryText("tallyscope");
    const size_t at = entry.find("\nExec=") + 6;
    entry.replace(at, entry.find('\n', at) - at, Expand(exec));
    WriteFile(DesktopEntryPath(dataDir), entry);
    if (mime) WriteFile(MimePackagePath(dataDir), MimePackageText());
  }
  // Creates a real executable in bin and a symlink to it in links, so that a bare "tallyscope" in
  // Exec can be resolved through searchPath, either directly or through the link.
  FileTypeRegistration InstalledRequest() {
    WriteFile(dir_ / "bin/tallyscope", "#!/bin/sh\n");
    chmod((dir_ / "bin/tallyscope").c_str(), 0755);
    fs::create_directories(dir_ / "links");
    fs::create_symlink(dir_ / "bin/tallyscope", dir_ / "links/tallyscope");
    FileTypeRegistration r = Request(dir_ / "bin/tallyscope");
    r.systemDataDirs = {dir_ / "system1", dir_ / "system2"};
    r.searchPath = Expand(GetParam().searchPath);
    WriteEntry(dir_ / "system1", GetParam().firstExec, GetParam().firstMime);
    // The second folder always gets a MIME package beside its entry, so only its Exec decides that
    // case.
    WriteEntry(dir_ / "system2", GetParam().secondExec, true);
    return r;
  }
};

// When an installed entry names this program, nothing is written for the user and no update
// program runs.
TEST_P(InstalledEntryTest, RegistersForTheUserOnlyWhenNoInstalledEntryNamesTheProgram) {
  EXPECT_EQ(RegisterTreeFileType(InstalledRequest()), GetParam().registers);
  EXPECT_EQ(fs::exists(DesktopEntryPath(DataHome())), GetParam().registers);
  EXPECT_EQ(fs::exists(MimePackagePath(DataHome())), GetParam().registers);
  EXPECT_EQ(fs::exists(dir_ / "config/mimeapps.list"), GetParam().registers);
  EXPECT_EQ(runs_.size(), GetParam().registers ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledEntryTest,
    ::testing::Values(
        InstalledCase{"NamedThroughPath", "tallyscope %f", true, nullptr, "/nonexistent:{bin}", false},
        InstalledCase{"NamedByFullPath", "\"{bin}/tallyscope\" %f", true, nullptr, "", false},
        InstalledCase{"NamedThroughALinkInPath", "tallyscope %f", true, nullptr, "{bin}/../links", false},
        InstalledCase{"OnlyTheSecondFolderNamesIt", nullptr, false, "tallyscope %f", "{bin}", false},
        InstalledCase{"AnotherProgram", "/usr/bin/tallyscope %f", true, nullptr, "{bin}", true},
        InstalledCase{"NotInPath", "tallyscope %f", true, nullptr, "/usr/bin:/bin", true},
        InstalledCase{"NoMimePackageBesideIt", "tallyscope %f", false, nullptr, "{bin}", true},
        // The desktop uses the first folder's entry; the second one is hidden.
        InstalledCase{"HiddenByAnotherProgramsEntry", "/opt/other %f", true, "tallyscope %f",
                      "{bin}", true},
        InstalledCase{"NoInstalledEntry", nullptr, false, nullptr, "{bin}", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the first-start cases, a user entry already exists here, naming /opt/old/tallyscope.
TEST_F(RegistrationTest, AUserEntryForAnotherProgramIsRewrittenDespiteTheInstalledOne) {
  // The user's entry shadows the installed one, so it has to name this program.
  ASSERT_TRUE(RegisterTreeFileType(Request("/opt/old/tallyscope")));
  WriteFile(dir_ / "bin/tallyscope", "");
  chmod((dir_ / "bin/tallyscope").c_str(), 0755);
  WriteFile(DesktopEntryPath(dir_ / "system"), InstalledDesktopEntryText("tallyscope"));
  WriteFile(MimePackagePath(dir_ / "system"), MimePackageText());
  FileTypeRegistration r = Request(dir_ / "bin/tallyscope");
  r.systemDataDirs = {dir_ / "system"};
  r.searchPath = dir_ / "bin";
  // The installed entry would match through the search path, but the stale user entry still gets
  // rewritten to the running program's full path.
  EXPECT_TRUE(RegisterTreeFileType(r));
  EXPECT_EQ(ExecValueOf(ReadFile(DesktopEntryPath(DataHome()))), DesktopExecValue(dir_ / "bin/tallyscope"));
}

// Relative and empty entries are dropped, order and a trailing slash are kept, and an empty value
// gives the two default folders. The variable is restored afterwards so other tests see it
// unchanged.
TEST(XdgDataDirsTest, KeepsAbsoluteFoldersInOrderWithTheDefaultWhenUnset) {
  const char* old = std::getenv("XDG_DATA_DIRS");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_DIRS", "/b:relative::/a/", 1);
  EXPECT_EQ(XdgDataDirs(), (std::vector<std::string>{"/b", "/a/"}));
  setenv("XDG_DATA_DIRS", "", 1);
  EXPECT_EQ(XdgDataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
  if (old != nullptr) {
    setenv("XDG_DATA_DIRS", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_DIRS");
  }
}

// A plain file where a folder must be blocks the write for root as well.
struct BlockCase {
  const char* name;
  const char* blocker;      // below the data home
  // Index into the order in which the registration writes its files.
  int failingFile;          // 0 MIME package, 1 desktop entry, 2 icon
};

class RegistrationFailureTest : public RegistrationTest,
                                public ::testing::WithParamInterface<BlockCase> {};

// The files are written in the order MIME package, desktop entry, icon. With the "applications"
// blocker, the MIME package exists, the desktop entry fails and the icon is never tried.
TEST_P(RegistrationFailureTest, StopsAtTheFileThatCannotBeWritten) {
  WriteFile(DataHome() + "/" + GetParam().blocker, "not a folder");
  const std::string files[] = {MimePackagePath(DataHome()), DesktopEntryPath(DataHome()),
                               IconPath(DataHome(), 256)};
  const int failing = GetParam().failingFile;
  try {
    RegisterTreeFileType(Request("/opt/t/tallyscope"));
    FAIL() << "no error";
  } catch (const CatalogError& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to set data for '" + files[failing] + "'");
  }
  // Only the files before the failing one may exist; nothing is run and no default is set.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fs::exists(files[i]), i < failing) << files[i];
  EXPECT_TRUE(runs_.empty());
  EXPECT_FALSE(fs::exists(dir_ / "config/mimeapps.list"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationFailureTest,
                         ::testing::Values(BlockCase{"MimeFolder", "mime", 0},
                                           BlockCase{"ApplicationsFolder", "applications", 1},
                                           BlockCase{"IconsFolder", "icons", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistrationTest, ReadOnlyDataFolderGivesTheErrorTextEveryStart) {
  if (geteuid() == 0) return RunAgainUnprivileged();  // root writes into read-only folders
  fs::create_directories(DataHome());
  // Without owner write permission, the very first file, the MIME package, cannot be created.
  fs::permissions(DataHome(), fs::perms::owner_read | fs::perms::owner_exec);
  // Two starts show that a failed registration is not remembered as done: the second start tries
  // again and fails the same way.
  for (int start = 0; start < 2; ++start) {
    EXPECT_THROW(
        {
          try {
            RegisterTreeFileType(Request("/opt/t/tallyscope"));
          } catch (const CatalogError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Failed to set data for '" + MimePackagePath(DataHome()) + "'");
            throw;
          }
        },
        CatalogError);
  }
}

// An empty input gets a new group. Other groups are kept, with the default group added after a
// blank line. In an existing default group, the key goes at the group's end before its blank line,
// and an unterminated last line gains a newline. A key that already exists, even with spaces
// around '=', is replaced in place.
TEST(MimeAppsListTest, SetsTheDefaultAndKeepsEveryOtherLine) {
  const std::string key = "application/x-tallyscope-tree=tallyscope.desktop;";
  EXPECT_EQ(WithDefaultApplication(""), "[Default Applications]\n" + key + "\n");
  EXPECT_EQ(WithDefaultApplication("[Added Associations]\ntext/plain=a.desktop;\n"),
            "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n" + key +
                "\n");
  EXPECT_EQ(WithDefaultApplication("[Default Applications]\ntext/plain=a.desktop;\n\n"
                                   "[Added Associations]\nimage/png=b.desktop;"),
            "[Default Applications]\ntext/plain=a.desktop;\n" + key +
                "\n\n[Added Associations]\nimage/png=b.desktop;\n");
  EXPECT_EQ(WithDefaultApplication("[Default Applications]\napplication/x-tallyscope-tree = "
                                   "other.desktop;\ntext/plain=a.desktop;\n"),
            "[Default Applications]\n" + key + "\ntext/plain=a.desktop;\n");
}

TEST(RunProgramTest, RunsWithTheArgumentsAsGivenAndReportsAMissingProgram) {
  TempDir dir;
  const std::string out = dir / "out";
  // Each argument arrives whole: no shell splits, expands or substitutes.
  ASSERT_TRUE(RunProgram({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME", "`x`"}));
  EXPECT_EQ(ReadFile(out), "a b|$HOME|`x`|");
  // A program that cannot be found gives false rather than an exception.
  EXPECT_FALSE(RunProgram({"tallyscope-no-such-program-xyz"}));
}

}  // namespace
}  // namespace tallyscope
