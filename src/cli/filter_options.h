// The size and date filters, shared by find and search so that both take
// them alike.
#pragma once

#include <string>

#include "cli/option_parser.h"
#include "find/entry_filter.h"

namespace tallyscope::cli {

enum FilterOption { kLargerOption = 200, kSmallerOption, kNewerOption, kOlderOption };

inline constexpr OptionRule kLargerSpec = {kLargerOption, '\0', "larger", "SIZE"};
inline constexpr OptionRule kSmallerSpec = {kSmallerOption, '\0', "smaller", "SIZE"};
inline constexpr OptionRule kNewerSpec = {kNewerOption, '\0', "newer", "DATE"};
inline constexpr OptionRule kOlderSpec = {kOlderOption, '\0', "older", "DATE"};

// A string literal, so that each command's usage text can hold it.
#define TALLYSCOPE_FILTER_OPTIONS_HELP                                                    \
  "  --larger SIZE       only entries larger than SIZE (bytes, or with k, M, G, T)\n"   \
  "  --smaller SIZE      only entries smaller than SIZE\n"                              \
  "  --newer DATE        only entries changed after DATE (YYYY-MM-DD[ HH:MM[:SS]],\n"  \
  "                      local time, or @SECONDS)\n"                                    \
  "  --older DATE        only entries changed before DATE\n"                            \
  "                      The filters use the catalog's record; without one, sizes\n"    \
  "                      come from the size texts and no date is known (stderr\n"      \
  "                      says so).\n"

// The filters as given (the last of each kind counts). False with the
// mistake ("--larger: 'x' is no size") when a value is no size or date.
bool FilterOf(const ParsedArguments& parsed, EntryFilter& filter, std::string& mistake);

}  // namespace tallyscope::cli
