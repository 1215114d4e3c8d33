// Listing one folder of an open catalog: its sub-folders from the tree, its
// files from its section of the list file. Qt-free; the main window and
// `tallyscope-cli ls` both call it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/icon_cache.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

namespace tallyscope {

// One row of the entry list (the browser's fields of the shared record).
struct EntryRow {
  std::string name;      // catalog bytes
  std::string sizeText;  // catalog bytes
  int32_t iconIndex = 0;
};

struct FolderListing {
  std::vector<EntryRow> entries;  // sub-folders first, then file entries
  int folderCount = 0;
  std::string address;            // the address bar's text (catalog bytes)
  // Set when the list file could not be read: "File not found", "File access
  // denied", "Too many open files", "Invalid filename" or "I/O error N".
  // entries then holds the sub-folders only.
  std::optional<std::string> ioError;
};

class ListFileIndex;  // optional cache of section offsets, checked per listing

FolderListing ListFolder(const CatalogTree& tree, NodeIndex selected,
                         const std::string& listFilePath, const CatalogFlavour& flavour,
                         const SpecialIcons& specialIcons, IconCache& icons,
                         ListFileIndex* index = nullptr);

}  // namespace tallyscope
