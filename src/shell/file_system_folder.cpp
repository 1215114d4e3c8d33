#include "shell/file_system_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>

#include "catalog/error_text.h"
#include "shell/archive_folder.h"
#include "shell/zip_folder.h"

namespace tallyscope::shell {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
// Non-blocking, so that a FIFO put in an archive's place is never waited on.
constexpr int kArchiveFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

constexpr const char* kReplacedByLinkText =
    "Not followed: the folder was replaced by a symbolic link during the scan";

bool LeftOut(const std::vector<FileIdentity>& leftOut, uint64_t device, uint64_t inode) {
  for (const FileIdentity& file : leftOut) {
    if (file.device == device && file.inode == inode) return true;
  }
  return false;
}

// Takes what statx says about item `i` (listed with its name only); false
// when the item is to be left out.
bool StatItem(int dirFd, Listing& listing, size_t i, unsigned char dType,
              const std::vector<FileIdentity>& leftOut) {
  const char* name = listing.CName(i);
  struct statx st {};
  constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME;
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &st) != 0) {
    // Vanished, or in a folder that may be listed but not searched (no
    // execute permission): its type is all we know, and the scan says so.
    if (dType == DT_DIR) {
      listing.Set(i, ItemKind::Directory, 0, 0, 0);
    } else {
      listing.Set(i, ItemKind::File, 0, 0, kItemSizeUnknown);
    }
    return true;
  }
  const uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
  const int64_t modified = (st.stx_mask & STATX_MTIME) != 0
                               ? int64_t(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec
                               : kNoTime;
  if (S_ISDIR(st.stx_mode)) {
    listing.Set(i, ItemKind::Directory, 0, device, 0, modified);
    return true;
  }
  const auto size = int64_t(st.stx_size);
  if (S_ISLNK(st.stx_mode)) {
    struct stat target {};
    const bool toDirectory = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    listing.Set(i, toDirectory ? ItemKind::Directory : ItemKind::File, size,
                toDirectory ? uint64_t(target.st_dev) : 0, kItemLink, modified);
    return true;
  }
  if (!leftOut.empty() && LeftOut(leftOut, device, st.stx_ino)) return false;
  const bool archive = S_ISREG(st.stx_mode) && HasArchiveExtension(listing.Name(i));
  listing.Set(i, archive ? ItemKind::Archive : ItemKind::File, size, 0, 0, modified);
  return true;
}

// A folder this large is stat'ed by two threads: a folder of a million files
// is otherwise one thread's work while the other core waits.
constexpr size_t kSplitStatFrom = 8192;

void StatItems(int dirFd, Listing& listing, PendingStats& pending,
               const std::vector<FileIdentity>& leftOut) {
  const size_t count = listing.Count();
  const size_t half = count / 2;
  std::thread helper;
  if (count >= kSplitStatFrom) {
    try {
      helper = std::thread([&] { StatRange(dirFd, listing, pending, leftOut, half, count, nullptr); });
    } catch (const std::system_error&) {
      // No thread to be had: this one does it all.
    }
  }
  StatRange(dirFd, listing, pending, leftOut, 0, helper.joinable() ? half : count, nullptr);
  if (helper.joinable()) helper.join();
  FinishStats(listing, pending);
}

bool HasFoldersToEnter(const Listing& listing) {
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) != ItemKind::File && !listing.IsLink(i)) return true;
  }
  return false;
}

}  // namespace

std::string ErrnoText(int errnum) { return SystemErrorText(errnum); }

int OpenPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  int folder = ::open(path[0] == '/' ? "/" : ".", kDirectoryFlags);
  size_t start = 0;
  while (folder >= 0) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    const bool last = path.find_first_not_of('/', end) == std::string::npos;
    if (end > start) {
      const int next =
          ::openat(folder, path.substr(start, end - start).c_str(), last ? flags : kDirectoryFlags);
      const int error = errno;
      ::close(folder);
      errno = error;
      folder = next;
    }
    if (last) break;
    start = end + 1;
  }
  return folder;
}

int OpenPathWithoutLinks(const std::string& path) {
  constexpr int kFlags = kDirectoryFlags | O_NOFOLLOW;
#ifdef SYS_openat2
  open_how how{};
  how.flags = uint64_t(kFlags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) return int(fd);
  // Anything but a missing system call (or a path too long for it) is the
  // answer.
  if (errno != ENOSYS && errno != ENAMETOOLONG && errno != EPERM) return -1;
#endif
  int folder = ::open(path[0] == '/' ? "/" : ".", kFlags);
  size_t start = 0;
  while (folder >= 0) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) {
      const std::string name = path.substr(start, end - start);
      const int next = ::openat(folder, name.c_str(), kFlags);
      const int error = errno;
      ::close(folder);
      errno = error;
      folder = next;
    }
    if (end == path.size()) break;
    start = end + 1;
  }
  return folder;
}

