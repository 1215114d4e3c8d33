#include "catalog/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool ReadUpTo(int fd, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (st.st_size > 0) bytes.reserve(std::min<size_t>(size_t(st.st_size), maxBytes));
  char buffer[1 << 16];
  while (bytes.size() < maxBytes) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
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
