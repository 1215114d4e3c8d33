// Reads directories ahead of a scan on worker threads.
//
// A scan spends nearly all its time in the kernel, reading directories and
// taking an lstat of every entry; one thread leaves the other cores idle.
// The prefetcher walks the same tree in the same order as the scan: it sorts
// each listing the way the scan will (CompareItemIds) and gives each
// sub-directory a key, the path of positions from the root, so that the
// smallest key not yet taken is always the folder the scan needs next.
// Workers list the pending folders smallest key first, and stop when the
// listings read ahead and not yet taken hold more than a set number of items;
// the scan takes its listings through List, in order, and lists a folder
// itself when no worker has begun it. The catalog is therefore byte for byte
// what a scan on one thread writes.
//
// Folders are opened as the scan opens them: each relative to its parent's
// open directory, never through a symbolic link, so a folder replaced by a
// link while the scan runs is never followed (opening it fails). The scan
// opens every folder itself too and takes a listing only when it was read
// from the very directory it holds open (same device and inode); anything
// else it lists itself. Parents are held open only up to a limit; the
// children of a folder beyond it are left to the scan.
//
// Folders that the scan does not enter (links, and what `enters` refuses)
// are not read ahead, nor are folders deeper than kMaxDepth below the root or
// with paths longer than kMaxPathBytes: the keys and paths of folders read
// ahead must stay small, whatever the depth. A folder that is none of the
// prefetcher's is listed by the scan itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shell/file_system_folder.h"

namespace tallyscope::shell {

class DirectoryPrefetcher : public DirectorySource {
 public:
  static constexpr size_t kMaxDepth = 64;
  static constexpr size_t kMaxPathBytes = 2048;
  static constexpr int kMaxHeldDirectories = 128;

  // `rootFd`: the root's open directory (borrowed; -1: the root is opened by
  // its path). `enters`: whether the scan enters a directory on this device.
  DirectoryPrefetcher(std::string rootPath, int rootFd, std::function<bool(uint64_t device)> enters,
                      std::vector<FileIdentity> leftOut = {}, int threads = 2,
                      size_t maxItemsAhead = 200000,
                      std::function<void(const std::string& path)> beforeOpening = {});
  ~DirectoryPrefetcher() override;
  DirectoryPrefetcher(const DirectoryPrefetcher&) = delete;
  DirectoryPrefetcher& operator=(const DirectoryPrefetcher&) = delete;

  bool Take(const std::string& path, const FileIdentity& directory, Listing& listing,
            int& error) override;

 private:
  void StopWorkers();
  using Key = std::vector<uint32_t>;
  enum class State { Pending, Reading, Done };
  // An open directory whose children are still to be opened.
  struct Directory {
    Directory(int fd, std::atomic<int>& held) : fd(fd), held(held) { ++held; }
    ~Directory();
    int fd;
    std::atomic<int>& held;
  };
  struct Task {
    Key key;
    State state = State::Pending;
    int error = 0;
    FileIdentity identity;  // of the directory listed
    Listing listing;
    std::shared_ptr<const Directory> parent;  // nullptr for the root
    std::string name;                         // in the parent
  };

  void Work();
  // Reads the task's folder (lock not held) and queues its sub-directories.
  void Read(std::unique_lock<std::mutex>& lock, const std::string& path, Task& task);
  void DropBefore(const Key& key);

  std::function<bool(uint64_t)> enters_;
  // Tests only: called before a folder is opened, to change the tree at that
  // moment. Given to the constructor, so that no worker runs without it.
  std::function<void(const std::string& path)> beforeOpening_;
  std::vector<FileIdentity> leftOut_;
  int rootFd_ = -1;  // owned
  std::atomic<int> heldDirectories_{0};
  size_t maxItemsAhead_;
  std::mutex mutex_;
  std::condition_variable workToDo_;  // workers wait here
  std::condition_variable taskDone_;  // the scan waits here for a folder being read
  bool scanWaiting_ = false;
  int workersWaiting_ = 0;
  std::unordered_map<std::string, Task> tasks_;    // by path
  std::map<Key, std::string> order_;               // every task, by key
  std::map<Key, std::string> pending_;             // tasks not yet begun
  size_t itemsAhead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tallyscope::shell
