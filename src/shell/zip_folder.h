// Folders inside ZIP archives (libzip).
//
// An archive's members are arranged into folders by their paths. Both '/'
// and '\' separate components (archives made on Windows use '\'); empty
// components (a leading '/', "a//b") are dropped; ".." is a name like any
// other. Member paths are names to list, never paths to follow: nothing is
// ever extracted. Folders that only appear inside members' paths are listed
// too. Sizes are the uncompressed sizes.
//
// An archive inside an archive is a folder as well. It is read into memory
// whole, which is allowed up to kNestedArchiveCap bytes of its uncompressed
// size; a bigger one (and one that is encrypted or damaged) is still listed as
// an item of its parent but cannot be entered.
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/shell_folder.h"

namespace tallyscope::shell {

inline constexpr uint64_t kNestedArchiveCap = 64ull << 20;

class ZipArchive {
 public:
  struct Node {
    std::string name;  // UTF-8
    bool isDirectory = false;
    bool encrypted = false;
    int64_t size = 0;
    int64_t member = -1;          // libzip index; -1 for folders only implied by paths
    std::vector<uint32_t> children;  // in member order
  };

  // An archive on disk.
  static std::shared_ptr<ZipArchive> OpenFile(const std::string& path, ShellStatus& status);
  // A member of this archive read into memory.
  std::shared_ptr<ZipArchive> OpenMember(uint32_t node, ShellStatus& status) const;

  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const Node& node(uint32_t index) const { return nodes_[index]; }
  static constexpr uint32_t kRoot = 0;
  // The child folder of that name; -1 when there is none.
  int64_t FindFolder(uint32_t parent, std::string_view name) const;
  // The child file (a member that is no folder) of that name; -1 when none.
  int64_t FindFile(uint32_t parent, std::string_view name) const;
  bool AnyEncrypted() const { return anyEncrypted_; }

 private:
  ZipArchive() = default;
  static std::shared_ptr<ZipArchive> Adopt(zip_t* archive, std::string buffer);
  void Index();
  uint32_t FolderChild(uint32_t parent, const std::string& name);

  zip_t* archive_ = nullptr;
  std::string buffer_;  // the bytes of an archive read from inside another
  std::vector<Node> nodes_;
  std::vector<std::unordered_map<std::string, uint32_t>> folders_;  // per node: child folders
  bool anyEncrypted_ = false;
};

class ZipFolder : public ShellFolder {
 public:
  // `path` is the folder's parsing name: the archive's path, then '/' and
  // the member path of the folder inside it.
  ZipFolder(std::shared_ptr<const ZipArchive> archive, uint32_t node, std::string path)
      : archive_(std::move(archive)), node_(node), path_(std::move(path)) {}

  ShellStatus EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) override;
  // For parsing: the folder's path and the member's name; else the member's
  // name (as a C string when it fits, else as owned text).
  bool GetDisplayNameOf(const IdByte* item, uint32_t flags, StrRet& name) const override;
  std::string Notice() const override;

 private:
  std::shared_ptr<const ZipArchive> archive_;
  uint32_t node_;
  std::string path_;
};

}  // namespace tallyscope::shell
