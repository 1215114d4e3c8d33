// The texts a listing derives from the folder tree: a node's name, the tree
// path below the catalogued folder, the address bar's text and the header
// line that opens the folder's section in the list file.
//
// Every text is catalog bytes, joined with the catalog's separator ('/' for
// catalogs written here, '\' for Windows ones). Only the first doubled
// separator collapses (as after a drive root "D:\"); in GB18030 catalogs a
// '\' that is the trail byte of a double-byte character is never part of one.
#pragma once

#include <string>
#include <string_view>

#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

namespace tallyscope {

// The name part of the node's text (split at its last blank), trimmed.
std::string_view NodeName(const CatalogTree& tree, NodeIndex node);

// The names from below node 0 down to the node, joined by the separator;
// empty for node 0. A node outside node 0's subtree (a hand-made tree file
// with several top-level nodes) gets the names from its top-level ancestor
// down.
std::string TreePath(const CatalogTree& tree, NodeIndex node, const CatalogFlavour& flavour);

// The names from node 0 (or the top-level ancestor) down to the node, joined
// by the separator, the first doubled separator collapsed, trimmed.
std::string AddressText(const CatalogTree& tree, NodeIndex node, const CatalogFlavour& flavour);

// The header line of the folder's section: the list file's first non-empty
// line, the separator and the tree path (the first line alone for an empty
// tree path), the first doubled separator collapsed.
std::string WantedHeader(std::string_view firstHeaderLine, std::string_view treePath,
                         const CatalogFlavour& flavour);

// The full path of an entry a folder lists: the folder's path, the separator
// unless that path already ends with one (a root such as "/" or "E:\"), and
// the name; the folder's path alone for an empty name. A final '\' that is
// the trail byte of a double-byte character belongs to a name, so a
// separator still follows it.
std::string EntryFullPath(std::string_view folderPath, std::string_view name,
                          const CatalogFlavour& flavour);

}  // namespace tallyscope
