/*
 * Searches a catalog's list file, or a saved results file, for a name pattern and prints the
 * matching lines under their folder headers. RunFind parses the match options and the size/date
 * filter, opens a SearchSession and converts the pattern into the session's encoding. It then runs
 * either the session's own search or FilteredSearch, which adds the catalog record's figures to
 * each line. Both paths feed ResultPrinter, which buffers lines and converts GB18030 chunks to
 * UTF-8 before writing them. The hit count goes to stderr, and the exit status is 0 when something
 * was found, 1 when nothing was found and 2 on trouble.
 */
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "catalog/catalog_file.h"
#include "catalog/catalog_record.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/filter_options.h"
#include "cli/match_options.h"
#include "find/catalog_search.h"
#include "find/search_session.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kFindUsage =
    "Usage: tallyscope-cli find CATALOG.KT PATTERN [--wildcard] [--case]\n"
    "                           [--no-folder-names] [--within FILE]\n"
    "                           [--larger SIZE] [--smaller SIZE]\n"
    "                           [--newer DATE] [--older DATE]\n"
    "\n"
    "Searches the catalog's list file (CATALOG.kl) by name, as the find window\n"
    "does, and prints the matching lines, each file preceded once by the header\n"
    "line of its folder. Files are tested by their name, folders by their own\n"
    "name (the last component of the header's path). The count goes to stderr.\n"
    "\n"
    "  --wildcard          PATTERN uses * (any run of bytes) and ? (one byte),\n"
    "                      anchored at both ends: '*.txt', not '.txt'\n"
    "  --case              compare letter case (A-Z) exactly\n"
    "  --no-folder-names   test file names only; headers show as context\n"
    "  --within FILE       search FILE (earlier results: this command's output, or\n"
    "                      results saved as text) instead of the list file; FILE\n"
    "                      is read as UTF-8 when it is valid UTF-8, else GB18030\n"
    "  --                  ends the options (for a PATTERN beginning with -)\n"
    TALLYSCOPE_FILTER_OPTIONS_HELP
    "\n"
    "PATTERN is taken in UTF-8 and converted to GB18030 for a catalog written on\n"
    "Chinese Windows; results are printed in UTF-8. A plain PATTERN is found\n"
    "anywhere in a name; an empty one finds nothing. When nothing is found the\n"
    "line \"没有找到任何相关文件\" is printed.\n"
    "\n"
    "Exit status: 0 found, 1 nothing found, 2 bad arguments or an unreadable\n"
    "list file.\n";

// 1 MiB (1048576 bytes). A chunk is flushed once it reaches this size, so it can exceed it by the
// last line appended.
constexpr size_t kOutputChunkBytes = size_t(1) << 20;

enum FindOption { kWithin };
constexpr OptionRule kFindOptions[] = {
    kWildcardSpec, kCaseSpec,     kNoFolderNamesSpec, {kWithin, '\0', "within", "FILE"},
    kLargerSpec,   kSmallerSpec,  kNewerSpec,         kOlderSpec};
constexpr OperandRule kFindOperands[] = {
    {"CATALOG.KT"}, {"PATTERN", /*required=*/true, /*repeats=*/false, /*mayBeEmpty=*/true}};
constexpr CommandSyntax kFindSyntax = {"find", kFindUsage, kFindOptions, kFindOperands};

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
void ReportUnreadable(const std::string& path) {
  std::fprintf(stderr, "tallyscope-cli: %s\n",
               WithFullStop(CatalogFileErrorMessage(path, errno)).c_str());
}

// Result lines for the terminal, written in chunks that end at a line break
// (never part of a GB18030 character), so that each converts on its own.
class ResultPrinter {
 public:
  explicit ResultPrinter(TextEncoding encoding) : encoding_(encoding) {}

  // Every line gets its own '\n', so a chunk always ends at a line break and never splits a
  // multi-byte character.
  void Line(std::string_view line) {
    out_.append(line);
    out_ += '\n';
    if (out_.size() >= kOutputChunkBytes) Flush();
  }

  // False when stdout could not take everything.
  bool Finish() {
    // Writes whatever is left, then flushes stdio. The result is false if that flush failed or if
    // any earlier chunk was written short.
    Flush();
    return std::fflush(stdout) == 0 && written_;
  }

 private:
  void Flush() {
    // After one short write, written_ stays false and later chunks are dropped instead of written,
    // so the output does not continue past a gap.
    if (out_.empty() || !written_) return;
    // Only GB18030 text is converted; any other encoding is written as it is.
    if (encoding_ == TextEncoding::Gb18030) out_ = ToUtf8(out_, encoding_);
    written_ = std::fwrite(out_.data(), 1, out_.size(), stdout) == out_.size();
    out_.clear();
  }

  TextEncoding encoding_;
  std::string out_;
  bool written_ = true;
};

