// Folders of the file system.
//
// Items come from getdents64 and one statx per entry, relative to the open
// directory: nothing is ever opened but the directory being listed, so FIFOs,
// sockets and devices are plain files of their own size. A regular file whose
// name has an archive extension (HasArchiveExtension, any case) is an archive,
// damaged or not, unless the scan enters no archives (archive_folder.h says
// how its content is read). A symbolic
// link carries kItemLink; a link to a directory is a directory item (which
// the scanner never enters), any other link a file of the link's own size.
//
// A folder opens its children relative to its own open directory, so that
// depth costs no path walks; it keeps that directory open only while it has
// children left to enter, and only up to a limit for the whole scan (beyond
// it children are opened by their paths). Either way no symbolic link is
// followed on the way, so a folder replaced by a link during the scan is
// reported as a folder that cannot be opened, never read.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/archives_ahead.h"
#include "shell/folder.h"

namespace tallyscope::shell {

class ArchiveBudget;

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
};

// open(path, flags), also for paths longer than PATH_MAX (one component at a
// time, following links on the way as open() would).
int OpenPath(const std::string& path, int flags);
// Opens a directory by a path that holds no symbolic link (one that was
// resolved already), failing with ELOOP where a link stands on the way:
// openat2 with RESOLVE_NO_SYMLINKS, or one component at a time with
// O_NOFOLLOW where the kernel lacks it.
int OpenPathWithoutLinks(const std::string& path);

// Lists the open directory `fd` (which stays open), leaving out the files in
// `leftOut`: 0, or the errno of reading it.
int ListDirectoryAt(int fd, const std::vector<FileIdentity>& leftOut, Listing& listing);
// ListDirectoryAt in its two halves, for a reader that shares the stat pass
// of a large folder out among threads: ReadNamesAt reads the names, StatRange
// takes what statx says about the items at positions [begin, end) of
// `order` (any threads, disjoint ranges), FinishStats drops the items to be
// left out.
struct PendingStats {
  std::vector<unsigned char> types;  // d_type, by item
  std::vector<uint32_t> order;       // the order to stat the items in (empty: as listed)
  std::vector<char> dropped;         // by item
  std::vector<uint64_t> inodes;      // by item, for inode order
};
// `arrived` (may be empty) is told how many names each buffer added.
// `stop` (may be nullptr) ends the reading early with ECANCELED.
int ReadNamesAt(int fd, Listing& listing, PendingStats& pending, bool inodeOrder,
                const std::atomic<bool>* stop, const std::function<void(size_t)>& arrived);
void StatRange(int fd, Listing& listing, PendingStats& pending,
               const std::vector<FileIdentity>& leftOut, size_t begin, size_t end,
               const std::atomic<bool>* stop);
void FinishStats(Listing& listing, const PendingStats& pending);

// Opens the directory and lists it: 0, or the errno of opening or reading it.
int ListDirectory(const std::string& path, const std::vector<FileIdentity>& leftOut,
                  Listing& listing);

// Listings read by someone else (directory_prefetcher.h). Must give what
// ListDirectory gives, sorted.
class DirectorySource {
 public:
  virtual ~DirectorySource() = default;
  // The listing of the folder at `path` and the directory it was read from
  // (`read`), waiting for it if it is being read. False when the folder is
  // none of the source's: the caller lists it. `error` ECANCELED: the scan
  // was stopped while waiting, nothing was listed. The caller keeps the
  // listing only if `read` is the directory it holds open. `fd`: the open
  // directory listed, for a caller that holds none yet to take over
  // (owned by the caller), or -1. `fdAsIs`: take `fd` over as it is (it was
  // opened the way the caller would open it); false: only if the folder's
  // name still names that very directory.
  virtual bool Take(const std::string& path, Listing& listing, int& error, FileIdentity& read,
                    int& fd, bool& fdAsIs) = 0;
  // The archive file at `path`, opened ahead of the scan in a folder whose
  // listing was taken from here (archives_ahead.h): `fd` the caller's, with
  // what fstat said of it.
  virtual ArchivesAhead::Taken TakeArchive(const std::string& /*path*/, int& fd,
                                           struct stat& /*info*/) {
    fd = -1;
    return ArchivesAhead::Taken::NotAhead;
  }
};

// What the file-system folders of one scan share.
struct FileSystemScan {
  DirectorySource* source = nullptr;  // may be nullptr
  std::vector<FileIdentity> leftOut;  // never listed: the catalog's own temporaries
  ArchiveBudget* budget = nullptr;    // for archives entered from here; not owned
  bool enterArchives = true;          // false: archives are listed as plain files
  // While a large archive is read (archive_folder.h); may be empty.
  std::function<void(const std::string& path, uint64_t done, uint64_t total)> archiveProgress;
  const std::atomic<bool>* abort = nullptr;  // stops the reading of an archive
  int maxHeldDirectories = 256;       // open directories kept for entering children
  int heldDirectories = 0;
};

class FileSystemFolder : public Folder {
 public:
  // A folder whose directory is already open (owned from here on).
  FileSystemFolder(FileSystemScan& scan, int ownFd);
  // A child, opened relative to `parentFd` (borrowed; -1: by its path) when
  // it is listed.
  FileSystemFolder(FileSystemScan& scan, int parentFd, std::string_view name);
  ~FileSystemFolder() override;
  FileSystemFolder(const FileSystemFolder&) = delete;
  FileSystemFolder& operator=(const FileSystemFolder&) = delete;

  FolderStatus List(const std::string& path, Listing& listing) override;
  FolderStatus Enter(const Listing& listing, size_t index, const std::string& childPath,
                     std::unique_ptr<Folder>& child) override;
  void DoneEntering() override;

 private:
  void Close();
  // The folder's name in its parent's open directory is `directory` still.
  bool StillNamesDirectory(const FileIdentity& directory) const;
  // Archives are plain files when the scan enters none (same order: both
  // sort among the files).
  void ListArchivesAsFiles(Listing& listing) const;

  FileSystemScan& scan_;
  int fd_ = -1;
  bool held_ = false;  // fd_ counts in scan_.heldDirectories
  int parentFd_ = -1;
  std::string name_;
  bool listedAhead_ = false;  // the listing is the source's, of fd_
};

// The system's text for an errno.
std::string ErrnoText(int errnum);

}  // namespace tallyscope::shell
