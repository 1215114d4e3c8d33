// The folder outline of a catalog, compact enough for a million folders.
//
// Nodes live in one array in the order they were added; a loaded tree adds
// them in pre-order, so a node's absolute index is its position in that
// array. Texts are offsets into one byte buffer (for a loaded tree, the tree
// file itself), so a node costs 24 bytes plus 8 for the child index and owns
// no string. Children of a node are reachable by row in constant time, which
// is what a Qt model over this tree needs.
//
// Limit: the byte buffer holds at most kMaxTreeStorageBytes (4 GiB), about a
// hundred million folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

using NodeIndex = int32_t;
inline constexpr NodeIndex kNoNode = -1;
inline constexpr size_t kMaxTreeStorageBytes = UINT32_MAX;

class CatalogTree {
 public:
  bool Empty() const { return nodes_.empty(); }
  NodeIndex Size() const { return static_cast<NodeIndex>(nodes_.size()); }

  // The node's text: the tree line without its indentation (name, eight
  // blanks, size text), nothing removed at its end.
  std::string_view Text(NodeIndex node) const;
  NodeIndex Parent(NodeIndex node) const { return nodes_[node].parent; }
  int Depth(NodeIndex node) const { return nodes_[node].depth; }
  // kNoNode when there is none.
  NodeIndex FirstChild(NodeIndex node) const { return Child(node, 0); }
  NodeIndex NextSibling(NodeIndex node) const {
    return Child(nodes_[node].parent, nodes_[node].row + 1);
  }

  // Children by row. kNoNode as parent stands for the top level. Child gives
  // kNoNode for a row out of range.
  int ChildCount(NodeIndex parent) const;
  NodeIndex Child(NodeIndex parent, int row) const;
  // The node's row among its parent's children (or among the top level).
  int Row(NodeIndex node) const { return nodes_[node].row; }

  void Clear();
  // Room for this many nodes, so that a loader allocates once.
  void Reserve(size_t nodeCount);
  // Adopts the bytes that later AddNode texts point into. Throws
  // std::length_error above kMaxTreeStorageBytes.
  void SetStorage(std::string bytes);
  const std::string& Storage() const { return storage_; }
  // Appends a node as the last child of parent (kNoNode: top level). The text
  // must lie inside Storage() (offset and size), so that no node owns a copy;
  // std::out_of_range otherwise, or when parent is no node.
  NodeIndex AddNode(NodeIndex parent, size_t textOffset, size_t textSize);
  // Appends text to the storage and adds a node for it.
  NodeIndex AddNodeText(NodeIndex parent, std::string_view text);

 private:
  struct Node {
    uint32_t textOffset;
    uint32_t textSize;
    NodeIndex parent;
    int32_t depth;
    int32_t row;
    int32_t childCount;
  };

  void IndexChildren() const;

  std::string storage_;
  std::vector<Node> nodes_;
  std::vector<NodeIndex> topLevel_;
  // Children of every node, grouped by parent in index order, each group in
  // row order; rebuilt on the first lookup after additions.
  mutable std::vector<NodeIndex> children_;
  mutable std::vector<int32_t> childrenBegin_;
  mutable bool childrenIndexed_ = true;
};

}  // namespace tallyscope
