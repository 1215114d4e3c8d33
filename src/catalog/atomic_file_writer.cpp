#include "catalog/atomic_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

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

}  // namespace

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

namespace {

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

void SyncFolder(const std::string& folderPath) {
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
}

// ".<stem>.saving" beside `path`, the stem being its name up to the last
// '.': the same for every file of one catalog.
std::string JournalPathFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = NameOf(path);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return folder + "." + name + ".saving";
}

struct JournalEntry {
  std::string temporary;
  std::string destination;
};

// The journal holds, for each file, the temporary's and the target's absolute
// paths, each ended by a NUL (names can hold any other byte).
std::string JournalBytes(const std::vector<JournalEntry>& entries) {
  std::string bytes;
  for (const JournalEntry& entry : entries) {
    bytes += entry.temporary;
    bytes += '\0';
    bytes += entry.destination;
    bytes += '\0';
  }
  return bytes;
}

// Only what a save of ours can have written: a temporary of the target
// beside it. Anything else in a journal is ignored, so that a foreign or
// damaged journal can rename nothing else.
bool PlausibleEntry(const JournalEntry& entry) {
  if (entry.destination.empty() || entry.destination.front() != '/') return false;
  if (FolderOf(entry.temporary) != FolderOf(entry.destination)) return false;
  const std::string head = "." + NameOf(entry.destination) + ".tmp";
  return NameOf(entry.temporary).starts_with(head);
}

bool ReadJournal(const std::string& journal, std::vector<JournalEntry>& entries) {
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  std::string bytes;
  // A journal names a few files; anything larger is not one of ours.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 65536) {
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t first = bytes.find('\0', at);
    if (first == std::string::npos) return false;
    const size_t second = bytes.find('\0', first + 1);
    if (second == std::string::npos) return false;
    JournalEntry entry{bytes.substr(at, first - at), bytes.substr(first + 1, second - first - 1)};
    if (!PlausibleEntry(entry)) return false;
    entries.push_back(std::move(entry));
    at = second + 1;
  }
  return !entries.empty();
}

// Tests widen the moment between two renames of a save with
// TALLYSCOPE_TEST_SAVE_PAUSE="<file index>:<milliseconds>", the pause coming
// before that file's rename, to kill the process there.
void PauseBeforeRename(size_t index) {
  const char* pause = std::getenv("TALLYSCOPE_TEST_SAVE_PAUSE");
  if (pause == nullptr) return;
  char* end = nullptr;
  const unsigned long at = std::strtoul(pause, &end, 10);
  if (end == pause || *end != ':' || at != index) return;
  const unsigned long ms = std::strtoul(end + 1, nullptr, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::string FinishInterruptedSave(const std::string& path) {
  const std::string journal = JournalPathFor(path);
  struct stat info {};
  if (::lstat(journal.c_str(), &info) != 0) return path;  // the usual case: nothing to finish
  std::vector<JournalEntry> entries;
  if (!ReadJournal(journal, entries)) return path;
  // The renames in the journal's order; one done already (by the killed
  // save or another reader) has no temporary left.
  const std::string wanted = AbsolutePath(FollowLink(path));
  std::string readInstead = path;
  bool finished = true;
  for (const JournalEntry& entry : entries) {
    if (::rename(entry.temporary.c_str(), entry.destination.c_str()) == 0 || errno == ENOENT) continue;
    finished = false;
    if (entry.destination == wanted) readInstead = entry.temporary;
  }
  if (!finished) return readInstead;
  for (const JournalEntry& entry : entries) SyncFolder(FolderOf(entry.destination));
  // Only once the renames are on disk may the journal go.
  if (::unlink(journal.c_str()) == 0) SyncFolder(FolderOf(journal));
  return path;
}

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
  // A save of this file that was killed halfway is completed before its
  // temporaries could look stale.
  (void)FinishInterruptedSave(targetPath_);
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
  SyncFolder(FolderOf(destinationPath_));
}

void AtomicFileWriter::Commit() {
  Prepare();
  Publish();
}

void CommitFiles(const std::vector<AtomicFileWriter*>& files) {
  if (files.empty()) return;
  if (files.size() == 1) {
    files.front()->Commit();
    return;
  }
  std::vector<JournalEntry> entries;
  for (AtomicFileWriter* file : files) {
    file->Prepare();
    entries.push_back({AbsolutePath(file->tempPath_), AbsolutePath(file->destinationPath_)});
  }
  // The temporaries' names reach the disk before the journal that names
  // them, and the journal before any rename: after a power cut the journal
  // is either absent (no rename happened, the old files stand) or complete
  // with its temporaries (the renames can be done again).
  for (const JournalEntry& entry : entries) SyncFolder(FolderOf(entry.destination));
  const std::string journal = JournalPathFor(files.front()->targetPath_);
  SaveBytesAtomically(journal, JournalBytes(entries));
  for (size_t i = 0; i < files.size(); ++i) {
    AtomicFileWriter& file = *files[i];
    PauseBeforeRename(i);
    if (::rename(file.tempPath_.c_str(), file.destinationPath_.c_str()) != 0) {
      const int error = errno;
      struct stat now {};
      // A reader that found the journal may have done this rename already.
      if (error == ENOENT && ::stat(file.destinationPath_.c_str(), &now) == 0 &&
          now.st_ino == file.inode_ && now.st_dev == file.device_) {
        file.committed_ = true;
        continue;
      }
      if (i == 0) {
        // Nothing replaced yet: drop the journal, and the old files stay.
        ::unlink(journal.c_str());
        file.Fail(error);
      }
      // Some files replaced already: the journal stays, so that the next
      // reader or save completes the rest.
      for (size_t k = i; k < files.size(); ++k) files[k]->committed_ = true;
      throw CatalogError(CannotCreateFileMessage(AbsolutePath(file.targetPath_), error));
    }
    file.committed_ = true;
  }
  for (const JournalEntry& entry : entries) SyncFolder(FolderOf(entry.destination));
  if (::unlink(journal.c_str()) == 0) SyncFolder(FolderOf(journal));
  // Success only for files that read back as the ones written: two targets
  // that turn out to be one file (or a save that replaced ours meanwhile)
  // must not be reported as saved.
  for (AtomicFileWriter* file : files) {
    struct stat now {};
    if (::stat(file->destinationPath_.c_str(), &now) != 0) {
      throw CatalogError(CannotCreateFileMessage(AbsolutePath(file->targetPath_), errno));
    }
    if (now.st_ino != file->inode_ || now.st_dev != file->device_) {
      throw CatalogError("Cannot create file \"" + AbsolutePath(file->targetPath_) +
                         "\". Another file took its place while it was saved");
    }
  }
}

bool SameFile(const AtomicFileWriter& a, const AtomicFileWriter& b) {
  if (AbsolutePath(a.DestinationPath()) == AbsolutePath(b.DestinationPath())) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.DestinationPath().c_str(), &first) == 0 &&
         ::stat(b.DestinationPath().c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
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
