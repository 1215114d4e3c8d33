// Finding a folder of a catalog by its path below the catalogued folder, as a
// user types it on the command line ("Albums/2004", "Albums\2004").
#pragma once

#include <string_view>

#include "catalog/catalog_tree.h"

namespace tallyscope {

// The node whose names from below node 0 down spell the path; node 0 for an
// empty path; kNoNode when no folder fits.
//
// The path is in the catalog's bytes. Either '/' or '\' separates the names,
// whatever the catalog's own separator, and both may also occur inside a name
// (a '\' in a POSIX name, a GB18030 trail byte): a name is matched whole, and
// a separator counts only where a name ends. Empty and "." components are
// skipped. Names compare byte for byte first; when that finds no folder, the
// case of A-Z is ignored, and the first fitting folder in outline order is
// taken (Windows names folders in any case).
NodeIndex FindFolderByPath(const CatalogTree& tree, std::string_view path);

}  // namespace tallyscope
