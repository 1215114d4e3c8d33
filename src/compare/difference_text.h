// The text of a comparison, as `tallyscope-cli diff` prints it and the compare
// window saves it: one line per difference, UTF-8, fields separated by TABs,
// paths relative to the catalogued folder with '/' between components and a
// '/' after a folder's name.
//
//   +<TAB>PATH/<TAB>SIZE              a folder only in the newer catalog
//   -<TAB>PATH/<TAB>SIZE              a folder only in the older catalog
//   +<TAB>PATH<TAB>SIZE               a file only in the newer catalog
//   -<TAB>PATH<TAB>SIZE               a file only in the older catalog
//   ~<TAB>PATH<TAB>OLD SIZE<TAB>NEW SIZE   a file whose size text changed, or
//                                         with records its exact size or time
//
// With exact figures, each line adds from the records the exact sizes in
// bytes and the modification times (to the nanosecond): after a +/- line's
// size BYTES<TAB>TIME, after a ~ line's sizes OLD BYTES<TAB>NEW BYTES<TAB>
// OLD TIME<TAB>NEW TIME; fields stay empty where a catalog has no record.
#pragma once

#include <string>

#include "compare/catalog_comparison.h"

namespace tallyscope {

class DifferenceText {
 public:
  explicit DifferenceText(const CatalogComparison& comparison, bool exactFigures = false)
      : comparison_(comparison), exactFigures_(exactFigures) {}

  // Appends the difference's line, LF included.
  void Append(const Difference& difference, std::string& out);

 private:
  const CatalogComparison& comparison_;
  bool exactFigures_;
  UnionIndex folder_ = kNoUnionFolder;  // whose path folderPath_ holds
  std::string folderPath_;
};

// Runs the comparison and saves its text to the file, replacing it only when
// all of it was written. Throws CatalogError when a catalog file cannot be
// read or the file cannot be written; gives the summary.
ComparisonSummary SaveDifferences(CatalogComparison& comparison, const std::string& path);

// "3 added (1 folder, 2 files), 1 removed (1 file), 2 changed; size 1.12GB -> 1.13GB"
std::string SummaryText(const ComparisonSummary& summary, const std::string& oldSize,
                        const std::string& newSize);

}  // namespace tallyscope
