// Reads directories ahead of a scan on worker threads.
//
// A scan spends nearly all its time in the kernel, reading directories and
// taking an lstat of every entry; one thread leaves the other cores idle, and
// on a slow medium (a USB disk, a network share) one request at a time
// leaves the medium idle too. The prefetcher walks the same tree in the same
// order as the scan: it sorts each listing the way the scan will
// (CompareItemIds) and gives each sub-directory a key, the path of positions
// from the root, so that the smallest key not yet taken is always the folder
// the scan needs next. Workers list the pending folders smallest key first,
// and stop taking new ones when the items read ahead and not yet taken
// (counted as they arrive, so that many workers cannot each add a folder
// past the limit) reach a set number; they start again when the scan has
// taken half of them; a reader past the limit waits between two buffers of
// names, unless its folder is the scan's next. The scan takes its listings
// through Take, in order.
// The catalog is therefore byte for byte what a scan on one thread writes.
//
// The number of workers follows the medium. It starts small; while the scan
// waits on reads that wait on the medium (the workers block, rather than
// compute), it doubles up to a limit for the medium (storage_medium.h), and
// it halves again once the scan has not waited for a while. Where the medium
// answers at once nothing grows, and the scan lists a folder no worker has
// begun itself rather than hand it over (a context switch per folder costs
// more than the listing). Once grown, the scan leaves every read to the
// workers, and a large folder's stat pass is cut into chunks that idle
// workers take.
//
// Folders are opened as the scan opens them: each relative to its parent's
// open directory, never through a symbolic link, so a folder replaced by a
// link while the scan runs is never followed (opening it fails). The scan
// opens every folder itself too and takes a listing only when it was read
// from the very directory it holds open (same device and inode); anything
// else it lists itself. On a slow medium, where that open would be one more
// round trip per folder on the scan's thread, the scan takes over the
// directory the worker listed instead (opened the same way, so never through
// a link). Parents are held open only up to a limit; beyond it
// children are opened by their paths, still refusing links on the way.
//
// On a slow medium the archives of each folder read are opened for the scan
// as well, by idle workers in the same key order (archives_ahead.h): the
// scan would otherwise wait on an open and an fstat per archive.
//
// Folders that the scan does not enter (links, and what `enters` refuses)
// are not read ahead, nor are folders deeper than kMaxDepth below the root or
// with paths longer than kMaxPathBytes: the keys and paths of folders read
// ahead must stay small, whatever the depth. A folder that is none of the
// prefetcher's is listed by the scan itself.
//
// Stopping never waits on a medium that stopped answering (a dead network
// mount): Take gives up when the scan's abort flag is set, and the
// destructor leaves workers still blocked in the kernel behind, detached.
// Everything a worker touches belongs to the workers' shared state, which
// the last of them frees.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/file_system_folder.h"

namespace tallyscope::shell {

class DirectoryPrefetcher : public DirectorySource {
 public:
  static constexpr size_t kMaxDepth = 64;
  static constexpr size_t kMaxPathBytes = 2048;
  static constexpr int kMaxHeldDirectories = 128;

  struct Options {
    int threads = 2;     // started at once, and the fewest kept
    int maxThreads = 2;  // grown to while the scan waits on the medium
    bool inodeOrder = false;  // stat each folder's items in inode order
    // On a slow medium, open the archives of each folder read ahead for the
    // scan (archives_ahead.h); false where the scan enters no archives.
    bool openArchives = true;
    size_t maxItemsAhead = 200000;
    // Read on the scan's thread only, in Take: set when the scan is to stop.
    const std::atomic<bool>* abort = nullptr;
    // Called on the scan's thread about every 100 ms while Take waits.
    std::function<void()> whileWaiting;
    // Tests only: called before a folder (or an archive opened ahead) is
    // opened, to change the tree or hold the medium at that moment. Given to the constructor, so that no worker runs without
    // it.
    std::function<void(const std::string& path)> beforeOpening;
  };

  // `rootFd`: the root's open directory (borrowed; -1: the root is opened by
  // its path). `enters`: whether the scan enters a directory on this device
  // (kept by the workers: it must own what it uses).
  DirectoryPrefetcher(std::string rootPath, int rootFd, std::function<bool(uint64_t device)> enters,
                      std::vector<FileIdentity> leftOut, Options options);
  DirectoryPrefetcher(std::string rootPath, int rootFd, std::function<bool(uint64_t device)> enters,
                      std::vector<FileIdentity> leftOut = {}, int threads = 2,
                      size_t maxItemsAhead = 200000,
                      std::function<void(const std::string& path)> beforeOpening = {});
  ~DirectoryPrefetcher() override;
  DirectoryPrefetcher(const DirectoryPrefetcher&) = delete;
  DirectoryPrefetcher& operator=(const DirectoryPrefetcher&) = delete;

  bool Take(const std::string& path, Listing& listing, int& error, FileIdentity& read, int& fd,
            bool& fdAsIs) override;
  // Take, keeping the listing only when it is of `directory`.
  bool Take(const std::string& path, const FileIdentity& directory, Listing& listing, int& error);
  ArchivesAhead::Taken TakeArchive(const std::string& path, int& fd, struct stat& info) override;

  // The most workers that ran at once, and the most items read ahead and not
  // yet taken at any moment (for tests and benchmarks).
  int PeakThreads() const;
  size_t PeakItemsAhead() const;
  // The most archive files (and their directories) held open for the scan
  // at any moment.
  size_t PeakArchivesOpen() const;

  struct Shared;

 private:
  void Grow();
  void StopWorkers();

  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;  // by worker number
};

}  // namespace tallyscope::shell
