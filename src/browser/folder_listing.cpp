#include "browser/folder_listing.h"

#include "browser/folder_section.h"
#include "browser/icon_cache.h"
#include "browser/tree_node_icons.h"
#include "catalog/catalog_names.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/folder_paths.h"

#include <iterator>
#include <unordered_set>

namespace tallyscope {

EntryKind FileLineKind(std::string_view name, const CatalogFlavour& flavour) {
  const std::string key = ExtensionKey(name, flavour);
  if (key == ".zip") return EntryKind::Archive;
  return flavour.paths == PathFlavour::Posix && HasArchiveExtension(key) ? EntryKind::Archive
                                                                          : EntryKind::File;
}

FolderListing ListFolder(const CatalogTree& tree, NodeIndex selected,
                         const std::string& listFilePath, const CatalogFlavour& flavour,
                         ListFileIndex* index) {
  FolderListing listing;
  if (selected < 0 || selected >= tree.Size()) return listing;

  // Archive nodes have their rows from the list file. A node named like an
  // archive other than ZIP without a file line of that name is a real folder
  // of an older catalog (written before such archives were entered), and is
  // listed as a folder after all.
  std::vector<NodeIndex> children;
  std::vector<NodeIndex> archiveChildren;
  for (NodeIndex child = tree.FirstChild(selected); child != kNoNode;
       child = tree.NextSibling(child)) {
    children.push_back(child);
  }
  std::vector<EntryRow> files;
  std::unordered_set<std::string> fileNames;
  const int error = ReadFolderSection(
      listFilePath, TreePath(tree, selected, flavour), flavour, index,
      [&](std::string_view line) {
        const EntryParts parts = SplitEntryText(line);
        files.push_back(EntryRow{std::string(parts.name), std::string(parts.sizeText),
                                 FileLineKind(parts.name, flavour)});
      },
      [&](size_t lineCount) { files.reserve(files.size() + lineCount); });
  for (const EntryRow& file : files) fileNames.insert(file.name);
  std::unordered_set<std::string> archiveNodes;
  for (const NodeIndex child : children) {
    const EntryParts parts = SplitEntryText(tree.Text(child));
    if (IsZipNode(tree, child, flavour)) {
      const bool zip = Trim(Extension(parts.name, flavour)) == ".zip";
      if (zip || error != 0 || fileNames.count(std::string(parts.name)) != 0) {
        archiveNodes.insert(std::string(parts.name));
        continue;
      }
    }
    listing.entries.push_back(
        EntryRow{std::string(parts.name), std::string(parts.sizeText), EntryKind::Folder});
    listing.folderNodes.push_back(child);
  }
  listing.folderCount = static_cast<int>(listing.entries.size());
  listing.address = AddressText(tree, selected, flavour);
  if (error != 0) {
    listing.ioError = ListFileErrorText(listFilePath, error);
    return listing;
  }
  // A file line is an archive by its name only where an archive node of that
  // name exists, ZIP archives aside (their rule is the name alone): a .tar.gz
  // of a catalog made without entering archives is a plain file.
  for (EntryRow& file : files) {
    if (file.kind == EntryKind::Archive && !HasZipExtension(file.name) &&
        archiveNodes.count(file.name) == 0) {
      file.kind = EntryKind::File;
    }
  }
  listing.entries.insert(listing.entries.end(), std::make_move_iterator(files.begin()),
                         std::make_move_iterator(files.end()));
  return listing;
}

}  // namespace tallyscope
