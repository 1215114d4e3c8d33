#include "catalog/tree_file.h"

#include <cstring>

#include "catalog/error_text.h"
#include "catalog/file_bytes.h"

namespace tallyscope {

void LoadTreeFile(const std::string& path, CatalogTree& tree) {
  LoadTreeBytes(ReadFileBytes(path), tree);
}

void LoadTreeBytes(std::string bytes, CatalogTree& tree) {
  tree.Clear();
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  tree.SetStorage(std::move(bytes));
  const std::string& text = tree.Storage();

  NodeIndex last = kNoNode;
  size_t pos = 0;
  const size_t end = text.size();
  while (pos < end) {
    size_t lineEnd = pos;
    while (lineEnd < end && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
    size_t next = lineEnd;
    if (next < end) next += (text[next] == '\r' && next + 1 < end && text[next + 1] == '\n') ? 2 : 1;

    size_t textBegin = pos;
    while (textBegin < lineEnd && (text[textBegin] == '\t' || text[textBegin] == ' ')) ++textBegin;
    const int level = static_cast<int>(textBegin - pos);
    const size_t textSize = lineEnd - textBegin;

    if (last == kNoNode) {
      last = tree.AddNode(kNoNode, textBegin, textSize);
    } else {
      const int depth = tree.Depth(last);
      NodeIndex parent;
      if (level == depth) {
        parent = tree.Parent(last);
      } else if (level == depth + 1) {
        parent = last;
      } else if (level < depth) {
        NodeIndex ancestor = tree.Parent(last);
        while (tree.Depth(ancestor) > level) ancestor = tree.Parent(ancestor);
        parent = tree.Parent(ancestor);
      } else {
        throw CatalogError(InvalidLevelMessage(
            level, std::string_view(text).substr(textBegin, textSize)));
      }
      last = tree.AddNode(parent, textBegin, textSize);
    }
    pos = next;
  }
}

}  // namespace tallyscope
