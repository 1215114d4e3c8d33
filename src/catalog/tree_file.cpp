/*
 * Reads a tree file's bytes, cuts them at the first NUL, and builds the CatalogTree one line at a
 * time. The tree adopts the bytes as its storage, and each node is added with the offset and
 * length of its line's text in that storage. Each node's parent comes from comparing the line's
 * indentation with the tree depth of the node added just before it.
 */
#include "catalog/tree_file.h"

#include <algorithm>
#include <cerrno>

#include "catalog/error_text.h"
#include "catalog/catalog_file.h"
#include "catalog/line_breaks.h"

namespace tallyscope {
namespace {

// An upper bound of the number of lines, so that the nodes are allocated once.
size_t CountLinesAtMost(std::string_view text) {
  const size_t feeds = CountByte(text.data(), text.size(), '\n');
  const size_t returns = CountByte(text.data(), text.size(), '\r');
  return std::max(feeds, returns) + 1;
}

bool IsIndentation(char byte) { return byte == '\t' || byte == ' '; }

}  // namespace

std::string ReadTreeFile(const std::string& path) {
  std::string bytes;
  if (const int error = ReadCatalogFile(path, kMaxTreeStorageBytes, /*endAtNul=*/true, bytes);
      error != 0) {
    throw CatalogError(CatalogFileErrorMessage(path, error));
  }
  return bytes;
}

void LoadTreeFile(const std::string& path, CatalogTree& tree) {
  LoadTreeBytes(ReadTreeFile(path), tree);
}

void LoadTreeBytes(std::string bytes, CatalogTree& tree) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  // The size check comes before Clear, so an oversized text fails with the EFBIG text and leaves
  // the tree as it was.
  if (bytes.size() > kMaxTreeStorageBytes) throw CatalogError(SystemErrorText(EFBIG));
  tree.Clear();
  tree.SetStorage(std::move(bytes));
  const std::string_view text = tree.Storage();
  tree.Reserve(CountLinesAtMost(text));

  NodeIndex last = kNoNode;
  int lastDepth = 0;
  const size_t end = text.size();
  size_t pos = 0;
  while (pos < end) {
    size_t textBegin = pos;
    while (textBegin < end && IsIndentation(text[textBegin])) ++textBegin;
    const size_t lineEnd = FindLineBreak(text.data(), end, textBegin);
    // Tabs and blanks count alike, one level each, and textSize leaves them out.
    const size_t level = textBegin - pos;
    const size_t textSize = lineEnd - textBegin;

    NodeIndex parent = kNoNode;  // the first line is top-level whatever its level
    if (last != kNoNode) {
      // Levels are compared with the previous node's depth in the tree, not with its indentation,
      // so the first line's own indentation does not shift the lines after it.
      const auto depth = size_t(lastDepth);
      if (level == depth) {
        parent = tree.Parent(last);
      } else if (level == depth + 1) {
        parent = last;
      } else if (level < depth) {
        // The node at depth `level` on the way up; its parent gets the line.
        NodeIndex ancestor = last;
        // Climbs depth minus level parents: from a node at depth 3, a line at level 1 climbs
        // twice, and the new line becomes a sibling of the ancestor reached.
        for (size_t d = depth; d > level; --d) ancestor = tree.Parent(ancestor);
        parent = tree.Parent(ancestor);
      } else {
        // The level is clamped to INT32_MAX before the cast, so a very long run of indentation
        // cannot overflow int.
        throw CatalogError(InvalidLevelMessage(static_cast<int>(std::min<size_t>(level, INT32_MAX)),
                                               text.substr(textBegin, textSize)));
      }
    }
    last = tree.AddNode(parent, textBegin, textSize);
    lastDepth = tree.Depth(last);

    pos = LineStartAfter(text.data(), end, lineEnd);
  }
}

}  // namespace tallyscope
