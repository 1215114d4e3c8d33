// The address box: from what the user typed to a folder of the catalog, and
// the folder names that can complete it.
//
// An address is a path below the catalogued folder ("Music/2004"), or the
// same path after the catalogued folder's address as the address box shows
// it ("D:\Music\2004", "Data\Music"), or after the catalogued folder's full
// path as the list file's first header line gives it ("C:\Data\Music").
// Either '/' or '\' separates names, whatever the catalog's own separator;
// names are matched whole, exactly first and then ignoring the case of A-Z
// (folder_lookup.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_tree.h"

namespace tallyscope {

struct AddressRoots {
  // The catalogued folder's address (AddressText of node 0).
  std::string address;
  // Its full path: the list file's first header line without "folder:";
  // empty when the list file cannot be read.
  std::string headerPath;
};

// The folder the typed address names, or kNoNode (also for an address that
// is empty after trimming). Everything is catalog bytes.
NodeIndex FindFolderByAddress(const CatalogTree& tree, std::string_view typed,
                              const AddressRoots& roots);

// Whole addresses that complete the typed one: the typed text up to its last
// separator followed by the name of a sub-folder of the folder it names,
// for every sub-folder whose name begins with what follows that separator
// (A-Z in any case), in tree order, at most limit of them. Before the first
// separator the catalogued folder's address is offered too. Catalog bytes.
std::vector<std::string> CompleteAddress(const CatalogTree& tree, std::string_view typed,
                                         const AddressRoots& roots, size_t limit);

}  // namespace tallyscope
