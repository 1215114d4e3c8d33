// Loading a tree file (.kt) into a CatalogTree.
#pragma once

#include <string>
#include <string_view>

#include "catalog/catalog_tree.h"

namespace tallyscope {

// Lines end at CR LF, CR or LF; a NUL byte ends the text. Each line's level
// is the number of leading TABs and blanks, in any mix. The first line is a
// top-level node whatever its level; a line more than one level deeper than
// the one before fails with CatalogError("Invalid level (L) for item "...""),
// leaving in the tree the nodes read before it.
// A file that cannot be opened or read fails with "Cannot open file ..."
// (catalog_file.h: regular files only, at most 4 GiB, no line above the line
// limit) and leaves the tree unchanged.
void LoadTreeFile(const std::string& path, CatalogTree& tree);

// The tree file's text, up to its first NUL byte, with the errors of
// LoadTreeFile; for callers that look at the bytes before they load them.
std::string ReadTreeFile(const std::string& path);

// The same rules on bytes already in memory (the tree adopts them).
void LoadTreeBytes(std::string bytes, CatalogTree& tree);

}  // namespace tallyscope
