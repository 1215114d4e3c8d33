/*
 * Computes the SHA-256 of each file the scan hands over, on a pool of worker threads, and then
 * writes the hashes into the catalog record by file line. Add queues paths and makes the scan wait
 * while the queue is full; the workers in Work pop and hash them; Finish waits with periodic
 * callbacks, stops the workers, hashes any leftovers itself when no thread started, and fills the
 * record. A single mutex guards the queue, results, failures and working count. ready_ wakes the
 * workers, room_ wakes a waiting Add, and idle_ wakes Finish. The abort flag belongs to the caller
 * and is only read here.
 */
#include "builder/content_hasher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>

#include "catalog/error_text.h"

namespace tallyscope {
namespace {

// Bounds the paths waiting to be hashed; beyond this many, Add waits.
constexpr size_t kQueueLimit = 4096;
// Files are read in chunks of 1 MiB.
constexpr size_t kReadBytes = size_t(1) << 20;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// Returns false with errno set on failure. The abort flag is checked before each chunk
// (ECANCELED), and bytesRead grows per chunk, so progress moves even inside a large file.
bool HashFile(const std::string& path, Sha256& hash, const std::atomic<bool>* abort,
              std::atomic<uint64_t>* bytesRead) {
  // Non-blocking and no following of links: a FIFO or a device put in a
  // file's place is refused instead of waited on or read without end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // A non-regular file opened without blocking is refused with EINVAL.
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    errno = ENOMEM;
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[kReadBytes]);
  for (;;) {
    if (abort != nullptr && abort->load(std::memory_order_relaxed)) {
      errno = ECANCELED;
      return false;
    }
    const ssize_t got = ::read(fd, buffer.get(), kReadBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.get(), size_t(got));
    if (bytesRead != nullptr) bytesRead->fetch_add(uint64_t(got), std::memory_order_relaxed);
  }
  unsigned int length = 0;
  // Succeeds only when the digest length equals the size of hash.
  return EVP_DigestFinal_ex(context.get(), hash.data(), &length) == 1 && length == hash.size();
}

ContentHasher::ContentHasher(unsigned threads, const std::atomic<bool>* abort) : abort_(abort) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The loop may end with no threads; Add then never waits, and Finish does the hashing
      // itself.
      break;  // fewer threads, or none: Finish then hashes what is left itself
    }
  }
}

// Destroying the hasher without Finish, as after a failed scan, drops the waiting paths and joins
// the workers once their current file is done.
ContentHasher::~ContentHasher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  room_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ContentHasher::Add(uint64_t line, std::string path) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without workers nobody would make room, so the queue is left to grow.
  if (!threads_.empty()) {
    room_.wait(lock, [this] { return queue_.size() < kQueueLimit || done_ || Aborted(); });
  }
  // After an abort the path is dropped and not counted.
  if (Aborted()) return;
  queue_.emplace_back(line, std::move(path));
  filesQueued_.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  ready_.notify_one();
}

void ContentHasher::HashOne(uint64_t line, const std::string& path) {
  Sha256 hash{};
  const bool hashed = HashFile(path, hash, abort_, &bytesRead_);
  // errno is saved before locking so the lock cannot change the error reported.
  const int error = errno;
  std::lock_guard<std::mutex> lock(mutex_);
  filesDone_.fetch_add(1, std::memory_order_relaxed);
  if (hashed) {
    hashes_.emplace_back(line, hash);
  } else if (error == ECANCELED && Aborted()) {
    // Cut short by the user: not a file that could not be read.
  } else if (++failureCount_ <= kMessageBudget) {
    // Only the first kMessageBudget failures keep a message; the rest are only counted.
    failures_.push_back({path, ": not hashed (" + SystemErrorText(error) + ")"});
  }
}

void ContentHasher::Work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || done_; });
    // After an abort, queued files are dropped rather than hashed.
    if (Aborted()) queue_.clear();
    if (queue_.empty()) {
      // Wakes a scan waiting for room, and Finish waiting for the end.
      room_.notify_all();
      idle_.notify_all();
      // Workers leave only when done_ is set and the queue is empty, so Finish's join waits for
      // every queued file unless the build is aborted.
      if (done_) return;
      continue;
    }
    auto [line, path] = std::move(queue_.front());
    queue_.pop_front();
    // Counted while still locked, so Finish never sees an empty queue and no work while a file is
    // being hashed.
    ++working_;
    lock.unlock();
    room_.notify_one();

    HashOne(line, path);
    lock.lock();
    --working_;
    lock.unlock();
    idle_.notify_all();
  }
}

std::vector<BuildMessage> ContentHasher::Finish(CatalogRecord& record,
                                                const std::function<void()>& waiting) {
  if (waiting && !threads_.empty()) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kInterval = std::chrono::milliseconds(100);
    std::unique_lock<std::mutex> lock(mutex_);
    // The abort flag is set without a word to this object: the timeout
    // notices it.
    auto next = Clock::now() + kInterval;
    // idle_ may wake early; an early wake only rechecks the condition. At each 100 ms deadline the
    // lock is dropped for the callback, so workers are not held up by it.
    while (!(queue_.empty() && working_ == 0) && !Aborted()) {
      idle_.wait_until(lock, next);
      if (Clock::now() < next) continue;
      lock.unlock();
      waiting();
      lock.lock();
      next = Clock::now() + kInterval;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // Without threads the work is done here.
  while (!queue_.empty() && !Aborted()) {
    auto [line, path] = std::move(queue_.front());
    queue_.pop_front();
    HashOne(line, path);
    if (waiting) waiting();
  }
  queue_.clear();
  record.withHashes = true;
  record.hashes.assign(record.files.size(), Sha256{});
  record.hashed.assign(record.files.size(), 0);
  for (const auto& [line, hash] : hashes_) {
    // A line beyond the record's files is skipped.
    if (line >= record.files.size()) continue;
    record.hashes[line] = hash;
    record.hashed[line] = 1;
  }
  std::vector<BuildMessage> messages = std::move(failures_);
  if (failureCount_ > kMessageBudget) {
    // With 7 failures past the budget, the message's path is "7", which reads "7 more files could
    // not be read and have no hash".
    messages.push_back({std::to_string(failureCount_ - kMessageBudget),
                        " more files could not be read and have no hash"});
  }
  return messages;
}

}  // namespace tallyscope
