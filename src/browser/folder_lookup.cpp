/*
 * Walks the catalog tree from node 0 and, at each level, matches the path's next component against
 * each child's whole name, recursing into each child that fits and backtracking to the next
 * sibling when the deeper search fails. FindFolderByPath runs one byte-exact search and, only if
 * that finds nothing, a second search with a fresh step count that ignores A-Z case.
 */
#include "browser/folder_lookup.h"

#include "catalog/folder_paths.h"
#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Drops leading separators and "." components.
std::string_view SkipEmptyComponents(std::string_view path) {
  for (;;) {
    if (!path.empty() && IsSeparator(path.front())) {
      path.remove_prefix(1);
    } else if (path == "." || (path.size() > 1 && path[0] == '.' && IsSeparator(path[1]))) {
      path.remove_prefix(1);
    } else {
      return path;
    }
  }
}

class FolderSearch {
 public:
  FolderSearch(const CatalogTree& tree, bool foldCase) : tree_(tree), foldCase_(foldCase) {}

  // The step counter is shared by the whole search, so once it passes kMaxSteps every later call
  // also gives kNoNode.
  NodeIndex Find(NodeIndex node, std::string_view path) {
    path = SkipEmptyComponents(path);
    if (path.empty()) return node;
    const int children = tree_.ChildCount(node);
    for (int row = 0; row < children; ++row) {
      // Names holding a separator can make several children fit one path;
      // a hostile catalog must not turn that into an endless search.
      if (++steps_ > kMaxSteps) return kNoNode;
      const NodeIndex child = tree_.Child(node, row);
      const std::string_view name = NodeName(tree_, child);
      if (name.empty() || name.size() > path.size()) continue;
      // A child fits only if the path has a separator or its end right after the name: for
      // "Albums/2004", "Albums" fits and the search continues with "/2004", while "Alb" is skipped
      // because 'u' follows.
      if (name.size() < path.size() && !IsSeparator(path[name.size()])) continue;
      const std::string_view head = path.substr(0, name.size());
      if (foldCase_ ? !EqualsIgnoreAsciiCase(head, name) : head != name) continue;
      if (const NodeIndex found = Find(child, path.substr(name.size())); found != kNoNode) {
        return found;
      }
    }
    return kNoNode;
  }

 private:
  static constexpr long kMaxSteps = 10'000'000;
  const CatalogTree& tree_;
  bool foldCase_;
  long steps_ = 0;
};

}  // namespace

NodeIndex FindFolderByPath(const CatalogTree& tree, std::string_view path) {
  if (tree.Empty()) return kNoNode;
  if (const NodeIndex exact = FolderSearch(tree, /*foldCase=*/false).Find(0, path);
      exact != kNoNode) {
    return exact;
  }
  return FolderSearch(tree, /*foldCase=*/true).Find(0, path);
}

}  // namespace tallyscope
