// Checks shared by the tree tests: a loaded tree is written back as an
// outline, and its links are checked against each other.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_tree.h"

namespace tallyscope::testing {

// One entry per node in index order: one '>' per level of depth, then the
// text, e.g. ">>2004        1.12GB".
inline std::vector<std::string> Outline(const CatalogTree& tree) {
  std::vector<std::string> lines;
  for (NodeIndex node = 0; node < tree.Size(); ++node) {
    lines.push_back(std::string(size_t(tree.Depth(node)), '>') + std::string(tree.Text(node)));
  }
  return lines;
}

// Every way of walking the tree agrees: parent and row, child by row, first
// child and next sibling, depth, and pre-order (a node's parent is the
// nearest earlier node one level up).
inline void ExpectConsistent(const CatalogTree& tree) {
  std::vector<NodeIndex> lastAtDepth;
  int topLevel = 0;
  for (NodeIndex node = 0; node < tree.Size(); ++node) {
    const NodeIndex parent = tree.Parent(node);
    const int depth = tree.Depth(node);
    ASSERT_EQ(depth, parent == kNoNode ? 0 : tree.Depth(parent) + 1) << node;
    ASSERT_LE(size_t(depth), lastAtDepth.size()) << node;
    lastAtDepth.resize(size_t(depth));
    EXPECT_EQ(parent, depth == 0 ? kNoNode : lastAtDepth.back()) << node;
    lastAtDepth.push_back(node);
    EXPECT_EQ(tree.Child(parent, tree.Row(node)), node) << node;
    if (parent == kNoNode) ++topLevel;

    int children = 0;
    for (NodeIndex child = tree.FirstChild(node); child != kNoNode;
         child = tree.NextSibling(child)) {
      EXPECT_EQ(tree.Parent(child), node);
      EXPECT_EQ(tree.Row(child), children);
      ++children;
    }
    EXPECT_EQ(children, tree.ChildCount(node)) << node;
    EXPECT_EQ(tree.Child(node, children), kNoNode);
    EXPECT_EQ(tree.Child(node, -1), kNoNode);
  }
  EXPECT_EQ(tree.ChildCount(kNoNode), topLevel);
}

}  // namespace tallyscope::testing
