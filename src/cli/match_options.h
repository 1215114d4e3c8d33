// The options that choose how names match, shared by find and search so that
// both take them alike.
#pragma once

#include "cli/option_parser.h"
#include "find/catalog_search.h"

namespace tallyscope::cli {

enum MatchOption { kWildcardOption = 100, kCaseOption, kNoFolderNamesOption };

inline constexpr OptionRule kWildcardSpec = {kWildcardOption, '\0', "wildcard", ""};
inline constexpr OptionRule kCaseSpec = {kCaseOption, '\0', "case", ""};
inline constexpr OptionRule kNoFolderNamesSpec = {kNoFolderNamesOption, '\0', "no-folder-names", ""};

// The three choices as given; the flavour is left for the catalog to set.
inline SearchOptions MatchOptionsOf(const ParsedArguments& parsed) {
  SearchOptions options;
  options.wildcards = parsed.Has(kWildcardOption);
  options.caseSensitive = parsed.Has(kCaseOption);
  options.folderNames = !parsed.Has(kNoFolderNamesOption);
  return options;
}

}  // namespace tallyscope::cli
