// The catalog record's figures for the rows of a folder listing.
#pragma once

#include <vector>

#include "browser/folder_listing.h"
#include "catalog/catalog_record.h"

namespace tallyscope {

// One entry per row of `listing` (the listing of `folder`): a sub-folder row
// gets its folder's figures, a file row its file line's; null where they are
// not known. Empty when the record does not fit: another number of folders
// than the tree, or of file lines than the folder's section (a tree file or
// list file replaced on its own).
std::vector<const RecordEntry*> RowFigures(const CatalogRecord& record, const CatalogTree& tree,
                                           NodeIndex folder, const FolderListing& listing);

}  // namespace tallyscope
