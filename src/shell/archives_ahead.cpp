#include "shell/archives_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace tallyscope::shell {
namespace {

// As the scan opens an archive: never through a link, and never waiting on a
// FIFO put in its place.
constexpr int kArchiveFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
// What recognising a format reads: the head, where every format but ZIP is
// told, and the tail, where a ZIP keeps its directory. The kernel reads no
// more than its read-ahead window (often 128 KiB) for one request.
constexpr off_t kHead = 128 * 1024;
constexpr off_t kTail = 64 * 1024;

}  // namespace

ArchivesAhead::Directory::~Directory() { ::close(fd); }

ArchivesAhead::~ArchivesAhead() {
  for (auto& [key, entry] : entries_) {
    if (entry.fd >= 0) ::close(entry.fd);
  }
}

void ArchivesAhead::CountOpen(long change) {
  const size_t now = open_ += size_t(change);
  for (size_t peak = peakOpen_.load(); now > peak && !peakOpen_.compare_exchange_weak(peak, now);) {
  }
}

size_t ArchivesAhead::Queue(const Key& key, const std::string& path, int dirFd,
                            const Listing& listing) {
  size_t archives = 0;
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) == ItemKind::Archive && !listing.IsLink(i)) ++archives;
  }
  if (archives == 0 || open_.load() >= maxOpen_) return 0;
  const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Counted while any entry holds it; the last one to let go closes it.
  CountOpen(1);
  std::shared_ptr<Directory> directory(new Directory(fd), [this](Directory* held) {
    delete held;
    open_ -= 1;
  });
  std::lock_guard lock(mutex_);
  size_t queued = 0;
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) != ItemKind::Archive || listing.IsLink(i)) continue;
    Key archiveKey = key;
    archiveKey.push_back(uint32_t(i));
    std::string archivePath = JoinPath(path, listing.Name(i));
    if (!byPath_.try_emplace(archivePath, archiveKey).second) continue;
    Entry& entry = entries_[archiveKey];
    entry.path = std::move(archivePath);
    entry.name = std::string(listing.Name(i));
    entry.size = uint64_t(listing.Size(i));
    entry.directory = directory;
    queue_.insert(std::move(archiveKey));
    ++queued;
  }
  queued_ += queued;
  any_ = true;
  return queued;
}

bool ArchivesAhead::FirstQueued(Key& key) const {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return false;
  key = *queue_.begin();
  return true;
}

bool ArchivesAhead::OpenNext(const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  if (queue_.empty() || open_.load() >= maxOpen_ || stop.load()) return false;
  const Key key = *queue_.begin();
  queue_.erase(queue_.begin());
  --queued_;
  Entry& entry = entries_.at(key);
  entry.state = State::Opening;
  const std::shared_ptr<Directory> directory = std::move(entry.directory);
  const std::string name = entry.name;
  const uint64_t size = entry.size;
  const std::string path = beforeOpening_ ? entry.path : std::string();
  lock.unlock();
  if (beforeOpening_) beforeOpening_(path);

  struct stat info {};
  const int fd = ::openat(directory->fd, name.c_str(), kArchiveFlags);
  bool ok = fd >= 0 && ::fstat(fd, &info) == 0;
  if (ok) {
    ::posix_fadvise(fd, 0, kHead, POSIX_FADV_WILLNEED);
    if (off_t(size) > kHead) ::posix_fadvise(fd, off_t(size) - kTail, kTail, POSIX_FADV_WILLNEED);
  }

  lock.lock();
  const auto found = entries_.find(key);
  if (found == entries_.end()) {
    // The scan has gone past it meanwhile.
    if (fd >= 0) ::close(fd);
    return true;
  }
  if (ok) {
    found->second.fd = fd;
    found->second.info = info;
    found->second.state = State::Open;
    CountOpen(1);
  } else {
    if (fd >= 0) ::close(fd);
    found->second.state = State::Failed;
  }
  opened_.notify_all();
  return true;
}

void ArchivesAhead::Drop(std::map<Key, Entry>::iterator entry) {
  switch (entry->second.state) {
    case State::Queued:
      queue_.erase(entry->first);
      --queued_;
      break;
    case State::Open:
      ::close(entry->second.fd);
      open_ -= 1;
      break;
    case State::Opening:  // its opener finds it gone
    case State::Failed:
      break;
  }
  byPath_.erase(entry->second.path);
  entries_.erase(entry);
}

void ArchivesAhead::DropBefore(const Key& key) {
  if (!any_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  while (!entries_.empty() && entries_.begin()->first < key) Drop(entries_.begin());
}

ArchivesAhead::Taken ArchivesAhead::Take(const std::string& path, int& fd, struct stat& info,
                                         const std::atomic<bool>* abort) {
  fd = -1;
  // Where the medium answers at once nothing is ever queued: no lock.
  if (!any_.load(std::memory_order_relaxed)) return Taken::NotAhead;
  std::unique_lock lock(mutex_);
  const auto named = byPath_.find(path);
  if (named == byPath_.end()) return Taken::NotAhead;
  const Key key = named->second;
  while (!entries_.empty() && entries_.begin()->first < key) Drop(entries_.begin());
  auto entry = entries_.find(key);
  while (entry != entries_.end() && entry->second.state == State::Opening) {
    if (abort != nullptr && abort->load()) return Taken::Stopped;
    opened_.wait_for(lock, std::chrono::milliseconds(100));
    entry = entries_.find(key);
  }
  if (entry == entries_.end()) return Taken::NotAhead;
  Taken taken = Taken::NotAhead;
  if (entry->second.state == State::Open) {
    fd = std::exchange(entry->second.fd, -1);
    info = entry->second.info;
    entry->second.state = State::Failed;  // nothing left to close
    open_ -= 1;
    taken = Taken::Opened;
  }
  Drop(entry);
  return taken;
}

}  // namespace tallyscope::shell
