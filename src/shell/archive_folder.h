// Folders inside archives other than ZIP (libarchive): tar, plain or
// compressed with gzip, bzip2, xz, zstd or lz4; 7z; RAR (names and sizes);
// ISO 9660 images with Joliet and Rock Ridge; cpio; cab; xar; and a file
// compressed on its own (.gz, .xz, .bz2, .zst), whose one member is named
// after the archive without that suffix.
//
// Which files are candidates is a matter of their names (catalog_names.h:
// opening every file of a disk to look inside would cost a read per file);
// what a candidate is comes from its content. A candidate whose first bytes
// are a ZIP signature, or whose name ends in ".zip", goes to the ZIP reader
// (libzip): it finds the members through the central directory without
// reading the data, and reads an archive whose local headers are damaged as
// long as its directory is sound. Everything else goes to libarchive, which
// recognises the format (and any compression around it) from the bytes.
//
// Most of these formats are streams without an index (a .tar.gz must be
// decompressed to find its next member), so an archive is read front to back
// once, when it is entered: every member's name and size is kept, and members
// that are archives themselves (by name, as on disk) are read into memory on
// the way, within the scan's ArchiveBudget and kNestedArchiveCap, to be
// entered from there. A member beyond them is listed but not entered, and
// entering it says why. Member paths are arranged into folders as in a ZIP
// archive (member_tree.h).
//
// Damage, truncation and encryption end nothing but the reading: what was read
// before is listed and the archive's top folder tells what happened
// (Notices). Encrypted members are listed by name and size, never read. A
// reader that keeps asking to retry without moving on is given up.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/folder.h"
#include "shell/member_folder.h"
#include "shell/member_tree.h"
#include "shell/zip_folder.h"

namespace tallyscope::shell {

class StreamArchive {
 public:
  using Node = MemberNode;  // `member` indexes the nested archives' bytes kept
  static constexpr uint32_t kRoot = MemberTree::kRoot;

  // Reads the archive from its open file (owned from here on). `name` is the
  // archive's own name (for a compressed single file's member), `path` what
  // progress shows. Null with a failure when nothing could be recognised.
  // `known`: what fstat said of the file when it was opened (nullptr: asked
  // here).
  static std::shared_ptr<StreamArchive> ReadFd(int fd, const std::string& name,
                                               const std::string& path, int depth,
                                               const ArchiveContext& context, FolderStatus& status,
                                               const struct stat* known = nullptr);
  // The same from bytes in memory (an archive inside an archive).
  static std::shared_ptr<StreamArchive> ReadBytes(std::string bytes, const std::string& name,
                                                  int depth, const ArchiveContext& context,
                                                  FolderStatus& status);

  const Node& node(uint32_t index) const { return tree_.node(index); }
  const MemberTree& Tree() const { return tree_; }
  // For the folders (member_folder.h). The bytes of a nested archive member
  // are handed over once; on failure why it is not entered.
  bool ReadNested(uint32_t node, std::string& bytes, FolderStatus& status);
  const std::vector<std::string>& TopNotices() const { return notices_; }
  int Depth() const { return depth_; }
  const ArchiveContext& NestedContext() const { return context_; }

 private:
  StreamArchive() = default;
  struct Reader;

  int depth_ = 1;
  ArchiveContext context_;
  MemberTree tree_;
  std::vector<std::string> nested_;          // bytes of nested archive members
  std::unordered_map<uint32_t, std::string> refused_;  // node: why it is not entered
  std::vector<std::string> notices_;
};

using StreamFolder = MemberFolder<StreamArchive>;

// Opens an archive file for entering: by content, the ZIP reader or
// libarchive. `fd` is owned from here on; `name` is the file's own name,
// `path` its full path; `known` what fstat said of it when it was opened
// (nullptr: asked here; on a network mount that is one more round trip).
FolderStatus OpenArchiveFd(int fd, const std::string& name, const std::string& path,
                           const ArchiveContext& context, std::unique_ptr<Folder>& child,
                           const struct stat* known = nullptr);
// OpenArchiveBytes (member_folder.h) is defined here too.

}  // namespace tallyscope::shell
