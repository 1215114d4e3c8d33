#include "catalog/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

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

// A name no other writer picks: the target's name, a dot prefix so that file
// managers hide it, and random digits.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "." + name + ".tmp" + std::to_string(entropy() % 1000000000u);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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
    throw CatalogError(CannotCreateFileMessage(targetPath_, EISDIR));
  }
  // A file the user may not write stays as it is, as with a plain overwrite.
  if (replacing && ::access(destinationPath_.c_str(), W_OK) != 0) {
    throw CatalogError(CannotCreateFileMessage(targetPath_, errno));
  }
  fd_ = CreateTemporaryBeside(destinationPath_, tempPath_);
  if (fd_ < 0) {
    const int error = errno;
    tempPath_.clear();
    throw CatalogError(CannotCreateFileMessage(targetPath_, error));
  }
  // Replacing a catalog keeps its permissions.
  if (replacing && S_ISREG(existing.st_mode)) (void)::fchmod(fd_, existing.st_mode & 07777);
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
  ::unlink(tempPath_.c_str());
  tempPath_.clear();
  throw CatalogError(CannotCreateFileMessage(targetPath_, errnum));
}

void AtomicFileWriter::Commit() {
  if (committed_) return;
  Flush();
  if (error_ != 0) Fail(error_);
  if (::fsync(fd_) != 0) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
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
