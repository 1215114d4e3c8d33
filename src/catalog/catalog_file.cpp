#include "catalog/catalog_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "catalog/atomic_file_writer.h"
#include "catalog/error_text.h"

namespace tallyscope {
namespace {

constexpr size_t kReadPieceBytes = size_t(1) << 20;

int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

int RefusalFor(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return 0;
  return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

inline bool IsBreak(char byte) { return byte == '\r' || byte == '\n'; }

// Follows the length of the line that is open at the end of the bytes seen
// so far, piece by piece.
class LineLengthGuard {
 public:
  // False when a line has grown longer than the limit.
  bool Take(const char* data, size_t size) {
    size_t first = 0;
    while (first < size && !IsBreak(data[first])) ++first;
    if (first == size) {
      open_ += size;
      return open_ <= kMaxCatalogLineBytes;
    }
    if (open_ + first > kMaxCatalogLineBytes) return false;
    // Pieces are shorter than the limit, so only the lines running across a
    // piece's ends can be too long.
    size_t last = size;
    while (!IsBreak(data[last - 1])) --last;
    open_ = size - last;
    return true;
  }

 private:
  size_t open_ = 0;
};

static_assert(kReadPieceBytes < kMaxCatalogLineBytes);

}  // namespace

FileIdentity FileIdentityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, static_cast<int64_t>(info.st_size),
                      Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

int ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  identity = FileIdentityOf(info);
  return 0;
}

CatalogFile::~CatalogFile() { Close(); }

void CatalogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  identity_ = FileIdentity{};
}

int CatalogFile::Open(const std::string& requested, bool followLinks) {
  Close();
  if (requested.empty() || requested.find('\0') != std::string::npos) return EINVAL;
  // A catalog whose save was killed between its renames is completed before
  // it is read, so that its tree and list files are never of two saves.
  const std::string path = FinishInterruptedSave(requested);
  // A device is refused before it is opened: opening one can have effects
  // of its own (a tape rewinds, a terminal becomes the controlling one).
  struct stat info {};
  if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return errno;
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (const int refusal = RefusalFor(info); refusal != 0) return refusal;
  // Without blocking, in case a FIFO took the file's place meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                          (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  const int refusal = ::fstat(fd, &info) != 0 ? errno : RefusalFor(info);
  if (refusal != 0) {
    ::close(fd);
    return refusal;
  }
  fd_ = fd;
  identity_ = FileIdentityOf(info);
  return 0;
}

ssize_t CatalogFile::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t ReadFullyAt(int fd, char* buffer, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t CatalogFile::ReadAt(char* buffer, size_t size, uint64_t offset) const {
  return ReadFullyAt(fd_, buffer, size, offset);
}

int ReadCatalogFile(const std::string& path, uint64_t maxBytes, bool endAtNul,
                    std::string& bytes) {
  bytes.clear();
  CatalogFile file;
  if (const int error = file.Open(path); error != 0) return error;
  if (file.Size() > maxBytes) return EFBIG;
  // Reserved, not filled: pages are touched only as bytes arrive, so a file
  // refused halfway has cost what was read, not its size.
  std::string text;
  text.reserve(static_cast<size_t>(file.Size()) + 1);
  LineLengthGuard guard;
  for (;;) {
    // Into the reserved room, so that the text is never moved; a file that
    // grows while it is read makes the room grow.
    if (text.size() == text.capacity()) text.reserve(text.capacity() * 2);
    const size_t used = text.size();
    const size_t piece = std::min(kReadPieceBytes, text.capacity() - used);
    text.resize(used + piece);
    const ssize_t got = file.Read(text.data() + used, piece);
    if (got < 0) return errno;
    size_t size = static_cast<size_t>(got);
    bool ended = got == 0;
    if (endAtNul && size > 0) {
      if (const void* nul = std::memchr(text.data() + used, '\0', size); nul != nullptr) {
        size = static_cast<size_t>(static_cast<const char*>(nul) - (text.data() + used));
        ended = true;
      }
    }
    text.resize(used + size);
    if (text.size() > maxBytes) return EFBIG;
    if (!guard.Take(text.data() + used, size)) return kLineTooLong;
    if (ended) break;
  }
  // A text cut short by a NUL need not keep the whole file's room.
  if (text.size() < text.capacity() / 2) text.shrink_to_fit();
  bytes = std::move(text);
  return 0;
}

int ReadCatalogFilePrefix(const std::string& path, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  CatalogFile file;
  if (const int error = file.Open(path); error != 0) return error;
  std::string text;
  text.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes, file.Size() + 1)));
  size_t used = 0;
  while (used < text.size()) {
    const ssize_t got = file.Read(text.data() + used, text.size() - used);
    if (got < 0) return errno;
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (used == text.size() && used < maxBytes) {  // grew since it was opened
      text.resize(std::min(maxBytes, used * 2));
    }
  }
  text.resize(used);
  bytes = std::move(text);
  return 0;
}

}  // namespace tallyscope
