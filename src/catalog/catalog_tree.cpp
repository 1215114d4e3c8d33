/*
 * Stores a folder outline as nodes appended to one array, each with parent, depth, row, child
 * count and an offset and size into one shared text buffer. Top-level nodes are listed directly,
 * and other nodes' children are reached through a flat per-parent index that any addition
 * invalidates and the next Child lookup rebuilds.
 */
#include "catalog/catalog_tree.h"

#include <limits>
#include <stdexcept>

namespace tallyscope {

std::string_view CatalogTree::Text(NodeIndex node) const {
  const Node& n = nodes_[node];
  return std::string_view(storage_).substr(n.textOffset, n.textSize);
}

int CatalogTree::ChildCount(NodeIndex parent) const {
  return parent == kNoNode ? static_cast<int>(topLevel_.size()) : nodes_[parent].childCount;
}

NodeIndex CatalogTree::Child(NodeIndex parent, int row) const {
  // An out-of-range row gives kNoNode, which is how NextSibling ends after a parent's last child.
  if (row < 0 || row >= ChildCount(parent)) return kNoNode;
  if (parent == kNoNode) return topLevel_[row];
  if (!childrenIndexed_) IndexChildren();
  // Node p's children sit in children_ from childrenBegin_[p] for childCount entries, in row
  // order.
  return children_[childrenBegin_[parent] + row];
}

void CatalogTree::Clear() {
  storage_.clear();
  storage_.shrink_to_fit();
  nodes_.clear();
  nodes_.shrink_to_fit();
  topLevel_.clear();
  topLevel_.shrink_to_fit();
  children_.clear();
  children_.shrink_to_fit();
  childrenBegin_.clear();
  childrenBegin_.shrink_to_fit();
  // Nothing is left to index once the nodes are gone.
  childrenIndexed_ = true;
}

void CatalogTree::Reserve(size_t nodeCount) { nodes_.reserve(nodeCount); }

void CatalogTree::SetStorage(std::string bytes) {
  if (bytes.size() > kMaxTreeStorageBytes) throw std::length_error("tree text above 4 GiB");
  storage_ = std::move(bytes);
}

NodeIndex CatalogTree::AddNode(NodeIndex parent, size_t textOffset, size_t textSize) {
  // Compared by subtraction so that offset plus size cannot overflow.
  if (textOffset > storage_.size() || textSize > storage_.size() - textOffset) {
    throw std::out_of_range("node text outside the tree's storage");
  }
  if (parent != kNoNode && (parent < 0 || parent >= Size())) {
    throw std::out_of_range("no such parent node");
  }
  if (nodes_.size() >= size_t(std::numeric_limits<NodeIndex>::max())) {
    throw std::length_error("too many tree nodes");
  }
  const auto index = static_cast<NodeIndex>(nodes_.size());
  Node node{};
  // Every node text lies inside the storage, which never exceeds kMaxTreeStorageBytes, so both
  // values fit in 32 bits.
  node.textOffset = static_cast<uint32_t>(textOffset);
  node.textSize = static_cast<uint32_t>(textSize);
  node.parent = parent;
  if (parent == kNoNode) {
    node.depth = 0;
    node.row = static_cast<int32_t>(topLevel_.size());
    topLevel_.push_back(index);
  } else {
    Node& p = nodes_[parent];
    node.depth = p.depth + 1;
    // The parent's current child count is the new row: a third child gets row 2, and the count
    // becomes 3.
    node.row = p.childCount++;
  }
  nodes_.push_back(node);
  childrenIndexed_ = false;
  return index;
}

NodeIndex CatalogTree::AddNodeText(NodeIndex parent, std::string_view text) {
  if (text.size() > kMaxTreeStorageBytes - storage_.size()) {
    throw std::length_error("tree text above 4 GiB");
  }
  const size_t offset = storage_.size();
  storage_ += text;
  return AddNode(parent, offset, text.size());
}

void CatalogTree::IndexChildren() const {
  // A node's children were added after it and in row order, so one pass in
  // index order fills each group from its start.
  children_.assign(nodes_.size(), kNoNode);
  childrenBegin_.resize(nodes_.size());
  int32_t next = 0;
  // Prefix sums of child counts: counts 2, 0, 1 give group starts 0, 2, 2.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    childrenBegin_[i] = next;
    next += nodes_[i].childCount;
  }
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& node = nodes_[i];
    // Top-level nodes have no group here and are found through topLevel_.
    if (node.parent != kNoNode) {
      children_[childrenBegin_[node.parent] + node.row] = static_cast<NodeIndex>(i);
    }
  }
  childrenIndexed_ = true;
}

}  // namespace tallyscope
