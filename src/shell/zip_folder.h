// Folders inside ZIP archives (libzip).
//
// An archive's members are arranged into folders by their paths
// (member_tree.h). Sizes are the uncompressed sizes. A member whose path leaves no name
// ("", "/") or whose name is too long to list is left out, and the archive's
// top folder says which (Notices).
//
// An archive is kept open by the folders that need it, and an archive inside
// an archive is read into memory whole, which is allowed up to
// kNestedArchiveCap bytes for one archive and within an ArchiveBudget for the
// whole scan (nesting depth and bytes read); one beyond them (and one that is
// encrypted or damaged) is still listed as an item of its parent but is not
// entered.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/folder.h"
#include "shell/member_folder.h"
#include "shell/member_tree.h"

namespace tallyscope::shell {

inline constexpr uint64_t kNestedArchiveCap = 64ull << 20;

// Bounds the work on archives inside archives for a whole scan. Not
// thread-safe: one scan uses one budget.
class ArchiveBudget {
 public:
  static constexpr int kDefaultMaxDepth = 32;
  static constexpr uint64_t kDefaultMaxBytes = 1ull << 30;

  explicit ArchiveBudget(int maxDepth = kDefaultMaxDepth, uint64_t maxBytes = kDefaultMaxBytes)
      : maxDepth_(maxDepth), maxBytes_(maxBytes) {}

  // An empty text when an archive at nesting `depth` (an archive on disk is
  // at depth 1) of `bytes` uncompressed bytes may be read, and the bytes are
  // then counted; else why it is not entered, the archive called `what`.
  std::string Take(int depth, uint64_t bytes, std::string_view what = "ZIP archive");
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  int maxDepth_;
  uint64_t maxBytes_;
  uint64_t bytesRead_ = 0;
};

class ZipArchive {
 public:
  using Node = MemberNode;  // `member` is the libzip index

  // An archive on disk, from its open file (owned from here on, closed on
  // failure too). `budget` may be nullptr (no bound but the cap per archive).
  // `known`: what fstat said of the file when it was opened (nullptr: asked
  // here).
  static std::shared_ptr<ZipArchive> OpenFd(int fd, ArchiveBudget* budget, FolderStatus& status,
                                            const struct stat* known = nullptr);
  // An archive held in memory (the bytes are adopted).
  static std::shared_ptr<ZipArchive> OpenBytes(std::string bytes, int depth, ArchiveBudget* budget,
                                               FolderStatus& status);
  // A member of this archive, read into memory.
  std::shared_ptr<ZipArchive> OpenMember(uint32_t node, FolderStatus& status) const;
  // The bytes of a member that is an archive itself, within the budget; false
  // with the reason when it is not entered.
  bool ReadMember(uint32_t node, std::string& bytes, FolderStatus& status) const;
  // For the folders (member_folder.h).
  bool ReadNested(uint32_t node, std::string& bytes, FolderStatus& status) const {
    return ReadMember(node, bytes, status);
  }
  ArchiveContext NestedContext() const { return ArchiveContext{budget_, nullptr, nullptr}; }
  std::vector<std::string> TopNotices() const;

  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const Node& node(uint32_t index) const { return tree_.node(index); }
  const MemberTree& Tree() const { return tree_; }
  static constexpr uint32_t kRoot = MemberTree::kRoot;
  // The child folder of that name; -1 when there is none.
  int64_t FindFolder(uint32_t parent, std::string_view name) const {
    return tree_.FindFolder(parent, name);
  }
  bool AnyEncrypted() const { return anyEncrypted_; }
  // One text per member that could not be listed.
  const std::vector<std::string>& Unlisted() const { return unlisted_; }
  int Depth() const { return depth_; }

 private:
  ZipArchive() = default;
  void Index();

  zip_t* archive_ = nullptr;
  std::string buffer_;  // the bytes of an archive read from inside another
  int depth_ = 1;
  ArchiveBudget* budget_ = nullptr;
  MemberTree tree_;
  std::vector<std::string> unlisted_;
  bool anyEncrypted_ = false;
};

using ZipFolder = MemberFolder<const ZipArchive>;

}  // namespace tallyscope::shell
