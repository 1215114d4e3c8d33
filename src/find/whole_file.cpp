#include "find/whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "catalog/file_bytes.h"

namespace tallyscope {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this a plain string is as fast.
constexpr size_t kLargeFileBytes = size_t(4) << 20;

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

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

WholeFile::~WholeFile() { Release(); }

void WholeFile::Release() {
  if (region_ != nullptr) ::munmap(region_, regionSize_);
  region_ = nullptr;
  regionSize_ = 0;
  small_.clear();
  bytes_ = {};
}

bool WholeFile::Read(const std::string& path) {
  Release();
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode) || size_t(st.st_size) < kLargeFileBytes) {
    if (!TryReadFilePrefix(path, std::string::npos, small_)) {
      small_.clear();
      return false;
    }
    bytes_ = small_;
    return true;
  }

  // Room for the size seen now and at least one byte more, so that the end is
  // seen without growing; one huge page more so that the start can be
  // aligned.
  size_t capacity = RoundUp(size_t(st.st_size) + 1, kHugePage);
  regionSize_ = capacity + kHugePage;
  region_ = ::mmap(nullptr, regionSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                   /*offset=*/0);
  if (region_ == MAP_FAILED) {
    region_ = nullptr;
    regionSize_ = 0;
    return false;
  }
  char* start = reinterpret_cast<char*>(
      RoundUp(reinterpret_cast<uintptr_t>(region_), kHugePage));
  ::madvise(start, capacity, MADV_HUGEPAGE);
  size_t size = 0;
  while (size < capacity) {
    const ssize_t n = ::read(fd.get(), start + size, capacity - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Release();
      errno = error;
      return false;
    }
    if (n == 0) break;
    size += size_t(n);
  }
  if (size == capacity) {
    // The file grew while being read: read it again into a string.
    Release();
    if (!TryReadFilePrefix(path, std::string::npos, small_)) {
      small_.clear();
      return false;
    }
    bytes_ = small_;
    return true;
  }
  bytes_ = std::string_view(start, size);
  return true;
}

}  // namespace tallyscope
