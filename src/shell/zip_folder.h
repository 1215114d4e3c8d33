// Folders inside ZIP archives (libzip).
//
// An archive's members are arranged into folders by their paths. Both '/'
// and '\' separate components (archives made on Windows use '\'); empty
// components (a leading '/', "a//b") are dropped; ".." is a name like any
// other. Member paths are names to list, never paths to follow: nothing is
// ever extracted. Folders that only appear inside members' paths are listed
// too. Sizes are the uncompressed sizes. A member whose path leaves no name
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

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/folder.h"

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
  // then counted; else why it is not entered.
  std::string Take(int depth, uint64_t bytes);
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  int maxDepth_;
  uint64_t maxBytes_;
  uint64_t bytesRead_ = 0;
};

class ZipArchive {
 public:
  struct Node {
    std::string name;  // UTF-8
    bool isDirectory = false;
    bool encrypted = false;
    int64_t size = 0;
    int64_t modifiedNs = kNoTime;  // the member's time (two-second steps in plain ZIP)
    int64_t member = -1;             // libzip index; -1 for folders only implied by paths
    std::vector<uint32_t> children;  // in member order
  };

  // An archive on disk, from its open file (owned from here on, closed on
  // failure too). `budget` may be nullptr (no bound but the cap per archive).
  static std::shared_ptr<ZipArchive> OpenFd(int fd, ArchiveBudget* budget, FolderStatus& status);
  // An archive held in memory (the bytes are adopted).
  static std::shared_ptr<ZipArchive> OpenBytes(std::string bytes, int depth, ArchiveBudget* budget,
                                               FolderStatus& status);
  // A member of this archive, read into memory.
  std::shared_ptr<ZipArchive> OpenMember(uint32_t node, FolderStatus& status) const;

  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const Node& node(uint32_t index) const { return nodes_[index]; }
  static constexpr uint32_t kRoot = 0;
  // The child folder of that name; -1 when there is none.
  int64_t FindFolder(uint32_t parent, std::string_view name) const;
  bool AnyEncrypted() const { return anyEncrypted_; }
  // One text per member that could not be listed.
  const std::vector<std::string>& Unlisted() const { return unlisted_; }
  int Depth() const { return depth_; }

 private:
  ZipArchive() = default;
  void Index();
  uint32_t FolderChild(uint32_t parent, const std::string& name);

  zip_t* archive_ = nullptr;
  std::string buffer_;  // the bytes of an archive read from inside another
  int depth_ = 1;
  ArchiveBudget* budget_ = nullptr;
  std::vector<Node> nodes_;
  std::vector<std::unordered_map<std::string, uint32_t>> folders_;  // per node: child folders
  std::vector<std::string> unlisted_;
  bool anyEncrypted_ = false;
};

class ZipFolder : public Folder {
 public:
  ZipFolder(std::shared_ptr<const ZipArchive> archive, uint32_t node)
      : archive_(std::move(archive)), node_(node) {}

  FolderStatus List(const std::string& path, Listing& listing) override;
  FolderStatus Enter(const Listing& listing, size_t index, const std::string& childPath,
                     std::unique_ptr<Folder>& child) override;
  std::vector<std::string> Notices() const override;

 private:
  std::shared_ptr<const ZipArchive> archive_;
  uint32_t node_;
  // The archives among the last listing's items (the first of each name).
  std::unordered_map<std::string, uint32_t> archives_;
};

}  // namespace tallyscope::shell
