#include "shell/file_system_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/error_text.h"
#include "shell/zip_folder.h"

namespace tallyscope::shell {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
// Non-blocking, so that a FIFO put in an archive's place is never waited on.
constexpr int kArchiveFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

bool LeftOut(const std::vector<FileIdentity>& leftOut, uint64_t device, uint64_t inode) {
  for (const FileIdentity& file : leftOut) {
    if (file.device == device && file.inode == inode) return true;
  }
  return false;
}

void AddEntry(int dirFd, const char* name, unsigned char dType,
              const std::vector<FileIdentity>& leftOut, Listing& listing) {
  const std::string_view text(name);
  struct statx st {};
  constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_INO;
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &st) != 0) {
    // Vanished or unreadable since it was listed: its type is all we know.
    listing.Add(text, dType == DT_DIR ? ItemKind::Directory : ItemKind::File, 0, 0, 0);
    return;
  }
  const uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
  if (S_ISDIR(st.stx_mode)) {
    listing.Add(text, ItemKind::Directory, 0, device, 0);
    return;
  }
  const auto size = int64_t(st.stx_size);
  if (S_ISLNK(st.stx_mode)) {
    struct stat target {};
    const bool toDirectory = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    listing.Add(text, toDirectory ? ItemKind::Directory : ItemKind::File, size,
                toDirectory ? uint64_t(target.st_dev) : 0, kItemLink);
    return;
  }
  if (!leftOut.empty() && LeftOut(leftOut, device, st.stx_ino)) return;
  const bool archive = S_ISREG(st.stx_mode) && HasZipExtension(text);
  listing.Add(text, archive ? ItemKind::Archive : ItemKind::File, size, 0, 0);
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

int ListDirectoryAt(int fd, const std::vector<FileIdentity>& leftOut, Listing& listing) {
  listing.Clear();
  // getdents64 straight into a buffer: readdir would cost an fstat and two
  // fcntl calls more per folder.
  alignas(struct dirent64) char buffer[64 * 1024];
  for (;;) {
    const ssize_t bytes = ::getdents64(fd, buffer, sizeof buffer);
    if (bytes < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (bytes == 0) return 0;
    for (ssize_t offset = 0; offset < bytes;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      AddEntry(fd, name, entry->d_type, leftOut, listing);
    }
  }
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

FolderStatus FileSystemFolder::List(const std::string& path, Listing& listing) {
  int error = 0;
  if (scan_.source != nullptr && scan_.source->Take(path, listing, error)) {
    Close();  // children are opened by their paths
  } else {
    if (fd_ < 0) {
      // A directory replaced by a link since its parent was listed is not
      // followed.
      fd_ = parentFd_ >= 0 ? ::openat(parentFd_, name_.c_str(), kDirectoryFlags | O_NOFOLLOW)
                           : OpenPath(path, kDirectoryFlags);
      if (fd_ < 0) {
        listing.Clear();
        return FolderStatus::Failure(errno, ErrnoText(errno));
      }
    }
    error = ListDirectoryAt(fd_, scan_.leftOut, listing);
    if (!HasFoldersToEnter(listing) || scan_.heldDirectories >= scan_.maxHeldDirectories) {
      Close();
    } else if (!held_) {
      held_ = true;
      ++scan_.heldDirectories;
    }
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
      const int fd = fd_ >= 0 ? ::openat(fd_, name.c_str(), kArchiveFlags)
                              : OpenPath(childPath, kArchiveFlags);
      if (fd < 0) return FolderStatus::Failure(errno, ErrnoText(errno));
      FolderStatus status;
      std::shared_ptr<ZipArchive> archive = ZipArchive::OpenFd(fd, scan_.budget, status);
      if (!archive) return status;
      child = std::make_unique<ZipFolder>(std::move(archive), ZipArchive::kRoot);
      return {};
    }
  }
  return FolderStatus::Failure(ENOTDIR, ErrnoText(ENOTDIR));
}

void FileSystemFolder::DoneEntering() { Close(); }

}  // namespace tallyscope::shell
