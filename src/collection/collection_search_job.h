// The collection window's search, apart from the window: finds the catalogs
// under the collection's folders, searches them, and hands the hits on in
// batches that an interface thread can take in a moment each.
//
// Rows are built (by the receiver, on the worker) only up to a limit; hits
// past it are counted, not built. The first rows go at once, later ones at
// most one batch per interval, and never more than a few batches ahead of
// the receiver, who says when it has taken one in. The worker runs a little
// below normal priority, so that on a busy machine the search waits, not
// the window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collection/catalog_discovery.h"
#include "collection/collection_search.h"
#include "collection/hit_filter.h"
#include "find/entry_filter.h"

namespace tallyscope {

struct CollectionJobLimits {
  int64_t maxRows = 1000000;
  std::chrono::milliseconds batchInterval{100};
  int maxBatchesInFlight = 2;
};

class CollectionSearchJob {
 public:
  // Every call comes on the worker thread.
  struct Receiver {
    // The catalogs found, and why other paths were not used.
    std::function<void(const DiscoveredCatalogs& found)> catalogs;
    // Adds rows for the first `rows` hits of the chunk to the batch being made.
    std::function<void(const HitChunk& chunk, size_t rows)> collect;
    // Hands the batch made so far on; `hits` counts every hit it stands for,
    // built or not. BatchTaken() must follow once the batch has been taken in.
    std::function<void(int64_t hits)> send;
    std::function<void(const std::string& message)> skipped;
    // With a filter: how the hits of one catalog (the index of found's
    // catalogs) were judged, before its rows are collected. May be unset.
    std::function<void(size_t catalog, const HitFilterOutcome& outcome)> filtered;
  };

  CollectionSearchJob(std::vector<std::string> paths, std::string utf8Pattern,
                      CollectionSearchOptions options, CollectionJobLimits limits = {});

  // Keeps only the hits that pass (see hit_filter.h); before Run. A
  // catalog's hits are then handed on together, once its search is done.
  void SetFilter(const EntryFilter& filter) { filter_ = filter; }
  // On the worker: searches to the end or until stopped.
  CollectionSearchSummary Run(const Receiver& receiver);
  // From any thread.
  void Stop() { stop_ = true; }
  bool Stopped() const { return stop_.load(); }
  void BatchTaken() { --batchesInFlight_; }

 private:
  std::vector<std::string> paths_;
  std::string pattern_;
  CollectionSearchOptions options_;
  CollectionJobLimits limits_;
  EntryFilter filter_;
  std::atomic<bool> stop_{false};
  std::atomic<int> batchesInFlight_{0};
};

}  // namespace tallyscope
