/*
 * Runs the search command: parses the arguments into match options, an index choice and an entry
 * filter, then finds the catalogs under each PATH and hands them to SearchCollection. Each chunk
 * of hits becomes tab-separated UTF-8 lines gathered in `out` and written to stdout. Without a
 * filter, chunks are printed as they arrive. With a filter, each catalog's chunks are merged and
 * held until the search ends, then filtered, counted and printed. A failed write, or a PATH that
 * does not exist, makes the exit status 2.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/filter_options.h"
#include "cli/match_options.h"
#include "collection/catalog_discovery.h"
#include "collection/collection_search.h"
#include "collection/hit_filter.h"
#include "collection/name_index.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kSearchUsage =
    "Usage: tallyscope-cli search PATTERN PATH... [--wildcard] [--case]\n"
    "                             [--no-folder-names] [--no-index]\n"
    "                             [--larger SIZE] [--smaller SIZE]\n"
    "                             [--newer DATE] [--older DATE]\n"
    "\n"
    "Searches every catalog of a collection by name, with the find window's\n"
    "rules. PATH is a tree file, or a folder searched for tree files (.KT in\n"
    "any case; folders are walked in byte order of names). Prints one line per\n"
    "hit, in UTF-8:\n"
    "\n"
    "  TREE_FILE<TAB>FULL_PATH<TAB>SIZE_TEXT\n"
    "\n"
    "catalogs in the order found, hits in list-file order. A folder matched by\n"
    "its own name gives its header path and its tree line's size text. The count\n"
    "and any catalog skipped (no list file, damaged) go to stderr.\n"
    "\n"
    "  --wildcard          PATTERN uses * (any run of bytes) and ? (one byte),\n"
    "                      anchored at both ends: '*.txt', not '.txt'\n"
    "  --case              compare letter case (A-Z) exactly\n"
    "  --no-folder-names   test file names only\n"
    "  --no-index          scan the list files without reading or writing the\n"
    "                      index kept in $XDG_CACHE_HOME/tallyscope\n"
    "  --                  ends the options (for a PATTERN beginning with -)\n"
    TALLYSCOPE_FILTER_OPTIONS_HELP
    "\n"
    "Exit status: 0 found, 1 nothing found, 2 bad arguments (a PATH that does\n"
    "not exist among them; the other PATHs are still searched).\n";

// The one option this command adds beside the shared option specs.
enum SearchOption { kNoIndex };
constexpr OptionRule kSearchOptions[] = {
    kWildcardSpec, kCaseSpec,    kNoFolderNamesSpec, {kNoIndex, '\0', "no-index", ""},
    kLargerSpec,   kSmallerSpec, kNewerSpec,         kOlderSpec};
// Both operands are required, so a parsed command always has the pattern first and at least one
// PATH after it. The pattern alone may be empty.
constexpr OperandRule kSearchOperands[] = {
    {"PATTERN", /*required=*/true, /*repeats=*/false, /*mayBeEmpty=*/true},
    {"PATH", /*required=*/true, /*repeats=*/true}};
constexpr CommandSyntax kSearchSyntax = {"search", kSearchUsage, kSearchOptions, kSearchOperands};

// A PATH that is not there is a mistake in the arguments, not a catalog to
// skip: the others are still searched, and the exit status says so.
bool AllPathsExist(const std::vector<std::string>& paths) {
  // One stat buffer serves every path, since only the return value is used. all_of stops at the
  // first path that fails.
  struct stat info {};
  return std::all_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return ::stat(path.c_str(), &info) == 0; });
}

// The hit filter's word on a catalog, on stderr.
void ReportFilterOutcome(const std::string& treeFile, const EntryFilter& filter,
                         const HitFilterOutcome& outcome) {
  if (outcome.record == RecordState::Ignored) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(outcome.message).c_str());
  }
  // An ignored record also fails this test, so it gets both lines: the reason, then the note about
  // sizes.
  if (outcome.record != RecordState::Loaded) {
    std::fprintf(stderr,
                 "tallyscope-cli search: %s has no record: sizes come from the size texts%s\n",
                 treeFile.c_str(), filter.TestsTime() ? " and no date is known" : "");
  }
}

}  // namespace

