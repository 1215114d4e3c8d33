#include "browser/address_lookup.h"

#include "browser/folder_lookup.h"
#include "catalog/folder_paths.h"
#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameByte(char a, char b, bool foldCase) {
  if (IsSeparator(a) && IsSeparator(b)) return true;
  if (!foldCase) return a == b;
  return FoldAscii(a) == FoldAscii(b);
}

bool StartsWith(std::string_view text, std::string_view prefix, bool foldCase) {
  if (prefix.size() > text.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (!SameByte(text[k], prefix[k], foldCase)) return false;
  }
  return true;
}

// What follows the root's own text in typed, when typed begins with it and a
// name boundary follows; false otherwise.
bool RestAfterRoot(std::string_view typed, std::string_view root, bool foldCase,
                   std::string_view& rest) {
  while (root.size() > 1 && IsSeparator(root.back())) root.remove_suffix(1);
  if (root.empty() || !StartsWith(typed, root, foldCase)) return false;
  rest = typed.substr(root.size());
  return rest.empty() || IsSeparator(rest.front()) || IsSeparator(root.back());
}

NodeIndex FindBelowRoot(const CatalogTree& tree, std::string_view typed, std::string_view root) {
  std::string_view rest;
  for (const bool foldCase : {false, true}) {
    if (RestAfterRoot(typed, root, foldCase, rest)) {
      if (const NodeIndex node = FindFolderByPath(tree, rest); node != kNoNode) return node;
    }
  }
  return kNoNode;
}

}  // namespace

NodeIndex FindFolderByAddress(const CatalogTree& tree, std::string_view typed,
                              const AddressRoots& roots) {
  typed = Trim(typed);
  if (tree.Empty() || typed.empty()) return kNoNode;
  // The address box's own form first: a sub-folder named like the
  // catalogued folder is reached by its full address.
  if (const NodeIndex node = FindBelowRoot(tree, typed, roots.address); node != kNoNode) {
    return node;
  }
  if (const NodeIndex node = FindFolderByPath(tree, typed); node != kNoNode) return node;
  return FindBelowRoot(tree, typed, roots.headerPath);
}

std::vector<std::string> CompleteAddress(const CatalogTree& tree, std::string_view typed,
                                         const AddressRoots& roots, size_t limit) {
  std::vector<std::string> completions;
  if (tree.Empty() || limit == 0) return completions;
  while (!typed.empty() && static_cast<unsigned char>(typed.front()) <= 0x20) typed.remove_prefix(1);

  size_t cut = typed.size();
  while (cut > 0 && !IsSeparator(typed[cut - 1])) --cut;
  const std::string_view partial = typed.substr(cut);
  NodeIndex parent = 0;
  if (cut > 0) {
    // "D:\" names the catalogued folder by its address; "Music\" is a path
    // below it. A '\' that is the trail byte of a GB18030 character leaves
    // a folder path that names nothing, which offers nothing.
    parent = FindFolderByAddress(tree, typed.substr(0, cut), roots);
    if (parent == kNoNode) return completions;
  } else if (!roots.address.empty() && StartsWith(roots.address, partial, /*foldCase=*/true)) {
    completions.emplace_back(roots.address);
  }

  const std::string_view head = typed.substr(0, cut);
  const int children = tree.ChildCount(parent);
  for (int row = 0; row < children && completions.size() < limit; ++row) {
    const std::string_view name = NodeName(tree, tree.Child(parent, row));
    if (name.empty() || !StartsWith(name, partial, /*foldCase=*/true)) continue;
    std::string text(head);
    text += name;
    completions.push_back(std::move(text));
  }
  return completions;
}

}  // namespace tallyscope
