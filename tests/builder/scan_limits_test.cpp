// The scan at the edges of what disks and archives hold: depth, names that
// are not UTF-8, sizes near the top of 64 bits, archives nested and fanned
// out, full disks and killed builds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "builder/catalog_build.h"
#include "builder/zip_maker.h"
#include "catalog/catalog_writer.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;
using testing::MakeZip;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::ZipBytes;

// The eight spaces between a name and its size text, and the nine-space indent before file lines
// in the list file.
const std::string kGap(8, ' ');
const std::string kIndent(9, ' ');

std::vector<std::string> FolderContents(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Checks a chain of folders as it arrives, keeping nothing but the last path:
// a deep catalog is quadratic in bytes, its check need not be.
class ChainCheck : public CatalogSink {
 public:
  // Indices count up from 0 and are handed back to EndFolder. Each folder after the first must sit
  // one level deeper and extend the last path by "/" plus its own name.
  size_t BeginFolder(int depth, std::string_view name, std::string_view path,
                     int64_t shownSize, int64_t /*modifiedNs*/) override {
    if (folders_ > 0) {
      EXPECT_EQ(depth, lastDepth_ + 1) << "folder " << folders_;
      EXPECT_EQ(path.size(), lastPath_.size() + 1 + name.size()) << "folder " << folders_;
      EXPECT_TRUE(path.ends_with("/" + std::string(name)));
      EXPECT_TRUE(path.starts_with(lastPath_));
    }
    lastDepth_ = depth;
    lastPath_ = path;
    lastName_ = name;
    // A negative shown size means it is not known yet; EndFolder fills it in from the total.
    shown_.push_back(shownSize);
    return folders_++;
  }
  void AddFile(std::string_view name, int64_t size, int64_t /*modifiedNs*/) override {
    // Only the parent's last name is kept, so memory does not grow with the full path of a deep
    // chain.
    files_.push_back(lastName_ + "/" + std::string(name) + " " + std::to_string(size));
  }
  void EndFolder(size_t folder, int64_t total) override {
    ASSERT_LT(folder, shown_.size());
    if (shown_[folder] < 0) shown_[folder] = total;
  }

  size_t folders_ = 0;
  int lastDepth_ = 0;
  std::string lastPath_, lastName_;
  std::vector<std::string> files_;
  std::vector<int64_t> shown_;
};

// Makes `levels` nested folders named "d" below `top`, the last holding
// f.txt; and removes such a chain without a file descriptor per level.
void MakeChain(const std::string& top, int levels) {
  // Working relative to a directory descriptor keeps every path short however deep the chain goes,
  // and only one level's descriptor is open at a time.
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, "abc", 3), 3);
  ::close(file);
  ::close(fd);
}

// Each turn moves top/d/d up to top/up, removes the now-empty top/d (and f.txt once the bottom is
// reached), and renames up back to d. The chain shrinks by one level per turn using only short
// names; the last d is left for TempDir.
void RemoveChain(const std::string& top) {
  const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  // Pull the chain up one level at a time: d/d becomes d.
  while (::renameat(fd, "d/d", fd, "up") == 0) {
    const int inner = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::unlinkat(inner, "f.txt", 0);
    ::close(inner);
    ::unlinkat(fd, "d", AT_REMOVEDIR);
    ::renameat(fd, "up", fd, "d");
  }
  ::close(fd);
}

TEST(ScanLimitsTest, TenThousandLevelsOfFoldersScanLinearly) {
  TempDir dir;
  const int kLevels = 10000;
  MakeChain(dir.path(), kLevels);
  CatalogBuild build;
  ChainCheck check;
  BuildResult result;
  build.ScanInto(dir.path(), check, {}, {}, result);
  // The chain is removed straight after the scan, before any check can stop the test.
  RemoveChain(dir.path());
  EXPECT_TRUE(result.messages.empty());
  // 10000 levels plus the top folder at depth 0.
  EXPECT_EQ(check.folders_, size_t(kLevels + 1));
  EXPECT_EQ(check.lastDepth_, kLevels);
  EXPECT_EQ(check.files_, std::vector<std::string>{"d/f.txt 3"});
  // Every level's total is the one file's three bytes.
  EXPECT_EQ(std::count(check.shown_.begin(), check.shown_.end(), 3), kLevels + 1);
}

