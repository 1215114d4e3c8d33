/*
 * Hands each catalog's hit chunks from worker threads to one consumer in catalog order, under one
 * mutex and one condition variable that every state change notifies. Workers call WaitToStart,
 * then Push for each chunk and Finish once. The consumer calls Next, which drains the front
 * catalog's chunks, then hands over its outcome, and only then moves the front on, which releases
 * workers waiting to start or to push.
 */
#include "collection/ordered_delivery.h"

#include <utility>

namespace tallyscope {

OrderedDelivery::OrderedDelivery(size_t catalogs, size_t ahead) : slots_(catalogs), ahead_(ahead) {}

bool OrderedDelivery::WaitToStart(size_t catalog) {
  std::unique_lock lock(mutex_);
  // With ahead 4 and front 0, catalogs 0 to 3 may start; catalog 4 waits until Next has delivered
  // catalog 0's outcome.
  changed_.wait(lock, [&] { return cancelled_ || catalog < front_ + ahead_; });
  return !cancelled_;
}

void OrderedDelivery::Push(size_t catalog, HitChunk&& chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return cancelled_ || catalog == front_ || slots_[catalog].buffered < kMaxBufferedHits;
  });
  if (cancelled_) return;
  slots_[catalog].buffered += chunk.hits.size();
  slots_[catalog].chunks.push_back(std::move(chunk));
  changed_.notify_all();
}

void OrderedDelivery::Finish(size_t catalog, CatalogSearchOutcome&& outcome) {
  std::lock_guard lock(mutex_);
  slots_[catalog].outcome = std::move(outcome);
  slots_[catalog].done = true;
  changed_.notify_all();
}

bool OrderedDelivery::Next(std::optional<HitChunk>& chunk,
                           std::optional<CatalogSearchOutcome>& outcome, size_t& catalog) {
  std::unique_lock lock(mutex_);
  chunk.reset();
  outcome.reset();
  if (front_ >= slots_.size()) return false;
  Slot& slot = slots_[front_];
  changed_.wait(lock, [&] { return !slot.chunks.empty() || slot.done; });
  catalog = front_;
  if (!slot.chunks.empty()) {
    chunk.emplace(std::move(slot.chunks.front()));
    slot.chunks.pop_front();
    slot.buffered -= chunk->hits.size();
  } else {
    outcome.emplace(std::move(slot.outcome));
    ++front_;
  }
  changed_.notify_all();
  return true;
}

void OrderedDelivery::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

}  // namespace tallyscope
