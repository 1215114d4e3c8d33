// The folders of an archive, made from its members' paths; shared by the
// ZIP reader and the readers over libarchive.
//
// Both '/' and '\' separate components (archives made on Windows use '\');
// empty components (a leading '/', "a//b") and "." (tars made of "." begin
// every path with "./") are dropped; ".." is a name like any other. Member
// paths are names to list, never paths to follow: nothing is ever extracted.
// Folders that only appear inside members' paths are listed too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/folder.h"

namespace tallyscope::shell {

struct MemberNode {
  std::string name;  // UTF-8
  bool isDirectory = false;
  bool encrypted = false;
  bool isArchive = false;  // a file member entered as a folder
  int64_t size = 0;
  int64_t modifiedNs = kNoTime;  // the member's time as the archive gives it
  // The reader's own handle: a libzip index, or the index of an archive
  // member's bytes kept in memory; -1 for none (folders only implied).
  int64_t member = -1;
  std::vector<uint32_t> children;  // in member order
};

class MemberTree {
 public:
  static constexpr uint32_t kRoot = 0;

  MemberTree();

  const MemberNode& node(uint32_t index) const { return nodes_[index]; }
  MemberNode& node(uint32_t index) { return nodes_[index]; }

  // Places a member by its path (UTF-8): the folders on its way are made,
  // and a folder member becomes (or stays) that folder; a file member is
  // added as `file` with the path's last component as its name (a folder
  // member takes only `file`'s time). The node's
  // index, or -1 with the text that says why it is not listed ("member "x"
  // not listed (no name)", "... (name too long)").
  int64_t Add(std::string_view path, bool isFolder, MemberNode file, std::string& unlisted);

  // The child folder of that name; -1 when there is none.
  int64_t FindFolder(uint32_t parent, std::string_view name) const;

  // Lists a folder's children: folders, archives (isArchive) and files; the
  // archives by name (the first of each name) into `archives`.
  void List(uint32_t folder, Listing& listing,
            std::unordered_map<std::string, uint32_t>& archives) const;

 private:
  uint32_t FolderChild(uint32_t parent, const std::string& name);

  std::vector<MemberNode> nodes_;
  // Per node, its child folders by name; only folders have one.
  std::vector<std::unique_ptr<std::unordered_map<std::string, uint32_t>>> folders_;
};

// A member's name for a message: catalog text, long names cut.
std::string ShownMemberName(std::string_view name);

}  // namespace tallyscope::shell
