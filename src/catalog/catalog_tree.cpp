#include "catalog/catalog_tree.h"

namespace tallyscope {

std::string_view CatalogTree::Text(NodeIndex node) const {
  const Node& n = nodes_[node];
  return std::string_view(storage_).substr(n.textOffset, n.textSize);
}

int CatalogTree::ChildCount(NodeIndex parent) const {
  return parent == kNoNode ? static_cast<int>(topLevel_.size()) : nodes_[parent].childCount;
}

NodeIndex CatalogTree::Child(NodeIndex parent, int row) const {
  if (row < 0 || row >= ChildCount(parent)) return kNoNode;
  if (parent == kNoNode) return topLevel_[row];
  if (!childrenIndexed_) IndexChildren();
  return children_[childrenBegin_[parent] + row];
}

void CatalogTree::Clear() {
  storage_.clear();
  storage_.shrink_to_fit();
  nodes_.clear();
  nodes_.shrink_to_fit();
  topLevel_.clear();
  children_.clear();
  childrenBegin_.clear();
  childrenIndexed_ = true;
}

void CatalogTree::SetStorage(std::string bytes) { storage_ = std::move(bytes); }

NodeIndex CatalogTree::AddNode(NodeIndex parent, size_t textOffset, size_t textSize) {
  const auto index = static_cast<NodeIndex>(nodes_.size());
  Node node{};
  node.textOffset = textOffset;
  node.textSize = static_cast<uint32_t>(textSize);
  node.parent = parent;
  node.firstChild = kNoNode;
  node.nextSibling = kNoNode;
  node.lastChild = kNoNode;
  if (parent == kNoNode) {
    node.depth = 0;
    node.row = static_cast<int32_t>(topLevel_.size());
    if (!topLevel_.empty()) nodes_[topLevel_.back()].nextSibling = index;
    topLevel_.push_back(index);
  } else {
    Node& p = nodes_[parent];
    node.depth = p.depth + 1;
    node.row = p.childCount++;
    if (p.lastChild == kNoNode) {
      p.firstChild = index;
    } else {
      nodes_[p.lastChild].nextSibling = index;
    }
    p.lastChild = index;
  }
  nodes_.push_back(node);
  childrenIndexed_ = false;
  return index;
}

NodeIndex CatalogTree::AddNodeText(NodeIndex parent, std::string_view text) {
  const size_t offset = storage_.size();
  storage_ += text;
  return AddNode(parent, offset, text.size());
}

void CatalogTree::IndexChildren() const {
  // Children are grouped by parent in pre-order, each group in row order.
  children_.assign(nodes_.size(), kNoNode);
  childrenBegin_.resize(nodes_.size());
  int32_t next = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    childrenBegin_[i] = next;
    next += nodes_[i].childCount;
  }
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& node = nodes_[i];
    if (node.parent != kNoNode) {
      children_[childrenBegin_[node.parent] + node.row] = static_cast<NodeIndex>(i);
    }
  }
  childrenIndexed_ = true;
}

}  // namespace tallyscope
