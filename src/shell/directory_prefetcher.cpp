#include "shell/directory_prefetcher.h"

#include <algorithm>

namespace tallyscope::shell {

DirectoryPrefetcher::DirectoryPrefetcher(std::string rootPath,
                                         std::function<bool(const FindData&)> enters, int threads,
                                         size_t maxItemsAhead)
    : enters_(std::move(enters)), maxItemsAhead_(maxItemsAhead) {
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
  std::vector<IdListPtr> items;
  const int error = ListDirectory(path, kEnumerateAll, items);
  std::sort(items.begin(), items.end(), [](const IdListPtr& a, const IdListPtr& b) {
    return CompareItemIds(a.get(), b.get()) < 0;
  });
  std::vector<std::pair<Key, std::string>> children;
  for (size_t i = 0; i < items.size(); ++i) {
    ItemData data;
    if (!DecodeItemId(items[i].get(), data)) continue;
    if (!(data.attributes & kItemDirectory) || (data.attributes & kItemLink)) continue;
    FindData found;
    ItemFindData(items[i].get(), found);
    if (!enters_(found)) continue;
    Key childKey = key;
    childKey.push_back(uint32_t(i));
    children.emplace_back(std::move(childKey), JoinParsingName(path, data.name));
  }
  lock.lock();
  // The task may have been dropped meanwhile; it is found again by path.
  const auto found = tasks_.find(path);
  if (found == tasks_.end() || found->second.key != key) return;
  Task& done = found->second;
  done.state = State::Done;
  done.error = error;
  itemsAhead_ += items.size();
  done.items = std::move(items);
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
      if (task->second.state == State::Done) itemsAhead_ -= task->second.items.size();
      pending_.erase(first->first);
      tasks_.erase(task);
    }
    order_.erase(first);
  }
}

int DirectoryPrefetcher::List(const std::string& path, uint32_t flags,
                              std::vector<IdListPtr>& items) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = tasks_.find(path);
  if (flags != kEnumerateAll || found == tasks_.end()) {
    lock.unlock();
    return ListDirectory(path, flags, items);
  }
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
  items = std::move(task.items);
  const int error = task.error;
  itemsAhead_ -= items.size();
  order_.erase(key);
  tasks_.erase(path);  // by key: insertions may have rehashed the table
  if (workersWaiting_ > 0 && !pending_.empty() && itemsAhead_ < maxItemsAhead_) {
    workToDo_.notify_all();
  }
  return error;
}

}  // namespace tallyscope::shell
