#include "catalog/atomic_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "catalog/catalog_file.h"
#include "catalog/catalog_lines.h"
#include "catalog/error_text.h"

namespace tallyscope {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.tmp<pid>-": the prefix of this process's temporaries for `target`.
std::string TemporaryPrefix(const std::string& target, long pid) {
  return "." + NameOf(target) + ".tmp" + std::to_string(pid) + "-";
}

std::string TemporaryPathBeside(const std::string& target, std::random_device& entropy) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  return folder + TemporaryPrefix(target, long(::getpid())) +
         std::to_string(entropy() % 1000000000u);
}

// A name no other writer picks, in the target's folder.
int CreateNamedTemporary(const std::string& target, std::string& tempPath) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = TemporaryPathBeside(target, entropy);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Removes the named temporaries of `target` left by writers that were killed
// (their process no longer runs). Best effort: anything odd is left alone.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string head = "." + NameOf(target) + ".tmp";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(head)) continue;
    const std::string_view rest = name.substr(head.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    long pid = 0;
    bool digits = true;
    for (const char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9' || pid > 100000000) {
        digits = false;
        break;
      }
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0 || pid == long(::getpid())) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Saving through a symbolic link replaces the file it names, as writing into
// it would, and keeps the link. A dangling link is replaced itself.
std::string FollowLink(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : targetPath_(std::move(targetPath)) {
  destinationPath_ = FollowLink(targetPath_);
  struct stat existing {};
  const bool replacing = ::stat(destinationPath_.c_str(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) {
    throw CatalogError(CannotCreateFileMessage(AbsolutePath(targetPath_), EISDIR));
  }
  // A file the user may not write stays as it is, as with a plain overwrite.
  if (replacing && ::access(destinationPath_.c_str(), W_OK) != 0) {
    throw CatalogError(CannotCreateFileMessage(AbsolutePath(targetPath_), errno));
  }
  RemoveStaleTemporaries(destinationPath_);
  fd_ = ::open(FolderOf(destinationPath_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS ||
        errno == ENOSPC || errno == EDQUOT) {
      throw CatalogError(CannotCreateFileMessage(AbsolutePath(targetPath_), errno));
    }
    fd_ = CreateNamedTemporary(destinationPath_, tempPath_);
  }
  if (fd_ < 0) {
    const int error = errno;
    tempPath_.clear();
    throw CatalogError(CannotCreateFileMessage(AbsolutePath(targetPath_), error));
  }
  // Replacing a catalog keeps its permissions.
  if (replacing && S_ISREG(existing.st_mode)) (void)::fchmod(fd_, existing.st_mode & 07777);
  struct stat own {};
  if (::fstat(fd_, &own) == 0) {
    device_ = own.st_dev;
    inode_ = own.st_ino;
  }
  buffer_.reserve(kBufferBytes);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (error_ != 0) return;
  buffer_ += bytes;
  if (buffer_.size() >= kBufferBytes) Flush();
}

void AtomicFileWriter::WriteLine(std::string_view line) {
  Write(line);
  Write(kLineBreak);
}

void AtomicFileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size() && error_ == 0) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    done += size_t(n);
  }
  buffer_.clear();
}

void AtomicFileWriter::Fail(int errnum) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  throw CatalogError(CannotCreateFileMessage(AbsolutePath(targetPath_), errnum));
}

void AtomicFileWriter::Prepare() {
  if (prepared_ || committed_) return;
  if (fd_ < 0) Fail(EBADF);
  Flush();
  if (error_ != 0) Fail(error_);
  if (::fsync(fd_) != 0) Fail(errno);
  if (tempPath_.empty()) {
    // An unnamed file gets its name through /proc, which needs no privilege
    // (linkat with AT_EMPTY_PATH would).
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryPathBeside(destinationPath_, entropy);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        tempPath_ = std::move(candidate);
        break;
      }
      if (errno != EEXIST) Fail(errno);
    }
    if (tempPath_.empty()) Fail(EEXIST);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  prepared_ = true;
}

void AtomicFileWriter::Publish() {
  if (committed_) return;
  if (!prepared_) Prepare();
  if (::rename(tempPath_.c_str(), destinationPath_.c_str()) != 0) Fail(errno);
  committed_ = true;
  // Make the rename itself durable; a failure here loses nothing already
  // written, so it is not reported.
  const int folder = ::open(FolderOf(destinationPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
}

void AtomicFileWriter::Commit() {
  Prepare();
  Publish();
}

void CommitTogether(AtomicFileWriter& first, AtomicFileWriter& second) {
  first.Prepare();
  second.Prepare();
  first.Publish();
  second.Publish();
}

void CommitTogether(AtomicFileWriter& first, AtomicFileWriter& second, AtomicFileWriter& third) {
  first.Prepare();
  second.Prepare();
  third.Prepare();
  first.Publish();
  second.Publish();
  third.Publish();
}

void SaveLinesAtomically(const std::string& path, const std::vector<std::string>& lines) {
  AtomicFileWriter writer(path);
  for (const std::string& line : lines) writer.WriteLine(line);
  writer.Commit();
}

void SaveBytesAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace tallyscope
