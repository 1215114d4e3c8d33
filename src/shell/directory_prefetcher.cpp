#include "shell/directory_prefetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tallyscope::shell {

namespace {

constexpr int kDirectoryFlags =
    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

}  // namespace

DirectoryPrefetcher::Directory::~Directory() {
  ::close(fd);
  --held;
}

DirectoryPrefetcher::DirectoryPrefetcher(std::string rootPath, int rootFd,
                                         std::function<bool(uint64_t)> enters,
                                         std::vector<FileIdentity> leftOut, int threads,
                                         size_t maxItemsAhead,
                                         std::function<void(const std::string&)> beforeOpening)
    : enters_(std::move(enters)),
      beforeOpening_(std::move(beforeOpening)),
      leftOut_(std::move(leftOut)),
      maxItemsAhead_(maxItemsAhead) {
  rootFd_ = rootFd >= 0 ? ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0) : OpenPathWithoutLinks(rootPath);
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

DirectoryPrefetcher::~DirectoryPrefetcher() {
  StopWorkers();
  tasks_.clear();
  if (rootFd_ >= 0) ::close(rootFd_);
}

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
  const std::shared_ptr<const Directory> parent = std::move(task.parent);
  const std::string name = std::move(task.name);
  lock.unlock();
  if (beforeOpening_) beforeOpening_(path);
  // Relative to the parent and without following a link, as the scan opens
  // it: a folder that became a link since its parent was listed fails here.
  int fd = -1;
  if (parent != nullptr) {
    fd = ::openat(parent->fd, name.c_str(), kDirectoryFlags);
  } else if (rootFd_ >= 0) {
    fd = ::fcntl(rootFd_, F_DUPFD_CLOEXEC, 0);
  } else {
    errno = ENOENT;
  }
  int error = fd < 0 ? errno : 0;
  FileIdentity identity;
  Listing listing;
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else {
      identity = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
      error = ListDirectoryAt(fd, leftOut_, listing);
    }
  }
  listing.Sort();
  std::vector<std::pair<Key, std::string>> children;
  std::vector<std::string> childNames;
  if (error == 0 && key.size() < kMaxDepth) {
    for (size_t i = 0; i < listing.Count(); ++i) {
      if (listing.Kind(i) != ItemKind::Directory || listing.IsLink(i)) continue;
      if (!enters_(listing.Device(i))) continue;
      std::string childPath = JoinPath(path, listing.Name(i));
      if (childPath.size() > kMaxPathBytes) continue;
      Key childKey = key;
      childKey.push_back(uint32_t(i));
      children.emplace_back(std::move(childKey), std::move(childPath));
      childNames.emplace_back(listing.Name(i));
    }
  }
  // The children are opened through this directory, held open until the
  // last of them is; past the limit they are left to the scan.
  std::shared_ptr<const Directory> directory;
  if (fd >= 0 && !children.empty() && heldDirectories_.load() < kMaxHeldDirectories) {
    directory = std::make_shared<const Directory>(fd, heldDirectories_);
  } else {
    if (fd >= 0) ::close(fd);
    children.clear();
  }
  lock.lock();
  // The task may have been dropped meanwhile; it is found again by path.
  const auto found = tasks_.find(path);
  if (found == tasks_.end() || found->second.key != key) return;
  Task& done = found->second;
  done.state = State::Done;
  done.error = error;
  done.identity = identity;
  itemsAhead_ += listing.Count();
  done.listing = std::move(listing);
  for (size_t c = 0; c < children.size(); ++c) {
    auto& [childKey, childPath] = children[c];
    const auto [slot, added] = tasks_.try_emplace(childPath);
    if (!added) continue;
    slot->second.key = childKey;
    slot->second.parent = directory;
    slot->second.name = std::move(childNames[c]);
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

bool DirectoryPrefetcher::Take(const std::string& path, const FileIdentity& directory,
                               Listing& listing, int& error) {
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
  // Only a listing of the directory the scan holds open will do: the path
  // may name another one by now.
  const bool same = task.error == 0 && task.identity.device == directory.device &&
                    task.identity.inode == directory.inode;
  itemsAhead_ -= task.listing.Count();
  if (same) {
    listing = std::move(task.listing);
    error = 0;
  }
  order_.erase(key);
  tasks_.erase(path);  // by key: insertions may have rehashed the table
  if (workersWaiting_ > 0 && !pending_.empty() && itemsAhead_ < maxItemsAhead_) {
    workToDo_.notify_all();
  }
  return same;
}

}  // namespace tallyscope::shell
