// Deciding a catalog's path flavour and encoding from its files.
#pragma once

#include <string>
#include <string_view>

#include "catalog/text_rules.h"

namespace tallyscope {

// Encoding by the rule of encoding.h; path flavour from the list file's first
// non-empty line ("folder:" and a path beginning with '/' is POSIX). A
// catalog without a readable list file counts as Windows-flavoured.
CatalogFlavour DetectCatalogFlavour(const std::string& treeFilePath);

// The same from bytes already read: the whole tree file and a sample from the
// start of the list file.
CatalogFlavour DetectCatalogFlavour(std::string_view treeBytes, std::string_view listSample);

}  // namespace tallyscope
