// Deciding a catalog's path flavour and encoding from its files.
#pragma once

#include <string>
#include <string_view>

#include "catalog/text_rules.h"

namespace tallyscope {

// Encoding by the rule of encoding.h; path flavour from the list file's first
// non-empty line ("folder:" and a path beginning with '/' is POSIX). A
// catalog without a readable list file counts as Windows-flavoured. The tree
// file is read in pieces, so memory stays small for any size.
CatalogFlavour DetectCatalogFlavour(const std::string& treeFilePath);

// The same from the tree file, read in pieces and not kept, and a sample
// already read from the start of the list file.
CatalogFlavour DetectCatalogFlavourOfTreeFile(const std::string& treeFilePath,
                                              std::string_view listSample);

// The same from bytes already read: the whole tree file and a sample from the
// start of the list file.
CatalogFlavour DetectCatalogFlavour(std::string_view treeBytes, std::string_view listSample);

}  // namespace tallyscope
