// The file lines of a folder's section as the comparison keeps them; shared
// by the streaming comparison and the listing of one folder's entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/entry_text.h"
#include "compare/catalog_comparison.h"

namespace tallyscope {

// The file lines of one section, kept when two sections differ.
struct CatalogComparison::SectionEntries {
  std::string text;  // the lines, each followed by LF
  std::vector<std::string_view> names;
  std::vector<std::string_view> sizes;

  void Add(std::string_view line) {
    text += line;
    text += '\n';
  }
  void Split() {
    std::string_view rest = text;
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      const EntryParts parts = SplitEntryText(rest.substr(0, lf));
      names.push_back(parts.name);
      sizes.push_back(parts.sizeText);
      rest.remove_prefix(lf + 1);
    }
  }
};

}  // namespace tallyscope
