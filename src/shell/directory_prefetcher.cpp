#include "shell/directory_prefetcher.h"

#include <algorithm>

namespace tallyscope::shell {

DirectoryPrefetcher::DirectoryPrefetcher(std::string rootPath,
                                         std::function<bool(uint64_t)> enters,
                                         std::vector<FileIdentity> leftOut, int threads,
                                         size_t maxItemsAhead)
    : enters_(std::move(enters)), leftOut_(std::move(leftOut)), maxItemsAhead_(maxItemsAhead) {
  Task& root = tasks_[rootPath];
  order_.emplace(root.key, rootPath);
  pending_.emplace(root.key, std::move(rootPath));
  try {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // No thread to be had: the workers already started must end before the
    // members they use go away (the destructor does not run here).
    StopWorkers();
    throw;
  }
}

DirectoryPrefetcher::~DirectoryPrefetcher() { StopWorkers(); }

void DirectoryPrefetcher::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workToDo_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void DirectoryPrefetcher::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++workersWaiting_;
    workToDo_.wait(lock, [this] {
      return stopping_ || (!pending_.empty() && itemsAhead_ < maxItemsAhead_);
    });
    --workersWaiting_;
    if (stopping_) return;
    const auto first = pending_.begin();
    const std::string path = first->second;
    pending_.erase(first);
    Read(lock, path, tasks_.at(path));
  }
}

void DirectoryPrefetcher::Read(std::unique_lock<std::mutex>& lock, const std::string& path,
                               Task& task) {
  task.state = State::Reading;
  const Key key = task.key;
  lock.unlock();
  Listing listing;
  const int error = ListDirectory(path, leftOut_, listing);
  listing.Sort();
  std::vector<std::pair<Key, std::string>> children;
  if (key.size() < kMaxDepth) {
    for (size_t i = 0; i < listing.Count(); ++i) {
      if (listing.Kind(i) != ItemKind::Directory || listing.IsLink(i)) continue;
      if (!enters_(listing.Device(i))) continue;
      std::string childPath = JoinPath(path, listing.Name(i));
      if (childPath.size() > kMaxPathBytes) continue;
      Key childKey = key;
      childKey.push_back(uint32_t(i));
      children.emplace_back(std::move(childKey), std::move(childPath));
    }
  }
  lock.lock();
  // The task may have been dropped meanwhile; it is found again by path.
  const auto found = tasks_.find(path);
  if (found == tasks_.end() || found->second.key != key) return;
  Task& done = found->second;
  done.state = State::Done;
  done.error = error;
  itemsAhead_ += listing.Count();
  done.listing = std::move(listing);
  for (auto& [childKey, childPath] : children) {
    const auto [slot, added] = tasks_.try_emplace(childPath);
    if (!added) continue;
    slot->second.key = childKey;
    order_.emplace(childKey, childPath);
    pending_.emplace(std::move(childKey), std::move(childPath));
  }
  // Wake only who can go on: the scan if it waits, a worker if there is work.
  if (scanWaiting_) taskDone_.notify_one();
  if (workersWaiting_ > 0 && !children.empty() && itemsAhead_ < maxItemsAhead_) {
    workToDo_.notify_one();
  }
}

void DirectoryPrefetcher::DropBefore(const Key& key) {
  while (!order_.empty() && order_.begin()->first < key) {
    const auto first = order_.begin();
    const auto task = tasks_.find(first->second);
    if (task != tasks_.end()) {
      if (task->second.state == State::Done) itemsAhead_ -= task->second.listing.Count();
      pending_.erase(first->first);
      tasks_.erase(task);
    }
    order_.erase(first);
  }
}

bool DirectoryPrefetcher::Take(const std::string& path, Listing& listing, int& error) {
  // Deeper folders are never read ahead: no need to hash their long paths.
  if (path.size() > kMaxPathBytes) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = tasks_.find(path);
  if (found == tasks_.end()) return false;
  const Key key = found->second.key;
  DropBefore(key);
  Task& task = found->second;
  if (task.state == State::Pending) {
    pending_.erase(key);
    Read(lock, path, task);
  }
  scanWaiting_ = true;
  taskDone_.wait(lock, [&] { return task.state == State::Done; });
  scanWaiting_ = false;
  listing = std::move(task.listing);
  error = task.error;
  itemsAhead_ -= listing.Count();
  order_.erase(key);
  tasks_.erase(path);  // by key: insertions may have rehashed the table
  if (workersWaiting_ > 0 && !pending_.empty() && itemsAhead_ < maxItemsAhead_) {
    workToDo_.notify_all();
  }
  return true;
}

}  // namespace tallyscope::shell
