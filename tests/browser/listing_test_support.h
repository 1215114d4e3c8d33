// Helpers for the listing tests: trees from text, rows as comparable texts,
// and the list file rule written out as plainly as possible (the oracle the
// buffered and indexed readers are checked against).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/folder_listing.h"
#include "browser/icon_cache.h"
#include "catalog/catalog_tree.h"
#include "catalog/folder_paths.h"
#include "catalog/tree_file.h"

namespace tallyscope::testing {

inline constexpr SpecialIcons kTestIcons{/*folder=*/10, /*openFolder=*/11, /*zip=*/12};

// ".zip" gets the ZIP icon, every other extension 100 + its length.
inline IconCache MakeIconCache() {
  return IconCache([](std::string_view extension) {
    return extension == ".zip" ? kTestIcons.zip : 100 + static_cast<int32_t>(extension.size());
  });
}

inline CatalogTree TreeOf(std::string bytes) {
  CatalogTree tree;
  LoadTreeBytes(std::move(bytes), tree);
  return tree;
}

// "d name|size" for sub-folder rows, "z name|size" for archive rows, "f
// name|size" for file rows.
inline std::vector<std::string> RowTexts(const FolderListing& listing) {
  std::vector<std::string> rows;
  for (const EntryRow& row : listing.entries) {
    const char* kind = row.kind == EntryKind::Folder    ? "d "
                       : row.kind == EntryKind::Archive ? "z "
                                                        : "f ";
    rows.push_back(kind + row.name + "|" + row.sizeText);
  }
  return rows;
}

// The section's lines by the reading rule followed step by step: lines end at
// LF, every CR is dropped, the wanted header is made from the first non-empty
// line, and the scan keeps the last non-empty line read.
inline std::vector<std::string> ReferenceSection(std::string_view bytes,
                                                 std::string_view treePath,
                                                 const CatalogFlavour& flavour) {
  size_t pos = 0;
  auto eof = [&] { return pos >= bytes.size(); };
  auto readLine = [&] {
    std::string line;
    while (pos < bytes.size() && bytes[pos] != '\n') {
      if (bytes[pos] != '\r') line += bytes[pos];
      ++pos;
    }
    if (pos < bytes.size()) ++pos;  // the LF
    return line;
  };
  std::vector<std::string> section;
  std::string first, wanted, last;
  while (!eof()) {
    if (!wanted.empty() && last == wanted) {
      while (!eof()) {
        const std::string line = readLine();
        if (line.empty() || line[0] != ' ') return section;
        section.push_back(line);
      }
    }
    const std::string line = readLine();
    if (line.empty()) continue;
    if (first.empty()) {
      first = line;
      wanted = WantedHeader(first, treePath, flavour);
    }
    last = line;
  }
  return section;
}

}  // namespace tallyscope::testing
