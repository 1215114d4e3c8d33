#include "shell/directory_prefetcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

using testing::TempDir;
using testing::WriteFile;

// name:kind:size lines of a listing, in the scan's order.
std::vector<std::string> Describe(Listing& listing) {
  if (!listing.IsSorted()) listing.Sort();
  std::vector<std::string> lines;
  for (size_t i = 0; i < listing.Count(); ++i) {
    lines.push_back(std::string(listing.Name(i)) + ":" + std::to_string(int(listing.Kind(i))) + ":" +
                    std::to_string(listing.IsLink(i)) + ":" + std::to_string(listing.Size(i)));
  }
  return lines;
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

// Walks the tree depth first in the scan's order, skipping folders whose name
// starts with "skip", and records every listing.
void Walk(DirectoryPrefetcher* source, const std::string& path, std::vector<std::string>& out) {
  Listing listing;
  int error = 0;
  if (source == nullptr || !source->Take(path, IdentityOf(path), listing, error)) error = ListDirectory(path, {}, listing);
  out.push_back("folder " + path + " " + std::to_string(error));
  const std::vector<std::string> lines = Describe(listing);
  out.insert(out.end(), lines.begin(), lines.end());
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) == ItemKind::Directory && !listing.IsLink(i) &&
        !listing.Name(i).starts_with("skip")) {
      Walk(source, JoinPath(path, listing.Name(i)), out);
    }
  }
}

TEST(DirectoryPrefetcherTest, GivesWhatListingOnTheSpotGives) {
  TempDir dir;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      const std::string folder = dir / ("d" + std::to_string(a) + "/s" + std::to_string(b));
      for (int f = 0; f < 4; ++f) WriteFile(folder + "/f" + std::to_string(f), std::string(a * b + f, 'x'));
    }
    ::mkdir((dir / ("skip" + std::to_string(a))).c_str(), 0755);
    WriteFile(dir / ("skip" + std::to_string(a) + "/inner/x"), "x");
  }
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "loop").c_str()), 0);
  std::vector<std::string> direct;
  Walk(nullptr, dir.path(), direct);
  for (const size_t ahead : {size_t(1), size_t(10), size_t(100000)}) {
    for (const int threads : {1, 2, 3}) {
      DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, threads, ahead);
      std::vector<std::string> prefetched;
      Walk(&prefetcher, dir.path(), prefetched);
      EXPECT_EQ(prefetched, direct) << threads << " threads, " << ahead << " items ahead";
    }
  }
}

// A tree of small folders with one large one, whose stat pass is shared out.
void MakeTree(const TempDir& dir) {
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const std::string folder = dir / ("d" + std::to_string(a) + "/s" + std::to_string(b));
      for (int f = 0; f < 3; ++f) WriteFile(folder + "/f" + std::to_string(f), std::string(a * b + f, 'x'));
    }
  }
  for (int f = 0; f < 300; ++f) WriteFile(dir / ("d1/large/item" + std::to_string(f)), std::string(f % 7, 'y'));
}

// A medium that answers slowly: every folder's read blocks twice, as a
// read from a disk or a server would.
void SlowRead(const std::string&) {
  for (int i = 0; i < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

TEST(DirectoryPrefetcherTest, GrowsOnASlowMediumAndStillGivesWhatListingOnTheSpotGives) {
  TempDir dir;
  MakeTree(dir);
  std::vector<std::string> direct;
  Walk(nullptr, dir.path(), direct);
  for (const bool inodeOrder : {false, true}) {
    DirectoryPrefetcher::Options options;
    options.threads = 1;
    options.maxThreads = 8;
    options.inodeOrder = inodeOrder;
    options.beforeOpening = SlowRead;
    DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, options);
    std::vector<std::string> prefetched;
    Walk(&prefetcher, dir.path(), prefetched);
    EXPECT_EQ(prefetched, direct) << inodeOrder;
    // The scan waited on reads that waited on the medium: more workers.
    EXPECT_GT(prefetcher.PeakThreads(), 1);
  }
  // Where the medium answers at once, nothing grows.
  DirectoryPrefetcher::Options fast;
  fast.threads = 1;
  fast.maxThreads = 8;
  DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, fast);
  std::vector<std::string> prefetched;
  Walk(&prefetcher, dir.path(), prefetched);
  EXPECT_EQ(prefetched, direct);
  EXPECT_EQ(prefetcher.PeakThreads(), 1);
}

