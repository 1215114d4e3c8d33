/*
 * Runs one collection search on the worker thread: finds the catalogs, passes SearchCollection's
 * chunks to the receiver, and paces the batches it sends. Rows are built only until maxRows, but
 * every hit is counted into the pending batch. The first chunk triggers a send at once; later
 * sends happen at most once per interval, and each waits while too many batches are
 * unacknowledged. With a filter, each catalog's chunks are gathered, filtered together, then
 * delivered.
 */
#include "collection/collection_search_job.h"

#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <thread>

namespace tallyscope {

namespace {

// The search's own workers, started later, inherit this.
void LowerThreadPriority() {
  // getpriority can legitimately return -1, so errno is cleared first and is the only sign of
  // failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  // 19 is the largest niceness, so the result stays in range.
  if (errno == 0) ::setpriority(PRIO_PROCESS, 0, std::min(nice + 5, 19));
}

}  // namespace

CollectionSearchJob::CollectionSearchJob(std::vector<std::string> paths, std::string utf8Pattern,
                                         CollectionSearchOptions options, CollectionJobLimits limits)
    : paths_(std::move(paths)),
      pattern_(std::move(utf8Pattern)),
      options_(std::move(options)),
      limits_(limits) {}

CollectionSearchSummary CollectionSearchJob::Run(const Receiver& receiver) {
  LowerThreadPriority();
  const DiscoveredCatalogs found = DiscoverCatalogs(paths_);
  receiver.catalogs(found);

  using Clock = std::chrono::steady_clock;
  int64_t rowsBuilt = 0;
  int64_t pendingHits = 0;
  int batchesSent = 0;
  Clock::time_point lastSent = Clock::now();
  const auto send = [&] {
    // Polls every 2 ms until BatchTaken brings the count below the limit; a stop ends the wait so
    // a stopped search is not stuck.
    while (batchesInFlight_.load() >= limits_.maxBatchesInFlight && !stop_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ++batchesInFlight_;
    receiver.send(pendingHits);
    pendingHits = 0;
    ++batchesSent;
    lastSent = Clock::now();
  };
  int64_t delivered = 0;
  const auto deliver = [&](HitChunk&& chunk) {
    const int64_t room = limits_.maxRows - rowsBuilt;
    // With maxRows 1000000, rowsBuilt 999990 and 25 hits, room is 10, so 10 rows are built and all
    // 25 hits are counted.
    const size_t rows = size_t(std::clamp<int64_t>(room, 0, int64_t(chunk.hits.size())));
    if (rows > 0) receiver.collect(chunk, rows);
    rowsBuilt += int64_t(rows);
    pendingHits += int64_t(chunk.hits.size());
    delivered += int64_t(chunk.hits.size());
    if (batchesSent == 0 || Clock::now() - lastSent >= limits_.batchInterval) send();
  };
  // With a filter, one catalog's hits are gathered (they come in catalog
  // order) so that its record and list file are read once.
  std::optional<HitChunk> gathered;
  const auto filterGathered = [&] {
    if (!gathered) return;
    HitChunk chunk = std::move(*gathered);
    gathered.reset();
    const HitFilterOutcome outcome =
        FilterCatalogHits(found.catalogs[chunk.catalog].treeFile, filter_, chunk);
    if (receiver.filtered) receiver.filtered(chunk.catalog, outcome);
    if (!chunk.hits.empty()) deliver(std::move(chunk));
  };
  CollectionSearchSummary summary = SearchCollection(
      found.catalogs, pattern_, options_,
      [&](HitChunk&& chunk) {
        if (!filter_.Active()) {
          deliver(std::move(chunk));
        } else if (gathered && gathered->catalog == chunk.catalog) {
          for (CollectionHit& hit : chunk.hits) gathered->hits.push_back(std::move(hit));
        } else {
          filterGathered();
          gathered = std::move(chunk);
        }
        return !stop_.load();
      },
      [&](size_t, const std::string& message) { receiver.skipped(message); }, &stop_);
  // After a stop, the last gathered catalog is dropped unfiltered.
  if (!stop_.load()) filterGathered();
  if (pendingHits > 0) send();
  // SearchCollection counted hits before filtering, so the delivered count replaces it.
  if (filter_.Active()) summary.hitCount = delivered;
  return summary;
}

}  // namespace tallyscope