int ReadNamesAt(int fd, Listing& listing, PendingStats& pending, bool inodeOrder,
                const std::atomic<bool>* stop, const std::function<void(size_t)>& arrived) {
  listing.Clear();
  pending.types.clear();
  pending.order.clear();
  pending.dropped.clear();
  pending.inodes.clear();
  std::vector<uint64_t>& inodes = pending.inodes;
  // getdents64 straight into a buffer: readdir would cost an fstat and two
  // fcntl calls more per folder.
  alignas(struct dirent64) char buffer[64 * 1024];
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return ECANCELED;
    const ssize_t bytes = ::getdents64(fd, buffer, sizeof buffer);
    if (bytes < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (bytes == 0) break;
    const size_t before = listing.Count();
    size_t entries = 0, nameBytes = 0;
    for (ssize_t offset = 0; offset < bytes;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      ++entries;
      nameBytes += entry->d_reclen;  // a little more than the name: room enough
    }
    listing.Reserve(before + entries, nameBytes);
    pending.types.reserve(before + entries);
    for (ssize_t offset = 0; offset < bytes;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (listing.Add(name, ItemKind::File, 0, 0, 0)) {
        pending.types.push_back(entry->d_type);
        if (inodeOrder) inodes.push_back(entry->d_ino);
      }
    }
    if (arrived) arrived(listing.Count() - before);
  }
  // On a disk with a moving head, inode order is close to the order of the
  // inodes on the platter: far fewer seeks than name order.
  if (inodeOrder) {
    pending.order.resize(listing.Count());
    for (size_t i = 0; i < pending.order.size(); ++i) pending.order[i] = uint32_t(i);
    std::sort(pending.order.begin(), pending.order.end(),
              [&](uint32_t a, uint32_t b) { return inodes[a] < inodes[b]; });
  }
  pending.dropped.assign(listing.Count(), 0);
  return 0;
}

void StatRange(int fd, Listing& listing, PendingStats& pending,
               const std::vector<FileIdentity>& leftOut, size_t begin, size_t end,
               const std::atomic<bool>* stop) {
  for (size_t k = begin; k < end; ++k) {
    // Between round trips: a dead medium must not hold a stop up for a
    // whole folder's worth of them.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    const size_t i = pending.order.empty() ? k : pending.order[k];
    pending.dropped[i] = !StatItem(fd, listing, i, pending.types[i], leftOut);
  }
}

void FinishStats(Listing& listing, const PendingStats& pending) {
  if (std::find(pending.dropped.begin(), pending.dropped.end(), 1) != pending.dropped.end()) {
    listing.RemoveIf([&](size_t i) { return pending.dropped[i] != 0; });
  }
}

int ListDirectoryAt(int fd, const std::vector<FileIdentity>& leftOut, Listing& listing) {
  // The names first, then one statx each.
  thread_local PendingStats pending;
  const int error = ReadNamesAt(fd, listing, pending, false, nullptr, {});
  if (error != 0) return error;
  StatItems(fd, listing, pending, leftOut);
  return 0;
}

int ListDirectory(const std::string& path, const std::vector<FileIdentity>& leftOut,
                  Listing& listing) {
  listing.Clear();
  // O_DIRECTORY fails on anything else before it is opened, so a FIFO that
  // stands where a directory was never blocks the scan.
  const int fd = OpenPath(path, kDirectoryFlags);
  if (fd < 0) return errno;
  const int error = ListDirectoryAt(fd, leftOut, listing);
  ::close(fd);
  return error;
}

FileSystemFolder::FileSystemFolder(FileSystemScan& scan, int ownFd) : scan_(scan), fd_(ownFd) {}

FileSystemFolder::FileSystemFolder(FileSystemScan& scan, int parentFd, std::string_view name)
    : scan_(scan), parentFd_(parentFd), name_(name) {}

FileSystemFolder::~FileSystemFolder() { Close(); }

void FileSystemFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (held_) --scan_.heldDirectories;
  held_ = false;
}

bool FileSystemFolder::StillNamesDirectory(const FileIdentity& directory) const {
  // One lookup instead of opening the folder again: a folder replaced since
  // it was read (by a link or by another folder) is opened here as before,
  // and reported or listed afresh.
  struct stat now {};
  return parentFd_ >= 0 && ::fstatat(parentFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(now.st_mode) && uint64_t(now.st_dev) == directory.device &&
         uint64_t(now.st_ino) == directory.inode;
}

void FileSystemFolder::ListArchivesAsFiles(Listing& listing) const {
  if (scan_.enterArchives) return;
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) == ItemKind::Archive) {
      listing.Set(i, ItemKind::File, listing.Size(i), 0, listing.Flags(i), listing.ModifiedNs(i));
    }
  }
}

