#include "builder/content_hasher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "catalog/error_text.h"

namespace tallyscope {
namespace {

constexpr size_t kQueueLimit = 4096;
constexpr size_t kReadBytes = size_t(1) << 20;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool HashFile(const std::string& path, Sha256& hash) {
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
    const ssize_t got = ::read(fd, buffer.get(), kReadBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.get(), size_t(got));
  }
  unsigned int length = 0;
  return EVP_DigestFinal_ex(context.get(), hash.data(), &length) == 1 && length == hash.size();
}

ContentHasher::ContentHasher(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: Finish then hashes what is left itself
    }
  }
}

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
  if (!threads_.empty()) room_.wait(lock, [this] { return queue_.size() < kQueueLimit || done_; });
  queue_.emplace_back(line, std::move(path));
  lock.unlock();
  ready_.notify_one();
}

void ContentHasher::Work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || done_; });
    if (queue_.empty()) return;
    auto [line, path] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    room_.notify_one();

    Sha256 hash{};
    const bool hashed = HashFile(path, hash);
    const int error = errno;
    lock.lock();
    if (hashed) {
      hashes_.emplace_back(line, hash);
    } else if (++failureCount_ <= kMessageBudget) {
      failures_.push_back({path, ": not hashed (" + SystemErrorText(error) + ")"});
    }
  }
}

std::vector<BuildMessage> ContentHasher::Finish(CatalogRecord& record) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // Without threads the work is done here.
  while (!queue_.empty()) {
    auto [line, path] = std::move(queue_.front());
    queue_.pop_front();
    Sha256 hash{};
    if (HashFile(path, hash)) {
      hashes_.emplace_back(line, hash);
    } else if (++failureCount_ <= kMessageBudget) {
      failures_.push_back({path, ": not hashed (" + SystemErrorText(errno) + ")"});
    }
  }
  record.withHashes = true;
  record.hashes.assign(record.files.size(), Sha256{});
  record.hashed.assign(record.files.size(), 0);
  for (const auto& [line, hash] : hashes_) {
    if (line >= record.files.size()) continue;
    record.hashes[line] = hash;
    record.hashed[line] = 1;
  }
  std::vector<BuildMessage> messages = std::move(failures_);
  if (failureCount_ > kMessageBudget) {
    messages.push_back({std::to_string(failureCount_ - kMessageBudget),
                        " more files could not be read and have no hash"});
  }
  return messages;
}

}  // namespace tallyscope