// The search with filters: the walk of the window's search over the list
// file, each line also passing the filters by its record's figures.
bool FilteredSearch(const std::string& treeFile, const EntryFilter& filter,
                    SearchOptions options, const SearchSession& session,
                    const std::string& pattern, ResultPrinter& printer, SearchTally& tally) {
  // The record supplies the sizes and times that the filter tests. When the record is ignored, its
  // message is printed. When no record is loaded at all, a notice explains that sizes come from
  // the size texts and, for a date filter, that no date is known. The search goes on in both
  // cases.
  const RecordLoad load = LoadCatalogRecord(treeFile);
  if (load.state == RecordState::Ignored) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(load.message).c_str());
  }
  if (!load.Loaded()) {
    std::fprintf(stderr, "tallyscope-cli find: without a record sizes come from the size texts%s\n",
                 filter.TestsTime() ? " and no date is known" : "");
  }
  std::string list;
  // UINT64_MAX puts no limit on how much is read. The error is returned as a value and placed in
  // errno, so the caller's ReportUnreadable prints the right reason.
  const int error = ReadCatalogFile(session.path(), UINT64_MAX, /*endAtNul=*/false, list);
  if (error != 0) {
    errno = error;
    return false;
  }
  // The matcher compares in the session's flavour, the same one the unfiltered search uses.
  options.flavour = session.flavour();
  const LineMatcher matcher(pattern, options);
  std::string_view header;
  bool headerShown = false;
  bool first = true;
  // The record is passed as a null pointer when it was not loaded.
  WalkFiguredLines(list, load.Loaded() ? &load.record : nullptr, [&](const FiguredLine& line) {
    // The list's first line is handled as a folder header even if it is not marked as one, and
    // IsHit is told when it is that first line.
    const bool firstLine = first;
    first = false;
    // Each header starts a new folder context. headerShown is reset so that the first matching
    // file below it prints this header once.
    if (line.header || firstLine) {
      header = line.line;
      headerShown = false;
      // With --no-folder-names the header is never tested; it is only kept as context for the
      // files below it.
      if (!options.folderNames || !matcher.IsHit(line.line, firstLine)) return;
      if (!LinePasses(line, filter)) return;
      printer.Line(line.line);
      headerShown = true;
      ++tally.hitCount;
      ++tally.resultLineCount;
      return;
    }
    // A file line counts only if it matches the name and also passes the filter. Its header is
    // printed before the first such file and counts as a result line but not as a hit. For
    // example, two matching files under a header that does not match add 2 to hitCount and 3 to
    // resultLineCount.
    if (!matcher.IsHit(line.line) || !LinePasses(line, filter)) return;
    if (!headerShown) {
      printer.Line(header);
      headerShown = true;
      ++tally.resultLineCount;
    }
    printer.Line(line.line);
    ++tally.hitCount;
    ++tally.resultLineCount;
  });
  return true;
}

}  // namespace

// Argument, filter and pattern mistakes return early with status 2 or the status from the usage
// report. The search then runs, followed by the result lines, an optional no-results line and the
// count.
int RunFind(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kFindSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kFindSyntax, parsed);
  const SearchOptions options = MatchOptionsOf(parsed);
  EntryFilter filter;
  std::string mistake;
  if (!FilterOf(parsed, filter, mistake)) return ReportUsageMistake(kFindSyntax, mistake);
  // Results files carry no record, so they cannot be filtered by size or date.
  if (parsed.Has(kWithin) && filter.Active()) {
    return ReportUsageMistake(kFindSyntax,
                              "--within takes no size or date filter (results carry no record)");
  }

  // Here, unlike the window, a file that cannot be read is an error.
  SearchSession session = parsed.Has(kWithin)
                              ? SearchSession::ForResultsFile(parsed.Value(kWithin))
                              : SearchSession::ForCatalog(parsed.operands[0]);
  if (!session.Open()) {
    ReportUnreadable(session.path());
    return 2;
  }
  // A non-empty unconvertible part means the pattern cannot be searched. Either the pattern is not
  // UTF-8, or it holds a character that GB18030 cannot encode. Both cases exit with 2.
  const CatalogText pattern = session.PatternBytes(parsed.operands[1]);
  if (!pattern.unconvertible.empty()) {
    if (!IsValidUtf8(pattern.unconvertible)) {
      std::fputs("tallyscope-cli find: PATTERN is not UTF-8 text\n", stderr);
    } else {
      std::fprintf(stderr,
                   "tallyscope-cli find: PATTERN holds the character %s (%s), which this "
                   "catalog's encoding (GB18030) cannot hold\n",
                   CharacterName(pattern.unconvertible).c_str(), pattern.unconvertible.c_str());
    }
    return 2;
  }

  ResultPrinter printer(session.flavour().encoding);
  SearchTally tally;
  // The filtered path reads the tree file given as the first operand so that it can load the
  // record. The unfiltered path leaves the whole walk to the session.
  if (filter.Active()) {
    if (!FilteredSearch(parsed.operands[0], filter, options, session, pattern.bytes, printer,
                        tally)) {
      ReportUnreadable(session.path());
      return 2;
    }
  } else if (!session.Search(pattern.bytes, options,
                             [&](std::string_view line) { printer.Line(line); }, tally)) {
    ReportUnreadable(session.path());
    return 2;
  }
  // The no-results line is made in the session's encoding and goes through the printer, which
  // converts it like any other line.
  if (tally.resultLineCount == 0) printer.Line(NoResultsLine(session.flavour().encoding));
  // A failed write to stdout is trouble, status 2, not "nothing found".
  if (!printer.Finish()) {
    std::fprintf(stderr, "tallyscope-cli: cannot write the results: %s\n",
                 SystemErrorText(errno).c_str());
    return 2;
  }
  std::fprintf(stderr, "%s\n", StatusText(tally.hitCount).c_str());
  return tally.hitCount > 0 ? 0 : 1;
}

}  // namespace tallyscope::cli