FolderStatus FileSystemFolder::List(const std::string& path, Listing& listing) {
  int error = 0;
  // Waited for before the folder is opened here: a read that hangs on the
  // medium then holds a worker, not the scan, which stays free to stop.
  FileIdentity read;
  int handed = -1;
  bool handedAsIs = false;
  const bool took = scan_.source != nullptr &&
                    scan_.source->Take(path, listing, error, read, handed, handedAsIs);
  bool same = false;
  if (handed >= 0) {
    if (fd_ < 0 && error == 0 && (handedAsIs || StillNamesDirectory(read))) {
      fd_ = handed;
      same = true;
    } else {
      ::close(handed);
    }
  }
  if (took && error == ECANCELED) {
    listing.Clear();
    return FolderStatus::Failure(ECANCELED, ErrnoText(ECANCELED));
  }
  if (fd_ < 0) {
    // A directory replaced by a link since its parent was listed is not
    // followed.
    fd_ = parentFd_ >= 0 ? ::openat(parentFd_, name_.c_str(), kDirectoryFlags | O_NOFOLLOW)
                         : OpenPathWithoutLinks(path);
    if (fd_ < 0) {
      const int openError = errno;
      listing.Clear();
      struct stat now {};
      const bool link = (openError == ENOTDIR || openError == ELOOP) &&
                        (parentFd_ >= 0 ? ::fstatat(parentFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW)
                                        : ::lstat(path.c_str(), &now)) == 0 &&
                        S_ISLNK(now.st_mode);
      parentFd_ = -1;
      if (link) return FolderStatus::Failure(ELOOP, kReplacedByLinkText);
      return FolderStatus::Failure(openError, ErrnoText(openError));
    }
  }
  // Only a listing of the directory held open here will do: the path may
  // name another one by now.
  struct stat own {};
  same = same || (took && error == 0 && ::fstat(fd_, &own) == 0 &&
                  uint64_t(own.st_dev) == read.device && uint64_t(own.st_ino) == read.inode);
  if (!same) error = ListDirectoryAt(fd_, scan_.leftOut, listing);
  listedAhead_ = same;
  ListArchivesAsFiles(listing);
  if (!HasFoldersToEnter(listing) || scan_.heldDirectories >= scan_.maxHeldDirectories) {
    Close();
  } else if (!held_) {
    held_ = true;
    ++scan_.heldDirectories;
  }
  parentFd_ = -1;  // the parent may let go of it now
  if (error != 0) return FolderStatus::Failure(error, ErrnoText(error));
  return {};
}

FolderStatus FileSystemFolder::Enter(const Listing& listing, size_t index,
                                     const std::string& childPath, std::unique_ptr<Folder>& child) {
  child.reset();
  const std::string name(listing.Name(index));
  switch (listing.Kind(index)) {
    case ItemKind::File:
      return FolderStatus::Failure(ENOTDIR, ErrnoText(ENOTDIR));
    case ItemKind::Directory:
      child = std::make_unique<FileSystemFolder>(scan_, fd_, name);
      return {};
    case ItemKind::Archive: {
      ArchiveContext context;
      context.budget = scan_.budget;
      context.progress = &scan_.archiveProgress;
      context.abort = scan_.abort;
      int fd = -1;
      if (listedAhead_ && scan_.source != nullptr) {
        struct stat info {};
        switch (scan_.source->TakeArchive(childPath, fd, info)) {
          case ArchivesAhead::Taken::Opened:
            return OpenArchiveFd(fd, name, childPath, context, child, &info);
          case ArchivesAhead::Taken::Stopped:
            return FolderStatus::Failure(ECANCELED, ErrnoText(ECANCELED));
          case ArchivesAhead::Taken::NotAhead:
            break;
        }
      }
      if (fd_ >= 0) {
        fd = ::openat(fd_, name.c_str(), kArchiveFlags);
      } else {
        const int parent = OpenPathWithoutLinks(childPath.substr(0, childPath.rfind('/') + 1));
        fd = parent < 0 ? -1 : ::openat(parent, name.c_str(), kArchiveFlags);
        const int error = errno;
        if (parent >= 0) ::close(parent);
        errno = error;
      }
      if (fd < 0) return FolderStatus::Failure(errno, ErrnoText(errno));
      return OpenArchiveFd(fd, name, childPath, context, child);
    }
  }
  return FolderStatus::Failure(ENOTDIR, ErrnoText(ENOTDIR));
}

void FileSystemFolder::DoneEntering() { Close(); }

}  // namespace tallyscope::shell
