/*
 * Tests saving catalog files: every line gets CRLF, and the target holds either its old bytes or
 * the whole new content with no temporary left beside it. Failures surface as CatalogError text
 * that names the full path and the system reason. MessageOf turns a thrown CatalogError into that
 * text. FileSizeLimit makes writes fail partway, as a full disk would. Further cases check the
 * file mode of new and replaced files, saving through a symbolic link, and a read-only target.
 */
#include "catalog/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/error_text.h"
#include "support/current_folder.h"
#include "support/temp_dir.h"
#include "support/unprivileged_run.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;
using ::tallyscope::testing::CurrentFolder;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::RunAgainUnprivileged;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// Names are sorted so comparisons do not depend on directory order.
std::vector<std::string> FolderContents(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Returns "(no error)" when nothing throws, so a mismatch shows in EXPECT_EQ; exceptions of other
// types pass through.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CatalogError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(AtomicFileWriterTest, EveryLineEndsWithCrLfTheLastOneToo) {
  TempDir dir;
  // The empty last line still gets its CRLF, giving two CRLFs at the end; an empty list gives an
  // empty file.
  SaveLinesAtomically(dir / "a.KT", {"Work        2KB", "\tsub        0KB", ""});
  EXPECT_EQ(ReadFile(dir / "a.KT"), "Work        2KB\r\n\tsub        0KB\r\n\r\n");
  SaveLinesAtomically(dir / "empty.kl", {});
  EXPECT_EQ(ReadFile(dir / "empty.kl"), "");
}

TEST(AtomicFileWriterTest, ReplacesAnExistingFileAndLeavesNoTemporary) {
  TempDir dir;
  WriteFile(dir / "a.kl", std::string(5000, 'x'));
  SaveLinesAtomically(dir / "a.kl", {"folder:/srv"});
  EXPECT_EQ(ReadFile(dir / "a.kl"), "folder:/srv\r\n");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"a.kl"});
}

TEST(AtomicFileWriterTest, LargeContentArrivesWhole) {
  TempDir dir;
  // 100000 lines go through one writer, to check that the lines arrive whole and in order.
  AtomicFileWriter writer(dir / "big.kl");
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = "         file" + std::to_string(i) + ".txt        1KB";
    writer.WriteLine(line);
    expected += line + "\r\n";
  }
  writer.Commit();
  EXPECT_EQ(ReadFile(dir / "big.kl"), expected);
}

TEST(AtomicFileWriterTest, MissingFolderGivesCreateErrorAndLeavesNothing) {
  TempDir dir;
  const std::string target = dir / "missing/Work.KT";
  EXPECT_EQ(MessageOf([&] { SaveLinesAtomically(target, {"a"}); }),
            "Cannot create file \"" + target + "\". No such file or directory");
  EXPECT_TRUE(FolderContents(dir.path()).empty());
}

TEST(AtomicFileWriterTest, CreateErrorNamesTheFileByItsFullPath) {
  TempDir dir;
  // The relative path resolved inside dir must be reported from the root down.
  const CurrentFolder inside(dir.path());  // left before dir is removed
  ASSERT_TRUE(inside.entered());
  EXPECT_EQ(MessageOf([&] { SaveLinesAtomically("./missing/Work.KT", {"a"}); }),
            "Cannot create file \"" + dir / "missing/Work.KT" + "\". No such file or directory");
}

TEST(AtomicFileWriterTest, FolderAsTargetGivesCreateError) {
  TempDir dir;
  fs::create_directory(dir / "Work.KT");
  EXPECT_EQ(MessageOf([&] { SaveBytesAtomically(dir / "Work.KT", "a"); }),
            "Cannot create file \"" + dir / "Work.KT" + "\". Is a directory");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"Work.KT"});
}

// Writes beyond the file-size limit fail with EFBIG, as a full disk fails
// with ENOSPC.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
  // process; only the soft limit is lowered.
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Restores the limit and then the signal handler, undoing the constructor in reverse order.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST(AtomicFileWriterTest, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string target = dir / "Work.kl";
  WriteFile(target, "old catalog\r\n");
  std::string message;
  {
    // Each line is 33 bytes plus CRLF, so 200000 lines make 7000000 bytes, far past the 4096-byte
    // limit.
    FileSizeLimit limit(4096);
    message = MessageOf([&] {
      AtomicFileWriter writer(target);
      for (int i = 0; i < 200000; ++i) writer.WriteLine("         some file.txt        1KB");
      writer.Commit();
    });
  }
  // A failed write is reported with the same create-error wording as a failed open.
  EXPECT_EQ(message, "Cannot create file \"" + target + "\". File too large");
  EXPECT_EQ(ReadFile(target), "old catalog\r\n");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"Work.kl"});
}

TEST(AtomicFileWriterTest, AbandonedWriterKeepsTheOldFile) {
  TempDir dir;
  WriteFile(dir / "Work.KT", "old\r\n");
  {
    // Destroyed without Commit, the writer leaves the old file in place and no temporary behind.
    AtomicFileWriter writer(dir / "Work.KT");
    writer.WriteLine("new");
  }
  EXPECT_EQ(ReadFile(dir / "Work.KT"), "old\r\n");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"Work.KT"});
}

TEST(AtomicFileWriterTest, KeepsTheModeOfAReplacedFile) {
  TempDir dir;
  const std::string target = dir / "Work.KT";
  WriteFile(target, "old\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  SaveLinesAtomically(target, {"new"});
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // umask can only be read by setting it, so it is set and put straight back; a new file gets 0666
  // without the masked bits, for example 0644 under 022.
  const mode_t mask = umask(022);
  umask(mask);
  SaveLinesAtomically(dir / "fresh.KT", {"new"});
  ASSERT_EQ(stat((dir / "fresh.KT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST(AtomicFileWriterTest, SavesThroughASymbolicLink) {
  TempDir dir;
  WriteFile(dir / "real/Work.KT", "old\r\n");
  // The link stays a link and the file it points to gets the new content; the real folder holds no
  // leftover temporary.
  fs::create_symlink(dir / "real/Work.KT", dir / "Work.KT");
  SaveLinesAtomically(dir / "Work.KT", {"new"});
  EXPECT_TRUE(fs::is_symlink(dir / "Work.KT"));
  EXPECT_EQ(ReadFile(dir / "real/Work.KT"), "new\r\n");
  EXPECT_EQ(FolderContents(dir / "real"), std::vector<std::string>{"Work.KT"});
}

TEST(AtomicFileWriterTest, ReadOnlyFileIsNotReplaced) {
  // root bypasses file permissions, so the test runs again without privileges.
  if (geteuid() == 0) return RunAgainUnprivileged();  // root may write any file
  TempDir dir;
  const std::string target = dir / "Work.KT";
  WriteFile(target, "old\r\n");
  // The folder stays writable, so replacing the file by rename would still be possible; the
  // expected error shows that the target's own permission is checked.
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  EXPECT_EQ(MessageOf([&] { SaveLinesAtomically(target, {"new"}); }),
            "Cannot create file \"" + target + "\". Permission denied");
  EXPECT_EQ(ReadFile(target), "old\r\n");
}

}  // namespace
}  // namespace tallyscope