TEST(ScanLimitsTest, ZipMemberTwentyThousandFoldersDeep) {
  TempDir dir;
  const int kLevels = 20000;
  std::string member;
  for (int level = 0; level < kLevels; ++level) member += "a/";
  MakeZip(dir / "top/deep.zip", {{member + "f.txt", "12345"}});
  const int64_t archiveSize = int64_t(fs::file_size(dir / "top/deep.zip"));
  CatalogBuild build;
  ChainCheck check;
  BuildResult result;
  build.ScanInto(dir / "top", check, {}, {}, result);
  EXPECT_TRUE(result.messages.empty());
  // top, deep.zip, then the member's folders.
  EXPECT_EQ(check.folders_, size_t(kLevels + 2));
  EXPECT_EQ(check.lastDepth_, kLevels + 1);
  EXPECT_EQ(check.files_, (std::vector<std::string>{"top/deep.zip " + std::to_string(archiveSize),
                                                     "a/f.txt 5"}));
  EXPECT_EQ(check.shown_[0], archiveSize);  // the archive's contents count nowhere
  EXPECT_EQ(check.shown_[1], archiveSize);
  EXPECT_EQ(check.shown_.back(), 5);
}

TEST(ScanLimitsTest, NameThatIsNotUtf8KeepsTheCatalogUtf8) {
  TempDir dir, out;
  // The byte E9 on its own is not valid UTF-8; the list and tree files must show it as '?'.
  const std::string latin1 = "caf\xE9.txt";          // café in Latin-1
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
  WriteFile(dir / ("top/" + chinese + "/" + chinese + ".txt"), "z");
  WriteFile(dir / ("top/" + chinese + "/" + latin1), "l");
  WriteFile(dir / "top/ol\xE9/inner.txt", "i");

  CatalogBuild build;
  build.Run(dir / "top", out / "cat.KT");
  const std::string list = ReadFile(out / "cat.kl");
  EXPECT_NE(list.find(kIndent + "caf?.txt" + kGap + "1KB\r\n"), std::string::npos);
  EXPECT_NE(list.find("folder:" + dir.path() + "/top/ol?\r\n" + kIndent + "inner.txt"), std::string::npos);
  // Folders in the tree file: the top folder, then each subfolder on its own line after a tab,
  // with ol? ahead of the Chinese name.
  EXPECT_EQ(ReadFile(out / "cat.KT"), "top" + kGap + "1KB\r\n\tol?" + kGap + "1KB\r\n\t" + chinese +
                                          kGap + "1KB\r\n");

  // The CLI reads it back as UTF-8: the tree shows the Chinese name, find finds it.
  const std::string command = "'" TALLYSCOPE_CLI "' tree '" + out / "cat.KT" + "' >'" + out / "tree.txt" +
                              "' && '" TALLYSCOPE_CLI "' find '" + out / "cat.KT" + "' '" + chinese +
                              ".txt' >'" + out / "find.txt" + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(ReadFile(out / "tree.txt").find(chinese), std::string::npos);
  EXPECT_NE(ReadFile(out / "find.txt").find(chinese + ".txt"), std::string::npos);
}

