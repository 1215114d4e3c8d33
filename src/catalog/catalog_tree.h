// The folder outline of a catalog, compact enough for a million folders.
//
// Nodes live in one array in pre-order, so a node's absolute index is its
// position in that array. Texts are views into one byte buffer (for a loaded
// tree, the tree file itself). Children of a node are reachable by row in
// constant time, which is what a Qt model over this tree needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

using NodeIndex = int32_t;
inline constexpr NodeIndex kNoNode = -1;

class CatalogTree {
 public:
  bool Empty() const { return nodes_.empty(); }
  NodeIndex Size() const { return static_cast<NodeIndex>(nodes_.size()); }

  // The node's text: the tree line without its indentation (name, eight
  // blanks, size text), nothing removed at its end.
  std::string_view Text(NodeIndex node) const;
  NodeIndex Parent(NodeIndex node) const { return nodes_[node].parent; }
  int Depth(NodeIndex node) const { return nodes_[node].depth; }
  NodeIndex FirstChild(NodeIndex node) const { return nodes_[node].firstChild; }
  NodeIndex NextSibling(NodeIndex node) const { return nodes_[node].nextSibling; }

  // Children by row. kNoNode as parent stands for the top level.
  int ChildCount(NodeIndex parent) const;
  NodeIndex Child(NodeIndex parent, int row) const;
  // The node's row among its parent's children (or among the top level).
  int Row(NodeIndex node) const { return nodes_[node].row; }

  void Clear();
  // Adopts the bytes that later AddNode texts point into.
  void SetStorage(std::string bytes);
  const std::string& Storage() const { return storage_; }
  // Appends a node as the last child of parent (kNoNode: top level). The text
  // must lie inside Storage() (offset and size), so that no node owns a copy.
  NodeIndex AddNode(NodeIndex parent, size_t textOffset, size_t textSize);
  // Appends text to the storage and adds a node for it.
  NodeIndex AddNodeText(NodeIndex parent, std::string_view text);

 private:
  struct Node {
    uint64_t textOffset;
    uint32_t textSize;
    NodeIndex parent;
    NodeIndex firstChild;
    NodeIndex nextSibling;
    NodeIndex lastChild;
    int32_t depth;
    int32_t row;
    int32_t childCount;
  };

  void IndexChildren() const;

  std::string storage_;
  std::vector<Node> nodes_;
  std::vector<NodeIndex> topLevel_;
  // Children of every node, grouped by parent; rebuilt lazily after additions.
  mutable std::vector<NodeIndex> children_;
  mutable std::vector<int32_t> childrenBegin_;
  mutable bool childrenIndexed_ = true;
};

}  // namespace tallyscope