// Several workers reading large folders at once stop at the limit as the
// names arrive; counted only when each folder was done, every one of them
// would add a whole folder past it.
TEST(DirectoryPrefetcherTest, ItemsAheadAreCountedAsTheyArrive) {
  TempDir dir;
  constexpr int kFolders = 4;
  constexpr int kFiles = 6000;
  for (int a = 0; a < kFolders; ++a) {
    const std::string folder = dir / ("big" + std::to_string(a));
    ::mkdir(folder.c_str(), 0755);
    for (int f = 0; f < kFiles; ++f) {
      const std::string file = folder + "/a-file-with-a-longish-name-" + std::to_string(f);
      ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
  }
  // Every worker begins its folder before any of them reads a name.
  auto arrived = std::make_shared<std::atomic<int>>(0);
  DirectoryPrefetcher::Options options;
  options.threads = kFolders;
  options.maxThreads = kFolders;
  options.maxItemsAhead = 10;
  options.beforeOpening = [arrived, root = dir.path()](const std::string& path) {
    if (path == root) return;
    ++*arrived;
    for (int i = 0; i < 5000 && arrived->load() < kFolders; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, options);
  Listing listing;
  int error = 0;
  ASSERT_TRUE(prefetcher.Take(dir.path(), IdentityOf(dir.path()), listing, error));
  // Give the workers their folders before the scan takes any.
  for (int i = 0; i < 5000 && arrived->load() < kFolders; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int a = 0; a < kFolders; ++a) {
    const std::string folder = dir / ("big" + std::to_string(a));
    ASSERT_TRUE(prefetcher.Take(folder, IdentityOf(folder), listing, error)) << folder;
    EXPECT_EQ(listing.Count(), size_t(kFiles));
  }
  // One buffer of names each, at most, past the limit; never whole folders.
  EXPECT_LT(prefetcher.PeakItemsAhead(), size_t(kFiles) * 2);
}

// A worker stuck on a medium that no longer answers (a dead network mount)
// holds neither the scan nor its end.
TEST(DirectoryPrefetcherTest, StoppingDoesNotWaitForAWorkerStuckOnTheMedium) {
  TempDir dir;
  WriteFile(dir / "alive/a", "a");
  WriteFile(dir / "dead/b", "b");
  struct Stuck {
    std::atomic<bool> abort{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
  };
  auto stuck = std::make_shared<Stuck>();
  DirectoryPrefetcher::Options options;
  options.threads = 2;
  options.abort = &stuck->abort;
  // Owned by the workers: a worker left behind may still call it.
  options.beforeOpening = [stuck, dead = dir / "dead"](const std::string& path) {
    if (path != dead) return;
    stuck->abort = true;  // the user gives up while the read hangs
    while (!stuck->release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stuck->returned = true;
  };
  int waits = 0;
  options.whileWaiting = [&waits] { ++waits; };
  {
    DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, options);
    Listing listing;
    int error = 0;
    ASSERT_TRUE(prefetcher.Take(dir.path(), IdentityOf(dir.path()), listing, error));
    ASSERT_TRUE(prefetcher.Take(dir / "alive", IdentityOf(dir / "alive"), listing, error));
    FileIdentity read;
    // Waits for the stuck read only until the scan is told to stop.
    while (!stuck->abort) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int fd = -1;
    bool fdAsIs = false;
    EXPECT_TRUE(prefetcher.Take(dir / "dead", listing, error, read, fd, fdAsIs));
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, ECANCELED);
    EXPECT_EQ(listing.Count(), 0u);
  }  // the stuck worker is left behind, not joined
  EXPECT_FALSE(stuck->returned);
  stuck->release = true;
  while (!stuck->returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A read that takes long: whoever shows progress hears from the waiting
// scan meanwhile, not only when the folder comes.
TEST(DirectoryPrefetcherTest, TheWaitingScanReportsWhileTheFolderIsRead) {
  TempDir dir;
  WriteFile(dir / "slow/a", "a");
  struct Reading {
    std::atomic<bool> begun{false};
    std::atomic<int> told{0};
  };
  auto reading = std::make_shared<Reading>();
  DirectoryPrefetcher::Options options;
  options.threads = 1;
  options.whileWaiting = [reading] { ++reading->told; };
  // The read of "slow" ends once the scan has reported (or after a long
  // while, so that a fault fails rather than hangs).
  options.beforeOpening = [reading, slow = dir / "slow"](const std::string& path) {
    if (path != slow) return;
    reading->begun = true;
    for (int i = 0; i < 20000 && reading->told.load() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, options);
  Listing listing;
  int error = 0;
  ASSERT_TRUE(prefetcher.Take(dir.path(), IdentityOf(dir.path()), listing, error));
  // The worker has begun the folder: the scan waits for it.
  while (!reading->begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(prefetcher.Take(dir / "slow", IdentityOf(dir / "slow"), listing, error));
  EXPECT_EQ(listing.Count(), 1u);
  EXPECT_GE(reading->told.load(), 1);
}

TEST(DirectoryPrefetcherTest, ReadsNothingTheScanDoesNotEnter) {
  TempDir dir;
  WriteFile(dir / "keep/a", "a");
  WriteFile(dir / "other/b", "b");
  DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return false; }, {}, 2);
  Listing listing;
  int error = -1;
  EXPECT_TRUE(prefetcher.Take(dir.path(), IdentityOf(dir.path()), listing, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(listing.Count(), 2u);
  // Not read ahead: the scan lists it itself.
  EXPECT_FALSE(prefetcher.Take(dir / "keep", IdentityOf(dir / "keep"), listing, error));
}

TEST(DirectoryPrefetcherTest, StopsAtItsDepth) {
  TempDir dir;
  std::string path = dir.path();
  for (size_t level = 0; level <= DirectoryPrefetcher::kMaxDepth + 1; ++level) {
    path += "/d";
    ::mkdir(path.c_str(), 0755);
  }
  DirectoryPrefetcher prefetcher(dir.path(), -1, [](uint64_t) { return true; }, {}, 2);
  std::string walked = dir.path();
  Listing listing;
  int error = 0;
  for (size_t level = 0; level <= DirectoryPrefetcher::kMaxDepth; ++level) {
    ASSERT_TRUE(prefetcher.Take(walked, IdentityOf(walked), listing, error)) << level;
    walked += "/d";
  }
  EXPECT_FALSE(prefetcher.Take(walked, IdentityOf(walked), listing, error));
}

// Walks as the scanner does, through the folder interface, recording every
// listing and every folder that could not be listed.
void ScanWalk(Folder& folder, const std::string& path, std::vector<std::string>& out) {
  Listing listing;
  const FolderStatus status = folder.List(path, listing);
  if (!status.ok()) {
    out.push_back("failed " + path + " " + std::to_string(status.code));
    return;
  }
  listing.Sort();
  for (size_t i = 0; i < listing.Count(); ++i) out.push_back(JoinPath(path, listing.Name(i)));
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) != ItemKind::Directory || listing.IsLink(i)) continue;
    std::unique_ptr<Folder> child;
    const std::string childPath = JoinPath(path, listing.Name(i));
    if (folder.Enter(listing, i, childPath, child).ok()) ScanWalk(*child, childPath, out);
  }
  folder.DoneEntering();
}

// A folder replaced by a link to a folder outside the tree while the scan
// and the read-ahead run: the outside folder is never read, whichever of
// the two opens the folder first.
TEST(DirectoryPrefetcherTest, FolderSwappedForALinkDuringTheScanIsNeverFollowed) {
  for (const char* swapWhenOpening : {"a", "b"}) {
    SCOPED_TRACE(swapWhenOpening);
    TempDir dir;
    const std::string root = dir / "root";
    WriteFile(root + "/a/one", "1");
    WriteFile(root + "/b/two", "2");
    WriteFile(dir / "outside/secret", "s");
    std::atomic<bool> swapped = false;
    const auto swap = [&](const std::string& path) {
      if (swapped || path != root + "/" + swapWhenOpening) return;
      std::filesystem::rename(root + "/b", dir / "b-moved");
      std::filesystem::create_directory_symlink(dir / "outside", root + "/b");
      swapped = true;
    };
    DirectoryPrefetcher prefetcher(root, -1, [](uint64_t) { return true; }, {}, 1, 200000, swap);
    FileSystemScan scan;
    scan.source = &prefetcher;
    FileSystemFolder folder(scan, OpenPathWithoutLinks(root));
    std::vector<std::string> walked;
    ScanWalk(folder, root, walked);
    EXPECT_TRUE(swapped);
    for (const std::string& line : walked) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    if (std::string(swapWhenOpening) == "a") {
      // Swapped before anyone opened it: reported as a folder that cannot be
      // opened.
      EXPECT_NE(std::find(walked.begin(), walked.end(), "failed " + root + "/b " + std::to_string(ELOOP)),
                walked.end());
    }
  }
}

TEST(DirectoryPrefetcherTest, OpeningByPathRefusesLinksOnTheWay) {
  TempDir dir;
  WriteFile(dir / "real/inner/x", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  const int fd = OpenPathWithoutLinks(dir / "real/inner");
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(OpenPathWithoutLinks(dir / "link/inner"), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(OpenPathWithoutLinks(dir / "link"), -1);
}

}  // namespace
}  // namespace tallyscope::shell
