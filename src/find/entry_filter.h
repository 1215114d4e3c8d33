// Filters by exact size and modification time (--larger, --smaller, --newer,
// --older), answered from a catalog's record.
//
// Without a record the sizes are read from the size texts, which round (to
// whole kilobytes, megabytes, hundredths of gigabytes), and times are not
// known at all: a time filter then passes nothing. Callers say so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalog/catalog_record.h"
#include "catalog/text_rules.h"

namespace tallyscope {

struct EntryFilter {
  int64_t largerThan = -1;          // size > this; -1: no test
  int64_t smallerThan = -1;         // size < this; -1: no test
  int64_t newerThan = kNoTime;      // time > this
  int64_t olderThan = kNoTime;      // time < this

  bool Active() const { return largerThan >= 0 || smallerThan >= 0 || TestsTime(); }
  bool TestsTime() const { return newerThan != kNoTime || olderThan != kNoTime; }
  // An unknown time passes no time test.
  bool Passes(int64_t size, int64_t modifiedNs) const;
};

// "1500", "10k", "2M", "1.5G", "3T", "2KB", "1.12GB": bytes, with the
// factors of 1024 that size texts use. False for anything else.
bool ParseSizeArgument(std::string_view text, int64_t& bytes);
// "2024-05-01", "2024-05-01 13:45", "2024-05-01T13:45:10" in local time, or
// "@SECONDS" since 1970. False for anything else.
bool ParseDateArgument(std::string_view text, int64_t& ns);

// A list file's lines with the record's figures for each: header lines get
// their folder's, file lines their own. `figures` is null without a record,
// or where the list and the record part ways (they never do for a record
// that matched its list file).
struct FiguredLine {
  std::string_view line;
  bool header = false;
  const RecordEntry* figures = nullptr;
};
void WalkFiguredLines(std::string_view listText, const CatalogRecord* record,
                      const std::function<void(const FiguredLine&)>& onLine);

// Whether the line passes: by its figures, else (a file line without a
// record) by the size its size text stands for and no time known.
bool LinePasses(const FiguredLine& line, const EntryFilter& filter);

// The figures of the entries named in `wanted` by full path, as the
// collection search names them (a folder by its header path, a file by that
// path, the separator and its name).
std::unordered_map<std::string, RecordEntry> FiguresByPath(
    std::string_view listText, const CatalogRecord& record, const CatalogFlavour& flavour,
    const std::unordered_set<std::string>& wanted);

}  // namespace tallyscope
