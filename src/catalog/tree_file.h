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
// A file that cannot be opened fails with "Cannot open file ..." and leaves
// the tree unchanged.
void LoadTreeFile(const std::string& path, CatalogTree& tree);

// The same rules on bytes already in memory (the tree adopts them).
void LoadTreeBytes(std::string bytes, CatalogTree& tree);

}  // namespace tallyscope
