// The subcommands of tallyscope-cli. Each takes its own arguments (after the
// subcommand's name) and returns the exit code: 0 success, 1 failure, 2 bad
// arguments.
#pragma once

#include <string>
#include <vector>

#include "find/entry_filter.h"

namespace tallyscope::cli {

using Arguments = std::vector<std::string>;

int RunTree(const Arguments& args);
int RunCreate(const Arguments& args);
int RunLs(const Arguments& args);
int RunFind(const Arguments& args);
int RunSearch(const Arguments& args);
// 0 same, 1 different, 2 trouble, like diff.
int RunDiff(const Arguments& args);
int RunInfo(const Arguments& args);

// Takes --larger, --smaller, --newer or --older (the value as the next
// argument or after '=') at args[k] into the filter: 1 when taken (k then
// names the value's argument), 0 when args[k] is none of them, 2 after a
// usage error has been printed for `command`.
int TakeFilterOption(const char* command, const Arguments& args, size_t& k, EntryFilter& filter);

inline constexpr const char* kFilterOptionsHelp =
    "  --larger SIZE       only entries larger than SIZE (bytes, or with k, M, G, T)\n"
    "  --smaller SIZE      only entries smaller than SIZE\n"
    "  --newer DATE        only entries changed after DATE (YYYY-MM-DD[ HH:MM[:SS]],\n"
    "                      local time, or @SECONDS)\n"
    "  --older DATE        only entries changed before DATE\n"
    "                      The filters use the catalog's record; without one, sizes\n"
    "                      come from the size texts and no date is known (stderr\n"
    "                      says so).\n";
int RunNote(const Arguments& args);

}  // namespace tallyscope::cli