int RunSearch(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kSearchSyntax, args);
  // Help, and any argument mistake, end here with the status that ReportParseOutcome gives.
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kSearchSyntax, parsed);
  CollectionSearchOptions options;
  options.match = MatchOptionsOf(parsed);
  options.useIndex = !parsed.Has(kNoIndex);
  std::vector<std::string> positional = parsed.operands;
  EntryFilter filter;
  std::string mistake;
  if (!FilterOf(parsed, filter, mistake)) return ReportUsageMistake(kSearchSyntax, mistake);
  // Safe to take because the operand rules require a PATTERN and at least one PATH.
  const std::string pattern = positional.front();
  // GB18030 catalogs get the pattern converted; bytes that are no UTF-8 at
  // all would become '?', a wildcard.
  if (!IsValidUtf8(pattern)) {
    std::fputs("tallyscope-cli search: PATTERN is not UTF-8 text\n", stderr);
    return 2;
  }
  positional.erase(positional.begin());
  // Only recorded here. A missing PATH still reaches DiscoverCatalogs, which lists it among the
  // skipped, and it sets the exit status only at the end.
  const bool pathsExist = AllPathsExist(positional);
  // Without a cache folder the searcher neither opens nor builds an index.
  if (options.useIndex) options.cacheDir = DefaultCacheDir();
  options.entryLocations = false;  // only full paths and sizes are printed

  const DiscoveredCatalogs found = DiscoverCatalogs(positional);
  for (const std::string& message : found.messages) {
    std::fprintf(stderr, "tallyscope-cli search: skipped %s\n", message.c_str());
  }

  std::string out;
  // After the first failed write, `written` stays false. Later output is dropped, but `out` is
  // still cleared so that it does not keep growing.
  bool written = true;
  const auto flush = [&] {
    if (!out.empty() && written) written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
  };
  // With filters the hits of each catalog are gathered and filtered once
  // the search is done, so that each record is read once.
  std::vector<HitChunk> gathered;
  // Returns whether output still works. A false return from the hit sink ends the search early.
  const auto print = [&](HitChunk&& chunk) {
    const std::string& treeFile = found.catalogs[chunk.catalog].treeFile;
    // Only the catalog's own text is converted. The tree file path goes out as the file system's
    // bytes.
    const bool utf8 = chunk.flavour.encoding == TextEncoding::Utf8;
    for (const CollectionHit& hit : chunk.hits) {
      out += treeFile;
      out += '\t';
      if (utf8) {
        out += hit.fullPath;
        out += '\t';
        out += hit.sizeText;
      } else {
        out += ToUtf8(hit.fullPath, chunk.flavour.encoding);
        out += '\t';
        out += ToUtf8(hit.sizeText, chunk.flavour.encoding);
      }
      out += '\n';
    }
    // Each chunk goes out as it comes, so that the first hits show (or
    // reach a pipe) while later catalogs are still being searched.
    flush();
    return written;
  };
  CollectionSearchSummary summary = SearchCollection(
      found.catalogs, pattern, options,
      [&](HitChunk&& chunk) {
        // Without a filter, a write failure passes straight back to SearchCollection. With a
        // filter, gathering always succeeds.
        if (!filter.Active()) return print(std::move(chunk));
        // A catalog's hits are merged into one chunk only when its chunks arrive one after
        // another. The filter then sees all of that catalog's hits at once.
        if (!gathered.empty() && gathered.back().catalog == chunk.catalog) {
          for (CollectionHit& hit : chunk.hits) gathered.back().hits.push_back(std::move(hit));
        } else {
          gathered.push_back(std::move(chunk));
        }
        return true;
      },
      [&](size_t, const std::string& message) {
        // Pending hits reach stdout before the skip message reaches stderr, so the two keep their
        // order when they share a terminal. In filter mode `out` is empty here, so skip messages
        // come before any filtered hits.
        flush();
        std::fflush(stdout);
        std::fprintf(stderr, "tallyscope-cli search: skipped %s\n", message.c_str());
      });
  if (filter.Active()) {
    // The summary counted hits before filtering. It is counted again from what FilterCatalogHits
    // leaves in each chunk.
    summary.hitCount = 0;
    for (HitChunk& chunk : gathered) {
      const std::string& treeFile = found.catalogs[chunk.catalog].treeFile;
      ReportFilterOutcome(treeFile, filter, FilterCatalogHits(treeFile, filter, chunk));
      summary.hitCount += int64_t(chunk.hits.size());
      print(std::move(chunk));
    }
  }
  flush();
  // fflush reveals write errors that stdio had buffered, and `written` reveals errors from the
  // direct fwrite calls. Either one gives status 2, and no count is printed.
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "tallyscope-cli: cannot write the results: %s\n",
                 SystemErrorText(errno).c_str());
    return 2;
  }
  std::fprintf(stderr, "%s\n", StatusText(summary.hitCount).c_str());
  // A missing PATH gives status 2 even when other PATHs found hits.
  if (!pathsExist) return 2;
  return summary.hitCount > 0 ? 0 : 1;
}

}  // namespace tallyscope::cli
