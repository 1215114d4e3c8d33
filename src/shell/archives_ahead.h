// Archive files opened ahead of the scan on a slow medium.
//
// Entering an archive costs the scan an open and an fstat of the file before
// it reads a byte, and on a network mount each of them is a round trip, one
// archive after another: a folder of a hundred archives holds the scan for
// a second. So on a slow medium the reader of a folder queues its archives
// here, and idle workers open them, smallest key first: relative to the
// directory listed and never through a symbolic link (as the scan opens
// them), taking what fstat says before anything is read (a read may leave
// the attributes stale and make the next fstat a round trip again), and
// asking for the blocks that recognising the format reads (the head, and
// the tail where a ZIP keeps its directory) without waiting for them.
//
// The scan takes each file as it enters the archive. One that nobody has
// begun it opens itself, one being opened it waits for (giving up when told
// to stop), and one whose opening failed it opens itself too, so that what
// it reports is its own. Whatever the scan has passed by is closed.
//
// Keys are those of the folder walk (directory_prefetcher.h): an archive has
// its folder's key and its own position in the folder's sorted listing,
// which puts it after the folder's sub-folders, where the scan enters it.
// The number of files held open is bounded; beyond it the scan opens them.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/folder.h"

namespace tallyscope::shell {

class ArchivesAhead {
 public:
  using Key = std::vector<uint32_t>;
  enum class Taken { Opened, NotAhead, Stopped };

  // At most `maxOpen` files and directories held open at once.
  explicit ArchivesAhead(size_t maxOpen) : maxOpen_(maxOpen) {}
  ~ArchivesAhead();
  // Before the first Queue. `beforeOpening` (tests only) is called with an
  // archive's path before it is opened.
  void Configure(size_t maxOpen, std::function<void(const std::string& path)> beforeOpening = {}) {
    maxOpen_ = maxOpen;
    beforeOpening_ = std::move(beforeOpening);
  }
  ArchivesAhead(const ArchivesAhead&) = delete;
  ArchivesAhead& operator=(const ArchivesAhead&) = delete;

  // Queues the archives among the items of `listing` (sorted as the scan
  // sorts it), read from `dirFd` (borrowed) for the folder at `path` whose
  // key is `key`. The number queued.
  size_t Queue(const Key& key, const std::string& path, int dirFd, const Listing& listing);
  // Some archive waits to be opened and there is room to hold it. A hint,
  // without the lock.
  bool HasWork() const {
    return queued_.load(std::memory_order_relaxed) > 0 &&
           open_.load(std::memory_order_relaxed) < maxOpen_;
  }
  // The key of the first archive waiting to be opened; false for none.
  bool FirstQueued(Key& key) const;
  // Opens the first archive waiting; false when there was none. `stop` set:
  // opens nothing.
  bool OpenNext(const std::atomic<bool>& stop);

  // The scan enters the archive at `path`: its open file (the caller's from
  // here on) and what fstat said of it, or NotAhead (the caller opens it),
  // or Stopped (`abort` was set while the scan waited for the opening).
  // Everything before it is dropped.
  Taken Take(const std::string& path, int& fd, struct stat& info, const std::atomic<bool>* abort);
  // The scan has come to `key`: what sorts before it is closed.
  void DropBefore(const Key& key);

  // Files held open now, and the most at any moment (for tests).
  size_t OpenCount() const { return open_.load(); }
  size_t PeakOpen() const { return peakOpen_.load(); }

 private:
  enum class State { Queued, Opening, Open, Failed };
  // The directory a folder's archives are opened from, while any of them
  // waits.
  struct Directory {
    explicit Directory(int fd) : fd(fd) {}
    ~Directory();
    int fd;
  };
  struct Entry {
    State state = State::Queued;
    std::string path;
    std::string name;
    uint64_t size = 0;
    std::shared_ptr<Directory> directory;
    int fd = -1;
    struct stat info {};
  };

  // Under the lock.
  void Drop(std::map<Key, Entry>::iterator entry);
  void CountOpen(long change);

  size_t maxOpen_;
  std::function<void(const std::string& path)> beforeOpening_;
  std::atomic<size_t> queued_{0};
  std::atomic<size_t> open_{0};  // files and directories held
  std::atomic<size_t> peakOpen_{0};
  std::atomic<bool> any_{false};  // anything was ever queued: the scan looks
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::map<Key, Entry> entries_;
  std::set<Key> queue_;                         // keys of the entries queued
  std::unordered_map<std::string, Key> byPath_;  // every entry
};

}  // namespace tallyscope::shell