TEST(ScanLimitsTest, TotalsStopAtTheLargestCountInsteadOfWrapping) {
  // tmpfs takes sparse files up to 2^63 - 1 bytes; other file systems stop
  // far below.
  char folder[] = "/dev/shm/tallyscope-huge.XXXXXX";
  // A folder of its own under /dev/shm instead of TempDir, because only tmpfs takes sparse files
  // this large.
  if (::mkdtemp(folder) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::string top = std::string(folder) + "/top";
  ::mkdir(top.c_str(), 0755);
  bool made = true;
  for (const char* name : {"/a.img", "/b.img"}) {
    WriteFile(top + name, "");
    // Two files each of the largest catalog size; their sum would overflow 64 bits.
    made = made && ::truncate((top + name).c_str(), kMaxCatalogBytes) == 0;
  }
  TempDir out;
  BuildResult result;
  if (made) result = CatalogBuild().Run(top, out / "cat.KT");
  // Removed before any check, so the huge sparse files never outlive the test.
  fs::remove_all(folder);
  if (!made) GTEST_SKIP() << "no file system for 8 EiB sparse files";
  EXPECT_EQ(result.total, kMaxCatalogBytes);
  EXPECT_EQ(result.totals.bytes, kMaxCatalogBytes);
  EXPECT_EQ(ReadFile(out / "cat.KT"), "top" + kGap + FormatSizeText(kMaxCatalogBytes) + "\r\n");
  EXPECT_EQ(FormatSizeText(kMaxCatalogBytes), "8589934592.00GB");
}

TEST(ScanLimitsTest, FannedOutNestedArchivesAreEachReadOnce) {
  TempDir dir, out;
  std::vector<testing::ZipMember> leaves;
  for (int i = 0; i < 10; ++i) leaves.push_back({"f" + std::to_string(i) + ".txt", "x"});
  // Ten one-byte leaves; each round wraps ten copies of the previous level, three rounds deep.
  std::string level = ZipBytes(leaves);
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<testing::ZipMember> copies;
    for (int i = 0; i < 10; ++i) copies.push_back({"z" + std::to_string(i) + ".zip", level});
    level = ZipBytes(copies);
  }
  WriteFile(dir / "top/fan.zip", level);
  const BuildResult result = CatalogBuild().Run(dir / "top", out / "cat.KT");
  EXPECT_TRUE(result.messages.empty());
  // top, fan.zip, 10 + 100 + 1000 archives inside.
  EXPECT_EQ(result.totals.folders, 1112u);
  // fan.zip itself, then 10, 100 and 1000 archive members, and 10000 leaves.
  EXPECT_EQ(result.totals.files, 1u + 10 + 100 + 1000 + 10000);
}

TEST(ScanLimitsTest, ArchivesBeyondTheBudgetAreListedNotEntered) {
  TempDir dir, out;
  std::string bytes = ZipBytes({{"core.txt", "c"}});
  // n1 is the outermost archive and holds n2, and so on down to n40, which holds core.txt.
  for (int level = 40; level >= 2; --level) bytes = ZipBytes({{"n" + std::to_string(level) + ".zip", bytes}});
  WriteFile(dir / "top/n1.zip", bytes);
  const BuildResult result = CatalogBuild().Run(dir / "top", out / "cat.KT");
  ASSERT_EQ(result.messages.size(), 1u);
  const std::string text = BuildMessageText(result.messages[0]);
  // n1 counts as the first archive, so n33 is the first one past the limit of 32 and is listed
  // without being entered.
  EXPECT_TRUE(text.ends_with("/n33.zip: ZIP archive nested more than 32 archives deep, not entered"))
      << text;
  // n33.zip still has its file line and an empty section.
  const std::string list = ReadFile(out / "cat.kl");
  EXPECT_NE(list.find(kIndent + "n33.zip" + kGap), std::string::npos);
  EXPECT_TRUE(list.ends_with("/n33.zip\r\n"));
}

TEST(ScanLimitsTest, MembersThatCannotBeListedGiveAMessage) {
  TempDir dir, out;
  // One member with an empty name and one named "/" have nothing to list; ok.txt is listed
  // normally.
  MakeZip(dir / "top/odd.zip", {{"", "e"}, {"/", ""}, {"ok.txt", "1"}});
  const BuildResult result = CatalogBuild().Run(dir / "top", out / "cat.KT");
  std::vector<std::string> texts;
  for (const BuildMessage& message : result.messages) texts.push_back(BuildMessageText(message));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       dir / "top/odd.zip: member \"\" not listed (no name)",
                       dir / "top/odd.zip: member \"/\" not listed (no name)"}));
}

