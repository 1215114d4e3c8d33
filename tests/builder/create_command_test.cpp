// tallyscope-cli create, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The exit status and both output streams of one CLI run.
struct CliRun {
  int exitCode;
  std::string out;
  std::string err;
};

CliRun Create(const TempDir& scratch, const std::string& cwd, const std::string& arguments) {
  // TALLYSCOPE_CLI is a string literal joined to the command at compile time. The shell changes
  // into cwd first, so relative names resolve there, and each stream goes to its own scratch file.
  const std::string command = "cd '" + cwd + "' && '" TALLYSCOPE_CLI "' create " + arguments + " >'" +
                              (scratch / "stdout") + "' 2>'" + (scratch / "stderr") + "'";
  const int status = std::system(command.c_str());
  // -1 stands for a run that did not exit normally, for example one killed by a signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(scratch / "stdout"),
          ReadFile(scratch / "stderr")};
}

TEST(CreateCommandTest, NamesTheCatalogAfterTheFolderAndSummarises) {
  TempDir dir, scratch;
  WriteFile(dir / "Music/a.mp3", std::string(2048, 'a'));
  WriteFile(dir / "Music/broken.zip", "not an archive");
  const CliRun run = Create(scratch, dir.path(), "Music");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "Music.KT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Music.kl"));
  // Two folders, Music and the archive, and two files: 2048 + 14 bytes are shown as 3KB.
  EXPECT_EQ(run.out, "Created Music.KT and Music.kl: 2 folders, 2 files, 3KB\n");
  // No progress when stderr is no terminal; the messages at the end.
  EXPECT_EQ(run.err.rfind(dir / "Music/broken.zip: damaged or unreadable ZIP archive", 0), 0u);
}

TEST(CreateCommandTest, ExitCodes) {
  TempDir dir, scratch;
  ::mkdir((dir / "top").c_str(), 0755);
  EXPECT_EQ(Create(scratch, dir.path(), "top other.KT --one-file-system").exitCode, 0);
  // An empty folder's tree file is the single line with its name and 0KB.
  EXPECT_EQ(ReadFile(dir / "other.KT"), "top        0KB\r\n");
  const CliRun missing = Create(scratch, dir.path(), "nowhere");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "tallyscope-cli create: Cannot open folder \"" + dir.path() +
                             "/nowhere\". No such file or directory.\n");
  // An output folder that does not exist fails like a missing input, with code 1.
  EXPECT_EQ(Create(scratch, dir.path(), "top no/such/dir/x.KT").exitCode, 1);
  // Code 2 is for wrong usage: no arguments, one too many, or an unknown option.
  EXPECT_EQ(Create(scratch, dir.path(), "").exitCode, 2);
  EXPECT_EQ(Create(scratch, dir.path(), "top a.KT extra").exitCode, 2);
  EXPECT_EQ(Create(scratch, dir.path(), "--bogus top").exitCode, 2);
}

// A list file name that links to the tree file: refused before anything is
// written, instead of "Created" and a catalog whose tree file is gone.
TEST(CreateCommandTest, ListFileLinkedToTheTreeFileIsRefused) {
  TempDir dir, scratch;
  WriteFile(dir / "top/a.txt", "a");
  WriteFile(dir / "X.KT", "old        0KB\r\n");
  // X.kl is a symlink to X.KT, so writing the list file would overwrite the tree file.
  std::filesystem::create_symlink("X.KT", dir / "X.kl");
  const CliRun run = Create(scratch, dir.path(), "top X.KT");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tallyscope-cli create: Cannot create file \"" + dir / "X.kl" +
                         "\". It is the tree file \"" + dir / "X.KT" + "\" under another name.\n");
  // Nothing was written, so the old tree file still has its content.
  EXPECT_EQ(ReadFile(dir / "X.KT"), "old        0KB\r\n");
}

}  // namespace
}  // namespace tallyscope
