// Exact data for an export from the catalog's record (.kr).
#pragma once

#include <cstddef>

#include "catalog/catalog_record.h"
#include "interchange/exact_data.h"

namespace tallyscope::interchange {

// The record lists every folder and file line in list-file order, which is
// the order an export asks in, so the lookup walks along with it rather than
// searching by name. The record must belong to the exported list file
// (LoadCatalogRecord checks that) and have one folder per tree line. Lines
// beyond a folder's count in the record get nothing, never another folder's
// figures.
class RecordExactData : public ExactDataSource {
 public:
  explicit RecordExactData(const CatalogRecord& record) : record_(record) {}
  ExactData Find(std::string_view folderPath, std::string_view name) override;

 private:
  const CatalogRecord& record_;
  size_t folder_ = 0;  // folders asked so far
  size_t file_ = 0;    // file lines asked so far in the current folder
};

}  // namespace tallyscope::interchange
