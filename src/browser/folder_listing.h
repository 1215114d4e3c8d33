// Listing one folder of an open catalog: its sub-folders from the tree, its
// files from its section of the list file. Qt-free; the main window and
// `tallyscope-cli ls` both call it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/list_file_index.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

namespace tallyscope {

// What a row stands for. Sub-folders come from the tree; archives and files
// from the list file, an archive being a file line whose extension is ".zip"
// in any letter case. Folders and archives can be entered.
enum class EntryKind : uint8_t { Folder, Archive, File };

// One row of the entry list (the browser's fields of the shared record).
struct EntryRow {
  std::string name;      // catalog bytes
  std::string sizeText;  // catalog bytes
  EntryKind kind = EntryKind::File;

  bool operator==(const EntryRow&) const = default;
};

struct FolderListing {
  std::vector<EntryRow> entries;  // sub-folders first, then file entries
  int folderCount = 0;
  std::vector<NodeIndex> folderNodes;  // the tree node of each sub-folder row
  std::string address;            // the address bar's text (catalog bytes)
  // Set when the list file could not be read: "File not found", "File access
  // denied", "Too many open files", "Invalid filename", "Cannot open file
  // "<path>". <reason>" or "I/O error N" (list_file_error.h).
  // entries then holds the sub-folders only.
  std::optional<std::string> ioError;

  int FileCount() const { return static_cast<int>(entries.size()) - folderCount; }
};

// Lists the selected node (an index of the tree; node 0 is the catalogued
// folder). Sub-folder rows: the node's children in tree order, ZIP archives
// left out (their rows come from the list file). File and archive rows: the
// lines of the folder's section (folder_section.h). An empty tree or a node
// outside it gives an empty listing.
//
// The list file is opened afresh at every call, so a changed or removed file
// is seen at once. The index, when given, must be used for one list file at a
// time (it starts over when the path or the file's identity changes); it
// never changes the result.
FolderListing ListFolder(const CatalogTree& tree, NodeIndex selected,
                         const std::string& listFilePath, const CatalogFlavour& flavour,
                         ListFileIndex* index = nullptr);

// The kind of a file line's name: Archive when its extension, trimmed and
// lower-cased, is ".zip", or in catalogs with '/' paths another archive
// extension.
EntryKind FileLineKind(std::string_view name, const CatalogFlavour& flavour);

}  // namespace tallyscope
