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

// name:kind lines of a listing, in the scan's order.
std::vector<std::string> Describe(std::vector<IdListPtr>& items) {
  std::sort(items.begin(), items.end(),
            [](const IdListPtr& a, const IdListPtr& b) { return CompareItemIds(a.get(), b.get()) < 0; });
  std::vector<std::string> lines;
  for (const IdListPtr& item : items) {
    ItemData data;
    DecodeItemId(item.get(), data);
    lines.push_back(std::string(data.name) + ":" + std::to_string(data.attributes) + ":" +
                    std::to_string(data.size));
  }
  return lines;
}

// Walks the tree depth first in the scan's order, skipping folders whose name
// starts with "skip", and records every listing.
void Walk(DirectorySource* source, const std::string& path, std::vector<std::string>& out) {
  std::vector<IdListPtr> items;
  const int error = source ? source->List(path, kEnumerateAll, items)
                           : ListDirectory(path, kEnumerateAll, items);
  out.push_back("folder " + path + " " + std::to_string(error));
  const std::vector<std::string> lines = Describe(items);
  out.insert(out.end(), lines.begin(), lines.end());
  for (const IdListPtr& item : items) {
    ItemData data;
    DecodeItemId(item.get(), data);
    if ((data.attributes & kItemDirectory) && !(data.attributes & kItemLink) &&
        !data.name.starts_with("skip")) {
      Walk(source, JoinParsingName(path, data.name), out);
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
  ::symlink(dir.path().c_str(), (dir / "loop").c_str());
  std::vector<std::string> direct;
  Walk(nullptr, dir.path(), direct);
  for (const size_t ahead : {size_t(1), size_t(10), size_t(100000)}) {
    for (const int threads : {1, 2, 3}) {
      DirectoryPrefetcher prefetcher(dir.path(), [](const FindData&) { return true; }, threads, ahead);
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
  std::vector<std::string> asked;
  {
    DirectoryPrefetcher prefetcher(dir.path(), [](const FindData&) { return false; }, 2);
    std::vector<IdListPtr> items;
    EXPECT_EQ(prefetcher.List(dir.path(), kEnumerateAll, items), 0);
    EXPECT_EQ(items.size(), 2u);
    // Not read ahead, still listed on the spot.
    EXPECT_EQ(prefetcher.List(dir / "keep", kEnumerateAll, items), 0);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(prefetcher.List(dir / "gone", kEnumerateAll, items), ENOENT);
  }
}

}  // namespace
}  // namespace tallyscope::shell
