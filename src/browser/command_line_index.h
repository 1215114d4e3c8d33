// The second command-line parameter: the absolute index of the node to select
// once the catalog named by the first is open.
#pragma once

#include <string>
#include <string_view>

#include "catalog/catalog_tree.h"

namespace tallyscope {

struct IndexParameter {
  NodeIndex node = kNoNode;  // set when the text names a node of the tree
  std::string error;         // the error box's text otherwise
};

// The text is read as a 32-bit signed integer: leading blanks, an optional
// sign, then decimal digits, or hexadecimal ones after "$", "0x" or "x";
// nothing may follow. A text that is no such
// number gives "'<text>' is not a valid integer value"; a number that is no
// node's index (negative, or not below nodeCount) gives "Invalid index".
IndexParameter ParseIndexParameter(std::string_view text, NodeIndex nodeCount);

}  // namespace tallyscope
