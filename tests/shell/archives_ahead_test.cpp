#include "shell/archives_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/file_system_folder.h"
#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The folder's listing as the scan sorts it, and its directory held open.
struct ListedFolder {
  explicit ListedFolder(const std::string& path)
      : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(ListDirectoryAt(fd, {}, listing), 0);
    listing.Sort();
  }
  ~ListedFolder() { ::close(fd); }
  int fd;
  Listing listing;
};

bool SameFile(int fd, const std::string& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Archives come after the folder's sub-folders in key order, are taken in the
// scan's order, and what the scan passes by is closed; past the limit of
// files held nothing more is opened until the scan takes some.
TEST(ArchivesAheadTest, HandsTheScanItsArchivesInOrderWithinTheLimit) {
  TempDir dir;
  for (const char* name : {"a.gz", "b.zip", "c.tar", "d.iso", "e.7z"}) WriteFile(dir / name, name);
  WriteFile(dir / "notes.txt", "not an archive");
  WriteFile(dir / "sub/inner.zip", "deeper: its own folder's");
  ASSERT_EQ(::symlink("a.gz", (dir / "link.gz").c_str()), 0);
  ListedFolder folder(dir.path());
  const ArchivesAhead::Key key{7};

  // The directory counts too: with three open, two archives.
  ArchivesAhead ahead(3);
  EXPECT_EQ(ahead.Queue(key, dir.path(), folder.fd, folder.listing), 5u);
  const std::atomic<bool> stop{false};
  ArchivesAhead::Key first;
  ASSERT_TRUE(ahead.FirstQueued(first));
  EXPECT_LT((ArchivesAhead::Key{7, 0}), first);  // after the sub-folder "sub", key {7, 0}
  while (ahead.HasWork()) ASSERT_TRUE(ahead.OpenNext(stop));
  EXPECT_EQ(ahead.OpenCount(), 3u);
  EXPECT_EQ(ahead.PeakOpen(), 3u);

  int fd = -1;
  struct stat info {};
  // A folder read elsewhere, a link, a file that is no archive: none of them.
  EXPECT_EQ(ahead.Take(dir / "sub/inner.zip", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);
  EXPECT_EQ(ahead.Take(dir / "link.gz", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);
  EXPECT_EQ(ahead.Take(dir / "notes.txt", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);

  // Taking the second drops the first (passed by): both closed here.
  ASSERT_EQ(ahead.Take(dir / "b.zip", fd, info, nullptr), ArchivesAhead::Taken::Opened);
  EXPECT_TRUE(SameFile(fd, dir / "b.zip"));
  EXPECT_EQ(info.st_size, 5);
  ::close(fd);
  EXPECT_EQ(ahead.OpenCount(), 1u);
  EXPECT_EQ(ahead.Take(dir / "a.gz", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);

  // Not begun yet: the scan opens it itself, and nobody else will.
  EXPECT_EQ(ahead.Take(dir / "c.tar", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);
  EXPECT_EQ(fd, -1);
  ASSERT_TRUE(ahead.OpenNext(stop));
  ASSERT_EQ(ahead.Take(dir / "d.iso", fd, info, nullptr), ArchivesAhead::Taken::Opened);
  EXPECT_TRUE(SameFile(fd, dir / "d.iso"));
  ::close(fd);

  // The scan moves past the folder: the rest goes, its directory too.
  ahead.DropBefore({8});
  EXPECT_EQ(ahead.OpenCount(), 0u);
  EXPECT_FALSE(ahead.HasWork());
  EXPECT_FALSE(ahead.OpenNext(stop));
}

// An archive replaced by a link or removed before it is opened is not
// handed over: the scan opens it and reports what it finds itself.
TEST(ArchivesAheadTest, AnOpeningThatFailsLeavesTheArchiveToTheScan) {
  TempDir dir;
  WriteFile(dir / "gone.zip", "x");
  WriteFile(dir / "swapped.tar", "x");
  WriteFile(dir / "target", "x");
  ListedFolder folder(dir.path());
  ASSERT_EQ(::unlink((dir / "gone.zip").c_str()), 0);
  ASSERT_EQ(::unlink((dir / "swapped.tar").c_str()), 0);
  ASSERT_EQ(::symlink("target", (dir / "swapped.tar").c_str()), 0);
  ArchivesAhead ahead(100);
  ASSERT_EQ(ahead.Queue({}, dir.path(), folder.fd, folder.listing), 2u);
  const std::atomic<bool> stop{false};
  while (ahead.HasWork()) ASSERT_TRUE(ahead.OpenNext(stop));
  int fd = -1;
  struct stat info {};
  EXPECT_EQ(ahead.Take(dir / "gone.zip", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);
  EXPECT_EQ(ahead.Take(dir / "swapped.tar", fd, info, nullptr), ArchivesAhead::Taken::NotAhead);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(ahead.OpenCount(), 0u);
}

// The scan waits for an archive being opened, but not after it was told to
// stop, however long the medium takes.
TEST(ArchivesAheadTest, TheScanStopsWaitingForAnOpeningThatHangs) {
  TempDir dir;
  WriteFile(dir / "slow.tar.gz", "x");
  ListedFolder folder(dir.path());
  struct Held {
    std::atomic<bool> begun{false};
    std::atomic<bool> release{false};
  } held;
  ArchivesAhead ahead(100);
  ahead.Configure(100, [&held](const std::string&) {
    held.begun = true;
    while (!held.release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_EQ(ahead.Queue({}, dir.path(), folder.fd, folder.listing), 1u);
  const std::atomic<bool> stop{false};
  std::thread opener([&] { ahead.OpenNext(stop); });
  while (!held.begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<bool> abort{false};
  std::thread user([&abort] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    abort = true;
  });
  int fd = -1;
  struct stat info {};
  EXPECT_EQ(ahead.Take(dir / "slow.tar.gz", fd, info, &abort), ArchivesAhead::Taken::Stopped);
  EXPECT_EQ(fd, -1);
  user.join();
  EXPECT_FALSE(held.release);  // it gave up while the opening still hung

  held.release = true;
  opener.join();
  // Once opened, the file is there to take (or close with the rest).
  ASSERT_EQ(ahead.Take(dir / "slow.tar.gz", fd, info, nullptr), ArchivesAhead::Taken::Opened);
  EXPECT_TRUE(SameFile(fd, dir / "slow.tar.gz"));
  ::close(fd);
}

}  // namespace
}  // namespace tallyscope::shell
