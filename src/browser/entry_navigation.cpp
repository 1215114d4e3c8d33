/*
 * Finds the child node that an entry-list row names, and builds the argument list that starts a
 * new instance on a node.
 */
#include "browser/entry_navigation.h"

#include "catalog/folder_paths.h"
#include "catalog/text_rules.h"

namespace tallyscope {

NodeIndex ChildWithName(const CatalogTree& tree, NodeIndex parent, std::string_view caption) {
  if (parent == kNoNode) return kNoNode;
  // Only the caption is trimmed here; the node's name is compared as NodeName returns it.
  const std::string_view wanted = Trim(caption);
  for (NodeIndex child = tree.FirstChild(parent); child != kNoNode;
       child = tree.NextSibling(child)) {
    if (NodeName(tree, child) == wanted) return child;
  }
  return kNoNode;
}

std::vector<std::string> NewInstanceArguments(std::string_view executable,
                                              std::string_view requestedTreeFile,
                                              int64_t absoluteIndex) {
  // The index is written in decimal, a form that ParseIndexParameter reads back.
  return {std::string(executable), std::string(requestedTreeFile),
          std::to_string(absoluteIndex)};
}

}  // namespace tallyscope
