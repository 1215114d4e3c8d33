// The hand-over from the collection search's workers to the caller: catalog
// order whatever order the workers finish in, and bounded buffering.
#include "collection/ordered_delivery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tallyscope {
namespace {

HitChunk ChunkOf(size_t catalog, size_t hits, const std::string& first = "") {
  HitChunk chunk;
  chunk.catalog = catalog;
  chunk.hits.resize(hits);
  if (hits > 0) chunk.hits[0].fullPath = first;
  return chunk;
}

// What the caller gets, as "catalog:first path" for chunks and "catalog:end".
std::vector<std::string> DrainAll(OrderedDelivery& delivery) {
  std::vector<std::string> got;
  std::optional<HitChunk> chunk;
  std::optional<CatalogSearchOutcome> outcome;
  size_t catalog = 0;
  while (delivery.Next(chunk, outcome, catalog)) {
    got.push_back(std::to_string(catalog) + ":" + (chunk ? chunk->hits[0].fullPath : "end"));
  }
  return got;
}

TEST(OrderedDeliveryTest, CatalogsComeInOrderWhateverOrderTheyFinishIn) {
  OrderedDelivery delivery(3, 3);
  // The last catalog finishes first, the first one last.
  for (size_t catalog : {2u, 1u, 0u}) {
    ASSERT_TRUE(delivery.WaitToStart(catalog));
    delivery.Push(catalog, ChunkOf(catalog, 1, "a" + std::to_string(catalog)));
    delivery.Push(catalog, ChunkOf(catalog, 1, "b" + std::to_string(catalog)));
    delivery.Finish(catalog, {});
  }
  EXPECT_EQ(DrainAll(delivery), (std::vector<std::string>{"0:a0", "0:b0", "0:end", "1:a1", "1:b1",
                                                           "1:end", "2:a2", "2:b2", "2:end"}));
}

TEST(OrderedDeliveryTest, WorkersWaitRatherThanRunAheadOrPileUpHits) {
  OrderedDelivery delivery(3, 2);
  std::atomic<bool> startedThird{false};
  std::atomic<bool> pushedSecond{false};
  std::thread third([&] {
    if (delivery.WaitToStart(2)) startedThird = true;
    delivery.Finish(2, {});
  });
  std::thread second([&] {
    delivery.Push(1, ChunkOf(1, OrderedDelivery::kMaxBufferedHits, "full"));
    delivery.Push(1, ChunkOf(1, 1, "more"));  // waits: catalog 1 is not the front one
    pushedSecond = true;
    delivery.Finish(1, {});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(startedThird);  // two ahead of the front at most
  EXPECT_FALSE(pushedSecond);

  delivery.Finish(0, {});
  EXPECT_EQ(DrainAll(delivery), (std::vector<std::string>{"0:end", "1:full", "1:more", "1:end", "2:end"}));
  second.join();
  third.join();
  EXPECT_TRUE(startedThird);
  EXPECT_TRUE(pushedSecond);
}

TEST(OrderedDeliveryTest, CancelReleasesEveryWaitingWorker) {
  OrderedDelivery delivery(3, 1);
  std::atomic<bool> started{true};
  std::thread waiting([&] { started = delivery.WaitToStart(2); });
  std::thread pushing([&] {
    delivery.Push(1, ChunkOf(1, OrderedDelivery::kMaxBufferedHits, "full"));
    delivery.Push(1, ChunkOf(1, 1, "more"));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  delivery.Cancel();
  waiting.join();
  pushing.join();
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace tallyscope
