// What a catalog says of itself as a whole: its counts of folders and files
// and its total, exact from the record where there is one, else counted from
// the tree and list files, with the root's size text. `tallyscope-cli info`
// and the 属性 window show the same figures.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/catalog_record.h"
#include "catalog/text_rules.h"

namespace tallyscope {

struct CatalogSummary {
  uint64_t folders = 0;
  uint64_t files = 0;
  int64_t bytes = -1;    // exact, from the record; -1 without one
  std::string sizeText;  // the root's, in the catalog's bytes
  TextEncoding encoding = TextEncoding::Utf8;
};

// False with the reason when the tree file or (without a loaded record) the
// list file cannot be read; the nodes before a bad tree line still count.
// With a loaded record the counts are the record's and the list file is
// only sampled for its encoding.
bool SummarizeCatalog(const std::string& treeFile, const RecordLoad& load,
                      CatalogSummary& summary, std::string& error);

}  // namespace tallyscope
