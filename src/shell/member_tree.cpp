/*
 * Builds a tree of members from their paths in nodes_, a vector indexed by node number with the
 * root at 0, and folders_, a parallel vector holding a child-folder map for each folder node and
 * nullptr for each file. FolderChild reuses a folder of the same name, so folders implied by many
 * paths, or also given as members, become one node, while each file member gets a node of its own.
 * List turns one node's children into a Listing and records the archive members by name so that
 * they can be entered later.
 */
#include "shell/member_tree.h"

namespace tallyscope::shell {
namespace {

// Components of a member path; `endsWithSeparator` tells a folder member.
std::vector<std::string_view> SplitMemberPath(std::string_view path, bool& endsWithSeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The loop runs up to size so the last part is taken too: "./a\b/" splits into "a" and "b", with
  // endsWithSeparator true.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      const std::string_view part = path.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  endsWithSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  return parts;
}

std::string UnlistedText(std::string_view name, const char* reason) {
  return "member \"" + ShownMemberName(name) + "\" not listed (" + reason + ")";
}

}  // namespace

std::string ShownMemberName(std::string_view name) {
  // The first 80 bytes are shown, followed by "..." when more were cut.
  constexpr size_t kShown = 80;
  std::string shown = CatalogPathText(name.substr(0, kShown));
  if (name.size() > kShown) shown += "...";
  return shown;
}

MemberTree::MemberTree() {
  nodes_.emplace_back();
  nodes_[kRoot].isDirectory = true;
  // The root gets its own folder map, so folders_ stays the same length as nodes_.
  folders_.push_back(std::make_unique<std::unordered_map<std::string, uint32_t>>());
}

uint32_t MemberTree::FolderChild(uint32_t parent, const std::string& name) {
  // The maps live behind unique_ptr, so this reference stays valid while folders_ grows below.
  auto& siblings = *folders_[parent];
  if (const auto found = siblings.find(name); found != siblings.end()) return found->second;
  const auto index = uint32_t(nodes_.size());
  MemberNode folder;
  folder.name = name;
  folder.isDirectory = true;
  nodes_.push_back(std::move(folder));
  folders_.push_back(std::make_unique<std::unordered_map<std::string, uint32_t>>());
  nodes_[parent].children.push_back(index);
  siblings.emplace(name, index);
  return index;
}

int64_t MemberTree::Add(std::string_view path, bool isFolder, MemberNode file,
                        std::string& unlisted) {
  bool endsWithSeparator = false;
  const std::vector<std::string_view> parts = SplitMemberPath(path, endsWithSeparator);
  // A trailing separator makes any member a folder.
  isFolder = isFolder || endsWithSeparator;
  if (parts.empty()) {
    unlisted = UnlistedText(path, "no name");
    return -1;
  }
  // Lengths are checked before any folder is made, so a rejected path leaves nothing behind in the
  // tree.
  for (const std::string_view part : parts) {
    if (part.size() > Listing::kMaxNameBytes) {
      unlisted = UnlistedText(path, "name too long");
      return -1;
    }
  }
  uint32_t parent = kRoot;
  for (size_t k = 0; k + 1 < parts.size(); ++k) parent = FolderChild(parent, std::string(parts[k]));
  if (isFolder) {
    const uint32_t folder = FolderChild(parent, std::string(parts.back()));
    // Only a given time replaces the folder's; a folder member without one keeps the earlier time.
    if (file.modifiedNs != kNoTime) nodes_[folder].modifiedNs = file.modifiedNs;
    return folder;
  }
  // A file is never merged: the same path added twice gives two nodes of that name.
  file.name = std::string(parts.back());
  file.isDirectory = false;
  const auto index = uint32_t(nodes_.size());
  nodes_.push_back(std::move(file));
  // A null map marks the node as a file and keeps folders_ parallel to nodes_.
  folders_.emplace_back();
  nodes_[parent].children.push_back(index);
  return index;
}

int64_t MemberTree::FindFolder(uint32_t parent, std::string_view name) const {
  // File nodes have no map, so they have no child folders.
  if (!folders_[parent]) return -1;
  const auto found = folders_[parent]->find(std::string(name));
  return found == folders_[parent]->end() ? -1 : int64_t(found->second);
}

void MemberTree::List(uint32_t folder, Listing& listing,
                      std::unordered_map<std::string, uint32_t>& archives) const {
  listing.Clear();
  archives.clear();
  for (const uint32_t child : nodes_[folder].children) {
    const MemberNode& node = nodes_[child];
    const uint8_t flags = node.encrypted ? kItemEncrypted : 0;
    if (node.isDirectory) {
      // Folders are listed with size 0 and device 0; Add's result is not checked because names
      // were already held to kMaxNameBytes.
      listing.Add(node.name, ItemKind::Directory, 0, 0, flags, node.modifiedNs);
    } else if (node.isArchive) {
      listing.Add(node.name, ItemKind::Archive, node.size, 0, flags, node.modifiedNs);
      // emplace leaves an existing entry in place, so the first archive of a name is the one
      // entered.
      archives.emplace(node.name, child);
    } else {
      listing.Add(node.name, ItemKind::File, node.size, 0, flags, node.modifiedNs);
    }
  }
}

}  // namespace tallyscope::shell
