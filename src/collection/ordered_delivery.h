// Hits of the catalogs in flight, handed from the search's workers to the
// caller in catalog order. Workers stay a bounded distance ahead of the
// caller, and a catalog that is not the front one waits rather than pile up
// hits, so a pattern that matches everything keeps memory flat.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "collection/collection_search.h"

namespace tallyscope {

class OrderedDelivery {
 public:
  // A catalog buffers at most this many hits while it is not the front one.
  static constexpr size_t kMaxBufferedHits = size_t(1) << 16;

  // catalogs: how many are searched; ahead: how far past the front catalog a
  // worker may start one.
  OrderedDelivery(size_t catalogs, size_t ahead);

  // The workers' side. Waits until catalog may start; false when the search
  // is over.
  bool WaitToStart(size_t catalog);
  // Waits while the catalog, not the front one, holds its share of hits.
  void Push(size_t catalog, HitChunk&& chunk);
  void Finish(size_t catalog, CatalogSearchOutcome&& outcome);

  // The caller's side: the next chunk of the front catalog, or its outcome
  // once it has no more. False when every catalog has been delivered.
  bool Next(std::optional<HitChunk>& chunk, std::optional<CatalogSearchOutcome>& outcome,
            size_t& catalog);

  // Ends every wait of the workers; what they push from then on is dropped.
  void Cancel();

 private:
  struct Slot {
    std::deque<HitChunk> chunks;
    size_t buffered = 0;
    bool done = false;
    CatalogSearchOutcome outcome;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  size_t front_ = 0;
  size_t ahead_;
  bool cancelled_ = false;
};

}  // namespace tallyscope
