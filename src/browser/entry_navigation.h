// Going from a row of the entry list to a folder-tree node, and handing a node
// to a new instance of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/folder_listing.h"
#include "catalog/catalog_tree.h"

namespace tallyscope {

// Rows that can be entered or opened: sub-folders and ZIP archives.
inline bool IsEnterable(EntryKind kind) { return kind != EntryKind::File; }

// The first child of parent whose trimmed name equals the trimmed caption
// byte for byte, or kNoNode.
NodeIndex ChildWithName(const CatalogTree& tree, NodeIndex parent, std::string_view caption);

// The node's 0-based position in pre-order, root 0: what the command line
// carries. Trees loaded from a tree file hold their nodes in pre-order.
inline int64_t AbsoluteIndex(const CatalogTree&, NodeIndex node) { return node; }

// The argument list of a new instance showing the node: the executable, the
// tree file most recently asked to be opened, the absolute index in decimal.
// Meant for a direct start (no shell), so no path needs quoting.
std::vector<std::string> NewInstanceArguments(std::string_view executable,
                                              std::string_view requestedTreeFile,
                                              int64_t absoluteIndex);

}  // namespace tallyscope
