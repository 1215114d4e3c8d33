// The collection window's search without the window: the row limit, the
// batches and their back-pressure, stopping, and the skipped catalogs.
#include "collection/collection_search_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// A catalog of `files` files named "photo<k>.jpg" in one folder.
void WriteCatalog(const TempDir& dir, const std::string& name, int files) {
  WriteFile(dir / ("discs/" + name + ".KT"), "/" + name + "        1MB\r\n");
  std::string list = "folder:/" + name + "\r\n";
  for (int k = 0; k < files; ++k) list += "         photo" + std::to_string(k) + ".jpg        1KB\r\n";
  WriteFile(dir / ("discs/" + name + ".kl"), list);
}

struct Delivered {
  std::vector<std::string> catalogs;
  std::vector<std::string> skipped;
  int64_t rowsBuilt = 0;
  int64_t hitsSent = 0;
  int batches = 0;
  std::atomic<int> inFlight{0};
  int mostInFlight = 0;
};

// A receiver that takes every batch in at once, as the window's thread does.
CollectionSearchJob::Receiver TakeAtOnce(CollectionSearchJob& job, Delivered& out) {
  CollectionSearchJob::Receiver receiver;
  receiver.catalogs = [&out](const DiscoveredCatalogs& found) {
    for (const CatalogFiles& catalog : found.catalogs) out.catalogs.push_back(catalog.treeFile);
    for (const std::string& message : found.messages) out.skipped.push_back(message);
  };
  receiver.collect = [&out](const HitChunk&, size_t rows) { out.rowsBuilt += int64_t(rows); };
  receiver.send = [&job, &out](int64_t hits) {
    out.hitsSent += hits;
    ++out.batches;
    job.BatchTaken();
  };
  receiver.skipped = [&out](const std::string& message) { out.skipped.push_back(message); };
  return receiver;
}

CollectionSearchOptions NoIndex() {
  CollectionSearchOptions options;
  options.useIndex = false;
  return options;
}

TEST(CollectionSearchJobTest, BuildsRowsUpToTheLimitAndCountsEveryHit) {
  TempDir dir;
  WriteCatalog(dir, "a", 30);
  WriteCatalog(dir, "b", 30);
  WriteFile(dir / "discs/lonely.KT", "/lonely        1KB\r\n");  // no list file
  for (const int64_t limit : {int64_t{0}, int64_t{25}, int64_t{60}, int64_t{1000}}) {
    CollectionSearchJob job({dir / "discs"}, "photo", NoIndex(), {.maxRows = limit});
    Delivered out;
    const CollectionSearchSummary summary = job.Run(TakeAtOnce(job, out));
    EXPECT_EQ(summary.hitCount, 60) << limit;
    EXPECT_EQ(out.hitsSent, 60) << limit;
    EXPECT_EQ(out.rowsBuilt, std::min<int64_t>(limit, 60)) << limit;
    EXPECT_GE(out.batches, 1) << limit;
    EXPECT_EQ(out.catalogs, (std::vector<std::string>{dir / "discs/a.KT", dir / "discs/b.KT"}));
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_NE(out.skipped[0].find("lonely"), std::string::npos) << out.skipped[0];
  }
}

TEST(CollectionSearchJobTest, NeverRunsMoreThanTwoBatchesAheadAndStopsWhenAsked) {
  TempDir dir;
  for (int k = 0; k < 6; ++k) WriteCatalog(dir, "disc" + std::to_string(k), 200);
  // Every chunk is a batch of its own; the receiver takes none in until
  // the job has stopped.
  CollectionSearchJob job({dir / "discs"}, "photo", NoIndex(),
                          {.batchInterval = std::chrono::milliseconds(0)});
  Delivered out;
  CollectionSearchJob::Receiver receiver = TakeAtOnce(job, out);
  receiver.send = [&out](int64_t hits) {
    out.hitsSent += hits;
    out.mostInFlight = std::max(out.mostInFlight, ++out.inFlight);
  };
  CollectionSearchSummary summary;
  std::thread worker([&] { summary = job.Run(receiver); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (out.inFlight.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(out.inFlight.load(), 2);  // waiting for the receiver, not running on
  job.Stop();
  worker.join();
  EXPECT_TRUE(job.Stopped());
  EXPECT_TRUE(summary.stopped);
  EXPECT_LE(out.mostInFlight, 3);  // two waiting, and the last one sent on stopping
  EXPECT_LT(out.hitsSent, 1200);
}

}  // namespace
}  // namespace tallyscope
