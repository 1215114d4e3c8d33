#include "catalog/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "catalog/error_text.h"

namespace tallyscope {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads straight into the string: a tree file is read whole, and one copy of
// it is all the memory a loaded tree needs for its texts.
bool ReadUpTo(int fd, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // One byte more than the size, so that the end is seen without growing.
  size_t capacity = std::min<size_t>(st.st_size > 0 ? size_t(st.st_size) + 1 : 1 << 16, maxBytes);
  size_t size = 0;
  bytes.resize(capacity);
  while (size < maxBytes) {
    if (size == capacity) {
      capacity = std::min(maxBytes, std::max<size_t>(capacity * 2, 1 << 16));
      bytes.resize(capacity);
    }
    const ssize_t n = ::read(fd, bytes.data() + size, capacity - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    size += size_t(n);
  }
  bytes.resize(size);
  return true;
}

}  // namespace

bool TryReadFilePrefix(const std::string& path, size_t maxBytes, std::string& bytes) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return ReadUpTo(fd.get(), maxBytes, bytes);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (!TryReadFilePrefix(path, std::string::npos, bytes)) {
    throw CatalogError(CannotOpenFileMessage(path, errno));
  }
  return bytes;
}

}  // namespace tallyscope
