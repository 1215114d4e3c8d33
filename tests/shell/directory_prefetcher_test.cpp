#include "shell/directory_prefetcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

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

// Walks the tree depth first in the scan's order, skipping folders whose name
// starts with "skip", and records every listing.
void Walk(DirectorySource* source, const std::string& path, std::vector<std::string>& out) {
  Listing listing;
  int error = 0;
  if (source == nullptr || !source->Take(path, listing, error)) error = ListDirectory(path, {}, listing);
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
      DirectoryPrefetcher prefetcher(dir.path(), [](uint64_t) { return true; }, {}, threads, ahead);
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
  DirectoryPrefetcher prefetcher(dir.path(), [](uint64_t) { return false; }, {}, 2);
  Listing listing;
  int error = -1;
  EXPECT_TRUE(prefetcher.Take(dir.path(), listing, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(listing.Count(), 2u);
  // Not read ahead: the scan lists it itself.
  EXPECT_FALSE(prefetcher.Take(dir / "keep", listing, error));
}

TEST(DirectoryPrefetcherTest, StopsAtItsDepth) {
  TempDir dir;
  std::string path = dir.path();
  for (size_t level = 0; level <= DirectoryPrefetcher::kMaxDepth + 1; ++level) {
    path += "/d";
    ::mkdir(path.c_str(), 0755);
  }
  DirectoryPrefetcher prefetcher(dir.path(), [](uint64_t) { return true; }, {}, 2);
  std::string walked = dir.path();
  Listing listing;
  int error = 0;
  for (size_t level = 0; level <= DirectoryPrefetcher::kMaxDepth; ++level) {
    ASSERT_TRUE(prefetcher.Take(walked, listing, error)) << level;
    walked += "/d";
  }
  EXPECT_FALSE(prefetcher.Take(walked, listing, error));
}

}  // namespace
}  // namespace tallyscope::shell
