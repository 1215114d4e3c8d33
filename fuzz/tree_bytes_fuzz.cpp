// LoadTreeBytes on any bytes: it either builds a consistent tree or fails
// with the level error, keeping a consistent tree of the lines before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/error_text.h"
#include "catalog/tree_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CatalogTree tree;
  tree.AddNodeText(kNoNode, "earlier catalog");
  bool failed = false;
  try {
    LoadTreeBytes(bytes, tree);
  } catch (const CatalogError& error) {
    failed = true;
    Check(std::string_view(error.what()).starts_with("Invalid level ("));
  }
  const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\0'));
  Check(tree.Storage() == text);
  Check(failed || text.empty() == tree.Empty());

  int topLevel = 0;
  for (NodeIndex node = 0; node < tree.Size(); ++node) {
    const std::string_view nodeText = tree.Text(node);
    Check(nodeText.find_first_of("\r\n") == std::string_view::npos);
    Check(nodeText.empty() || (nodeText.front() != '\t' && nodeText.front() != ' '));
    const NodeIndex parent = tree.Parent(node);
    Check(parent < node);
    Check(tree.Depth(node) == (parent == kNoNode ? 0 : tree.Depth(parent) + 1));
    // Pre-order: the previous node is the parent or lies in an earlier
    // sibling's subtree, so it is at least as deep as this node less one.
    Check(node == 0 || tree.Depth(node - 1) >= tree.Depth(node) - 1);
    Check(tree.Child(parent, tree.Row(node)) == node);
    if (parent == kNoNode) ++topLevel;
    int children = 0;
    for (NodeIndex child = tree.FirstChild(node); child != kNoNode;
         child = tree.NextSibling(child)) {
      Check(tree.Parent(child) == node && tree.Row(child) == children);
      ++children;
    }
    Check(children == tree.ChildCount(node));
  }
  Check(topLevel == tree.ChildCount(kNoNode));
  return 0;
}
