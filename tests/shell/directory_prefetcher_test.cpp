#include "shell/directory_prefetcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
void Walk(DirectorySource* source, const std::string& path, std::vector<std::string>& out) {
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
