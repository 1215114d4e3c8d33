// SHA-256 of file contents for the catalog record (create --hash), on worker
// threads beside the scan, so that reading every byte of a disk keeps both
// cores busy. The scan hands over each file as it writes its line; the
// hashes land in the record once the scan is done.
//
// Only files of the file system are hashed; members of archives are not
// (their bytes would have to be unpacked a second time).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "builder/catalog_build.h"
#include "catalog/catalog_record.h"

namespace tallyscope {

class ContentHasher {
 public:
  // At most this many files that could not be read are named one by one; the
  // rest are counted in one message.
  static constexpr size_t kMessageBudget = 20;

  // Once *abort is set, the file being read is given up within a piece of
  // it, the queue is dropped and nothing more is hashed: the files left get
  // no hash and no message.
  ContentHasher(unsigned threads, const std::atomic<bool>* abort = nullptr);
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  // Queues the file of file line `line`; waits while the queue is full, so
  // memory stays bounded however far the scan runs ahead.
  void Add(uint64_t line, std::string path);

  // Waits for the queue to empty (calling `waiting`, if given, about every
  // 100 ms meanwhile), then puts the hashes into the record (which must have
  // every file line by then) and gives the messages for the files that could
  // not be read.
  std::vector<BuildMessage> Finish(CatalogRecord& record,
                                   const std::function<void()>& waiting = nullptr);

  // Files handed over, files done with (hashed or not) and bytes read so
  // far; from any thread.
  uint64_t FilesQueued() const { return filesQueued_.load(std::memory_order_relaxed); }
  uint64_t FilesDone() const { return filesDone_.load(std::memory_order_relaxed); }
  uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  void Work();
  bool Aborted() const { return abort_ != nullptr && abort_->load(std::memory_order_relaxed); }
  // Hashes one file and keeps the outcome; called without the lock.
  void HashOne(uint64_t line, const std::string& path);

  std::mutex mutex_;
  std::condition_variable ready_;   // work to do, or done
  std::condition_variable room_;    // the queue has room
  std::condition_variable idle_;    // a file is done with
  std::deque<std::pair<uint64_t, std::string>> queue_;
  bool done_ = false;
  std::vector<std::pair<uint64_t, Sha256>> hashes_;
  std::vector<BuildMessage> failures_;
  uint64_t failureCount_ = 0;
  unsigned working_ = 0;  // files being hashed now
  const std::atomic<bool>* abort_;
  std::atomic<uint64_t> filesQueued_{0};
  std::atomic<uint64_t> filesDone_{0};
  std::atomic<uint64_t> bytesRead_{0};
  std::vector<std::thread> threads_;
};

// The SHA-256 of a file's content; false with errno set when it cannot be
// read, or ECANCELED once *abort is set (looked at between pieces of the
// file). `bytesRead`, when given, counts the bytes as they are read.
bool HashFile(const std::string& path, Sha256& hash, const std::atomic<bool>* abort = nullptr,
              std::atomic<uint64_t>* bytesRead = nullptr);

}  // namespace tallyscope
