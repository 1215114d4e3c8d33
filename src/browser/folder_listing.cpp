#include "browser/folder_listing.h"

#include "browser/folder_paths.h"
#include "browser/folder_section.h"
#include "browser/list_file_error.h"
#include "browser/icon_cache.h"
#include "browser/tree_node_icons.h"
#include "catalog/entry_text.h"

namespace tallyscope {

EntryKind FileLineKind(std::string_view name, const CatalogFlavour& flavour) {
  return ExtensionKey(name, flavour) == ".zip" ? EntryKind::Archive : EntryKind::File;
}

FolderListing ListFolder(const CatalogTree& tree, NodeIndex selected,
                         const std::string& listFilePath, const CatalogFlavour& flavour,
                         ListFileIndex* index) {
  FolderListing listing;
  if (selected < 0 || selected >= tree.Size()) return listing;

  for (NodeIndex child = tree.FirstChild(selected); child != kNoNode;
       child = tree.NextSibling(child)) {
    if (IsZipNode(tree, child, flavour)) continue;
    const EntryParts parts = SplitEntryText(tree.Text(child));
    listing.entries.push_back(
        EntryRow{std::string(parts.name), std::string(parts.sizeText), EntryKind::Folder});
    listing.folderNodes.push_back(child);
  }
  listing.folderCount = static_cast<int>(listing.entries.size());
  listing.address = AddressText(tree, selected, flavour);

  const int error = ReadFolderSection(
      listFilePath, TreePath(tree, selected, flavour), flavour, index,
      [&](std::string_view line) {
        const EntryParts parts = SplitEntryText(line);
        listing.entries.push_back(EntryRow{std::string(parts.name), std::string(parts.sizeText),
                                           FileLineKind(parts.name, flavour)});
      },
      [&](size_t lineCount) { listing.entries.reserve(listing.entries.size() + lineCount); });
  if (error != 0) {
    listing.entries.resize(static_cast<size_t>(listing.folderCount));
    listing.ioError = ListFileErrorText(listFilePath, error);
  }
  return listing;
}

}  // namespace tallyscope
