// The text of a copies report and of a coverage report: what tallyscope-cli
// dupes and coverage write, and what the window saves, the same bytes.
//
// dupes: one group a block, largest waste first, blank line between groups,
//   EVIDENCE<TAB>TREE_FILE<TAB>FULL_PATH<TAB>SIZE
// coverage: one line for each file or whole folder without a copy,
//   FULL_PATH<TAB>SIZE
// Paths of GBK catalogs are written as UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/duplicates.h"

namespace tallyscope {

// Hands the text on in pieces of some 64 KB; false from write ends it, and
// is given back.
using TextSink = std::function<bool(std::string_view piece)>;

bool WriteDuplicatesText(const DuplicateReport& report, const std::vector<CatalogFiles>& catalogs,
                         const TextSink& write);
bool WriteCoverageText(const CoverageReport& report, const TextSink& write);

// The one-line summaries the command writes to standard error.
std::string DuplicatesSummary(const DuplicateReport& report);
std::string CoverageSummary(const CoverageReport& report);

struct DuplicateTotals {
  int64_t files = 0;
  int64_t wasted = 0;
  bool atLeast = false;  // some group counts by size texts' lower bounds
};
DuplicateTotals TotalsOf(const DuplicateReport& report);

// A path of a catalog as UTF-8 text.
std::string PathText(const std::string& bytes, const CatalogFlavour& flavour);

}  // namespace tallyscope