TEST(ScanLimitsTest, ProgressCountsEveryFileLineArchivesIncluded) {
  TempDir dir, out;
  WriteFile(dir / "top/a.txt", std::string(1000, 'a'));
  MakeZip(dir / "top/z.zip", {{"c.txt", std::string(500, 'c')}});
  const int64_t zipSize = int64_t(fs::file_size(dir / "top/z.zip"));
  const BuildResult result = CatalogBuild().Run(dir / "top", out / "cat.KT");
  EXPECT_EQ(result.totals.folders, 2u);
  EXPECT_EQ(result.totals.files, 3u);
  // The totals count archive members too: a.txt, z.zip and c.txt.
  EXPECT_EQ(result.totals.bytes, 1000 + zipSize + 500);
  // The scan's total counts disk bytes only, so c.txt's 500 bytes are left out.
  EXPECT_EQ(result.total, 1000 + zipSize);
}

TEST(ScanLimitsTest, FullDiskLeavesTheOldPairIntact) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir, disk;
  // A 256 KB tmpfs cannot hold the list file, so the save must fail with a full disk.
  if (::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  WriteFile(disk / "cat.KT", "old tree\r\n");
  WriteFile(disk / "cat.kl", "old list\r\n");
  // About 450 KB of list file.
  const std::string longName(200, 'n');
  for (int i = 0; i < 2000; ++i) WriteFile(dir / ("top/" + longName + std::to_string(i)), "");
  std::string message;
  try {
    CatalogBuild().Run(dir / "top", disk / "cat.KT");
  } catch (const CatalogError& error) {
    message = error.what();
  }
  const std::string tree = ReadFile(disk / "cat.KT"), list = ReadFile(disk / "cat.kl");
  // Read before unmounting, because afterwards the path shows the empty folder beneath the mount.
  const std::vector<std::string> contents = FolderContents(disk.path());
  ::umount(disk.path().c_str());
  EXPECT_EQ(message, "Cannot create file \"" + disk / "cat.kl" + "\". No space left on device");
  EXPECT_TRUE(tree == "old tree\r\n") << tree.substr(0, 200);
  EXPECT_TRUE(list == "old list\r\n") << list.substr(0, 200);
  // No temporary file may be left next to the old pair.
  EXPECT_EQ(contents, (std::vector<std::string>{"cat.KT", "cat.kl"}));
}

TEST(ScanLimitsTest, KilledBuildLeavesNothingBehind) {
  TempDir dir, out;
  for (int i = 0; i < 20; ++i) WriteFile(dir / ("top/d" + std::to_string(i) + "/f.txt"), "f");
  WriteFile(out / "cat.KT", "old tree\r\n");
  WriteFile(out / "cat.kl", "old list\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CatalogBuild build;
    build.onProgress = [](const ScanProgress& progress) {
      // The child kills itself mid-scan without any chance to clean up.
      if (progress.folders == 10) ::kill(::getpid(), SIGKILL);
    };
    build.Run(dir / "top", out / "cat.KT");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(FolderContents(out.path()), (std::vector<std::string>{"cat.KT", "cat.kl"}));
  EXPECT_EQ(ReadFile(out / "cat.KT"), "old tree\r\n");

  // A temporary named by a writer that died (where files cannot be unnamed)
  // goes with the next save of the same catalog; another process's stays.
  const pid_t gone = ::fork();
  // A child that has already exited gives a PID no process is running under.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // A temporary whose writer is gone is removed by the next save, while pid 1's stays because pid
  // 1 is still running.
  WriteFile(out / (".cat.kl.tmp" + std::to_string(gone) + "-12345"), "stale");
  WriteFile(out / ".cat.kl.tmp1-12345", "pid 1 still runs");
  CatalogBuild().Run(dir / "top", out / "cat.KT");
  EXPECT_EQ(FolderContents(out.path()),
            (std::vector<std::string>{".cat.kl.tmp1-12345", "cat.KT", "cat.kl", "cat.kr"}));
}

}  // namespace
}  // namespace tallyscope
