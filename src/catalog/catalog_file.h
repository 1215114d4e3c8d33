// Opening and reading catalog files: tree files, list files and saved
// results. Every reader opens them here, so that none waits for ever on a
// FIFO, reads a device without end, or holds more of a damaged file than one
// bounded line.
//
// A catalog file is a regular file (a symbolic link to one will do). Its type
// is looked at before it is opened, so a device is never opened; it is opened
// without blocking and looked at again once open, since the name may have
// been replaced in between. The size taken then decides what is reserved, and
// a file is read once, from its start, in bounded pieces.
//
// Limit: a regular file whose reads block (a FUSE file system that never
// answers) still blocks; nothing short of a thread can help there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/error_text.h"

namespace tallyscope {

// No line that a catalog holds comes near this: names are at most a few
// hundred bytes, header paths a few thousand. A longer line means a damaged
// or foreign file, and reading stops there instead of holding the line.
inline constexpr size_t kMaxCatalogLineBytes = size_t(16) << 20;

// Failure codes are errno values, with these meanings of our own:
//   EINVAL   not a regular file (FIFO, device, socket), or a name no file can
//            have (empty, or holding a NUL byte);
//   EISDIR   a folder;
//   EFBIG    larger than the reader can hold;
// and one beside them:
inline constexpr int kLineTooLong = 0x10000;  // a line longer than kMaxCatalogLineBytes

// What identifies one version of a file: a rewritten catalog (new inode, or a
// new size, modification or status-change time) is another file. The
// status-change time catches a file rewritten in place with its size and
// modification time put back (touch -r, a copy that keeps times), which no
// one can set back.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity FileIdentityOf(const struct stat& info);
// The identity of the file the path names (links followed): 0, or an errno.
int ReadFileIdentity(const std::string& path, FileIdentity& identity);

// Reads size bytes at offset, retrying interrupted and short reads: the number
// of bytes read, fewer than size only at the end of the file, or -1 with errno
// set. Every reader of catalog and index files reads at offsets through it.
ssize_t ReadFullyAt(int fd, char* buffer, size_t size, uint64_t offset);

class CatalogFile {
 public:
  CatalogFile() = default;
  ~CatalogFile();
  CatalogFile(const CatalogFile&) = delete;
  CatalogFile& operator=(const CatalogFile&) = delete;

  // 0, or the failure code. A file opened before is closed first. Without
  // followLinks a symbolic link is refused (ELOOP): for files of our own,
  // such as caches, which a link can only have replaced.
  int Open(const std::string& path, bool followLinks = true);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Taken when the file was opened.
  uint64_t Size() const { return static_cast<uint64_t>(identity_.size); }
  const FileIdentity& Identity() const { return identity_; }

  // Reads from the current position (first the file's start); the number of
  // bytes read, 0 at the end, or -1 with errno set. Interrupted reads are
  // retried.
  ssize_t Read(char* buffer, size_t size);
  // size bytes at an offset, leaving the position alone (ReadFullyAt).
  ssize_t ReadAt(char* buffer, size_t size, uint64_t offset) const;

 private:
  int fd_ = -1;
  FileIdentity identity_;
};

// Reads a whole catalog file: 0, or the failure code. Files larger than
// maxBytes are refused (EFBIG) before a byte is read. With endAtNul the text
// ends at its first NUL byte and the rest is never read. A line (ended by CR
// or LF) longer than kMaxCatalogLineBytes fails with kLineTooLong once that
// many bytes of it have been read, so memory stays bounded for any file.
int ReadCatalogFile(const std::string& path, uint64_t maxBytes, bool endAtNul,
                    std::string& bytes);

// Reads at most maxBytes from the start of a catalog file (a sample to decide
// its encoding): 0, or the failure code.
int ReadCatalogFilePrefix(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace tallyscope
