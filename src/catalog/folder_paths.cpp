/*
 * Derives display and header texts from a node's chain of parents. PathFromTop collects the nodes
 * from the top down, and each text joins their names (the name part of each node's text) with the
 * flavour's separator. Only the header and the address collapse the first doubled separator.
 */
#include "catalog/folder_paths.h"

#include <vector>

#include "catalog/entry_text.h"

namespace tallyscope {
namespace {

// The nodes from the top (node 0 or a top-level node) down to the node.
std::vector<NodeIndex> PathFromTop(const CatalogTree& tree, NodeIndex node) {
  std::vector<NodeIndex> path;
  for (NodeIndex at = node; at != kNoNode; at = tree.Parent(at)) {
    path.push_back(at);
    // The walk stops at node 0 even if node 0 has a parent, so the catalogued folder always heads
    // the path.
    if (at == 0) break;
  }
  return {path.rbegin(), path.rend()};
}

}  // namespace

std::string_view NodeName(const CatalogTree& tree, NodeIndex node) {
  return SplitEntryText(tree.Text(node)).name;
}

std::string TreePath(const CatalogTree& tree, NodeIndex node, const CatalogFlavour& flavour) {
  const std::vector<NodeIndex> path = PathFromTop(tree, node);
  // The catalogued folder itself stands for the first header line.
  const size_t first = path.front() == 0 ? 1 : 0;
  std::string text;
  for (size_t k = first; k < path.size(); ++k) {
    if (k > first) text += flavour.Separator();
    text += NodeName(tree, path[k]);
  }
  return text;
}

std::string AddressText(const CatalogTree& tree, NodeIndex node, const CatalogFlavour& flavour) {
  const std::vector<NodeIndex> path = PathFromTop(tree, node);
  std::string text;
  for (size_t k = 0; k < path.size(); ++k) {
    if (k > 0) text += flavour.Separator();
    text += NodeName(tree, path[k]);
  }
  return std::string(Trim(CollapseFirstDoubleSeparator(std::move(text), flavour)));
}

std::string WantedHeader(std::string_view firstHeaderLine, std::string_view treePath,
                         const CatalogFlavour& flavour) {
  std::string wanted(firstHeaderLine);
  if (!treePath.empty()) {
    wanted += flavour.Separator();
    wanted += treePath;
  }
  return CollapseFirstDoubleSeparator(std::move(wanted), flavour);
}

std::string EntryFullPath(std::string_view folderPath, std::string_view name,
                          const CatalogFlavour& flavour) {
  std::string path(folderPath);
  if (name.empty()) return path;
  // With '/', folder "/" and name "a" give "/a", folder "/x" gives "/x/a", and an empty folder
  // also gets the separator: "/a".
  if (path.empty() || LastSeparatorPos(path, flavour) != path.size() - 1) path += flavour.Separator();
  path += name;
  return path;
}

}  // namespace tallyscope
