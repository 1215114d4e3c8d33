/*
 * Pairs each listing row with a record entry: sub-folder rows by their tree node, file rows in
 * order from the folder's first file in record.files.
 */
#include "browser/record_rows.h"

namespace tallyscope {

std::vector<const RecordEntry*> RowFigures(const CatalogRecord& record, const CatalogTree& tree,
                                           NodeIndex folder, const FolderListing& listing) {
  // Every guard must hold, so the file rows can be read as one run of FileCount entries from
  // firstFile[folder].
  if (record.folders.size() != size_t(tree.Size()) || folder < 0 || folder >= tree.Size() ||
      listing.ioError || listing.folderNodes.size() != size_t(listing.folderCount) ||
      record.FileCount(size_t(folder)) != uint64_t(listing.FileCount())) {
    return {};
  }
  std::vector<const RecordEntry*> figures;
  figures.reserve(listing.entries.size());
  for (const NodeIndex node : listing.folderNodes) figures.push_back(&record.folders[size_t(node)]);
  const uint64_t first = record.firstFile[size_t(folder)];
  for (int row = 0; row < listing.FileCount(); ++row) {
    figures.push_back(&record.files[first + uint64_t(row)]);
  }
  return figures;
}

}  // namespace tallyscope
