// Exact data for an export from the catalog's record (.kr).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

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

// The exact data an export of a catalog takes: its record, when the record
// matches the list file (LoadCatalogRecord) and has one folder per tree line
// (a tree file replaced on its own shows in the count). Neither copied nor
// moved: the source points into the record it owns.
class CatalogExactData {
 public:
  explicit CatalogExactData(const std::string& treeFile);
  CatalogExactData(const CatalogExactData&) = delete;
  CatalogExactData& operator=(const CatalogExactData&) = delete;

  // Null when the catalog has no usable record.
  ExactDataSource* Source() { return exact_ ? &*exact_ : nullptr; }
  // The volume the usable record was made of; null without one.
  const VolumeRecord* Volume() const { return exact_ ? &load_.record.volume : nullptr; }
  // Why a record that is there is not used; empty otherwise.
  const std::string& IgnoredMessage() const { return ignored_; }

 private:
  RecordLoad load_;
  std::optional<RecordExactData> exact_;
  std::string ignored_;
};

}  // namespace tallyscope::interchange
