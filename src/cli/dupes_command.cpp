/*
 * Implements the dupes and coverage subcommands on top of catalog discovery and the duplicates
 * module. Both commands parse the shared --min-size and --evidence options into CopyOptions,
 * attach record facts whose messages go to stderr, and discover the catalogs under their PATH
 * operands. dupes groups copies across all the catalogs found; coverage first resolves its CATALOG
 * operand to exactly one catalog and checks its files against the others. Results go to stdout
 * through WriteOut and a final flush, while summaries and skipped catalogs go to stderr. A skipped
 * input or a PATH that does not exist turns the status into 2 even when output was produced.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "collection/catalog_discovery.h"
#include "duplicates/copy_report_text.h"
#include "duplicates/duplicates.h"
#include "duplicates/record_facts.h"

namespace tallyscope::cli {
namespace {

// Shown by --help and after mistakes; the statuses it lists are those RunDupes returns.
constexpr const char* kDupesUsage =
    "Usage: tallyscope-cli dupes PATH... [--min-size SIZE]\n"
    "                            [--evidence hash|exact|likely|weak]\n"
    "\n"
    "Finds the files that exist more than once across the catalogs under PATH\n"
    "(a tree file, or a folder searched for tree files). Prints one block per\n"
    "group, the groups holding the most space in copies first, a blank line\n"
    "between blocks, each line in UTF-8:\n"
    "\n"
    "  EVIDENCE<TAB>TREE_FILE<TAB>FULL_PATH<TAB>SIZE\n"
    "\n"
    "A folder whose whole content is the same as another's is one line (its\n"
    "path ends with a separator), not a line per file. EVIDENCE says how sure\n"
    "the match is: hash (equal SHA-256), exact (exact size and time, names\n"
    "equal ignoring case), likely (exact size and name), weak (size text and\n"
    "name: all that catalogs without records hold). SIZE is the size text under\n"
    "weak evidence, else bytes. The number of groups and files and the space\n"
    "held by the copies beyond the first go to stderr.\n"
    "\n"
    "  --min-size SIZE     leave out files smaller than SIZE (bytes, or with K,\n"
    "                      M or G for 1024, 1024^2, 1024^3; default 1: empty\n"
    "                      files are never copies). A file known only by its\n"
    "                      size text is left out when the text cannot reach SIZE.\n"
    "  --evidence LEVEL    the weakest evidence that counts (default weak)\n"
    "  --                  ends the options\n"
    "\n"
    "Exit status: 0 copies found, 1 none, 2 trouble (a PATH that does not exist,\n"
    "a catalog that cannot be read).\n";

constexpr const char* kCoverageUsage =
    "Usage: tallyscope-cli coverage CATALOG.KT PATH... [--min-size SIZE]\n"
    "                               [--evidence hash|exact|likely|weak]\n"
    "\n"
    "Lists every file of CATALOG that has no copy in the catalogs under PATH\n"
    "(CATALOG itself left out), by the evidence rules of dupes, one line each\n"
    "in list-file order, in UTF-8:\n"
    "\n"
    "  FULL_PATH<TAB>SIZE\n"
    "\n"
    "A folder none of whose files has a copy is one line, its path ending with\n"
    "a separator. Files below --min-size (empty files always) are left out. The\n"
    "files and bytes covered and not covered go to stderr (bytes are lower\n"
    "bounds where only size texts are known).\n"
    "\n"
    "  --min-size SIZE     as for dupes\n"
    "  --evidence LEVEL    the weakest evidence that counts (default weak)\n"
    "  --                  ends the options\n"
    "\n"
    "Exit status: 0 every file has a copy, 1 some file has none, 2 trouble.\n";

// Both commands share this option table, so the ids parse the same way in each.
enum CopyOption { kMinSize, kEvidence };
constexpr OptionRule kCopyOptions[] = {{kMinSize, '\0', "min-size", "SIZE"},
                                       {kEvidence, '\0', "evidence", "LEVEL"}};
constexpr OperandRule kDupesOperands[] = {{"PATH", /*required=*/true, /*repeats=*/true}};
constexpr CommandSyntax kDupesSyntax = {"dupes", kDupesUsage, kCopyOptions, kDupesOperands};
// CATALOG comes first and only once, so coverage treats operands.front() as the catalog and the
// rest as PATHs.
constexpr OperandRule kCoverageOperands[] = {{"CATALOG", /*required=*/true, /*repeats=*/false},
                                             {"PATH", /*required=*/true, /*repeats=*/true}};
constexpr CommandSyntax kCoverageSyntax = {"coverage", kCoverageUsage, kCopyOptions,
                                           kCoverageOperands};

// "4096", "4K", "1.5M" is not taken: sizes are whole bytes or whole units.
bool ParseSize(const std::string& text, int64_t& bytes) {
  // A limit of 15 digits keeps stoll well inside the int64 range before any shift.
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 15) return false;
  int64_t value = std::stoll(text.substr(0, digits));
  std::string unit = text.substr(digits);
  // A unit written as KB, KiB or kB is cut to its first letter; lowercase k is accepted, but m and
  // g are not.
  if (unit.size() >= 2 && (unit.substr(1) == "B" || unit.substr(1) == "iB")) unit.resize(1);
  int shift = 0;
  if (unit == "K" || unit == "k") shift = 10;
  else if (unit == "M") shift = 20;
  else if (unit == "G") shift = 30;
  else if (!unit.empty() && unit != "B") return false;
  // Rejects values whose shifted result would pass 2^62: "4G" gives shift 30 and 4 << 30 =
  // 4294967296 bytes, while any count above 2^32 with G fails.
  if (value > (int64_t(1) << (62 - shift))) return false;
  bytes = value << shift;
  return true;
}

// On a bad value, prints the mistake with the usage, stores the status that ReportUsageMistake
// returns (2) and returns false; options that are not given keep their defaults.
bool ReadCopyOptions(const CommandSyntax& syntax, const ParsedArguments& parsed,
                     CopyOptions& options, int& status) {
  if (parsed.Has(kMinSize) && !ParseSize(parsed.Value(kMinSize), options.minSize)) {
    status = ReportUsageMistake(syntax, "SIZE is not a size: '" + parsed.Value(kMinSize) + "'");
    return false;
  }
  if (parsed.Has(kEvidence)) {
    const std::optional<Evidence> evidence = EvidenceNamed(parsed.Value(kEvidence));
    if (!evidence) {
      status = ReportUsageMistake(syntax, "LEVEL is hash, exact, likely or weak, not '" +
                                              parsed.Value(kEvidence) + "'");
      return false;
    }
    options.evidence = *evidence;
  }
  return true;
}

// A PATH that does not exist does not stop the command; it only decides the exit status once the
// output is written. all_of stops at the first path that stat cannot find.
bool AllPathsExist(const std::vector<std::string>& paths) {
  struct stat info {};
  return std::all_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return ::stat(path.c_str(), &info) == 0; });
}

bool WriteOut(std::string_view text) {
  // Empty text counts as written without calling fwrite.
  return text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

bool FinishOutput(std::string_view command) {
  // Buffered write errors show up at the flush, and errno then gives the reason.
  if (std::fflush(stdout) == 0) return true;
  std::fprintf(stderr, "tallyscope-cli %.*s: cannot write the results: %s\n", int(command.size()),
               command.data(), SystemErrorText(errno).c_str());
  return false;
}

void ReportSkipped(std::string_view command, const std::vector<CatalogProblem>& skipped) {
  for (const CatalogProblem& problem : skipped) {
    std::fprintf(stderr, "tallyscope-cli %.*s: skipped %s\n", int(command.size()), command.data(),
                 problem.message.c_str());
  }
}

void ReportMissingEvidence(std::string_view command, Evidence evidence) {
  std::fprintf(stderr,
               "tallyscope-cli %.*s: no catalog holds what %.*s evidence needs; "
               "nothing can match\n",
               int(command.size()), command.data(), int(EvidenceName(evidence).size()),
               EvidenceName(evidence).data());
}

// Catalogs with a record give exact sizes and times (and hashes when made
// with --hash); one whose record is ignored still counts by its size texts.
FactsOpener RecordFactsFor(std::string_view command) {
  // The lambda holds the command as a string_view; both callers pass string literals, which
  // outlive it.
  return RecordFactsOpener([command](const std::string& message) {
    std::fprintf(stderr, "tallyscope-cli %.*s: %s\n", int(command.size()), command.data(),
                 WithFullStop(message).c_str());
  });
}

}  // namespace

int RunDupes(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kDupesSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kDupesSyntax, parsed);
  CopyOptions options;
  int status = 0;
  if (!ReadCopyOptions(kDupesSyntax, parsed, options, status)) return status;
  options.facts = RecordFactsFor("dupes");
  // Checked before discovery, so a PATH that does not exist still lets the others produce output,
  // but the run ends in status 2.
  const bool pathsExist = AllPathsExist(parsed.operands);
  // Each discovery message is a skipped PATH, printed now and counted against the status later.
  const DiscoveredCatalogs found = DiscoverCatalogs(parsed.operands);
  for (const std::string& message : found.messages) {
    std::fprintf(stderr, "tallyscope-cli dupes: skipped %s\n", message.c_str());
  }
  const DuplicateReport report = FindDuplicates(found.catalogs, options);
  ReportSkipped("dupes", report.skipped);
  // The evidence warning is given only when some catalog was found; with none, there is nothing to
  // match anyway.
  if (!report.evidenceAvailable && !found.catalogs.empty()) ReportMissingEvidence("dupes", options.evidence);

  // A failed write ends with 2 before the summary, since the listing on stdout is incomplete.
  if (!WriteDuplicatesText(report, found.catalogs, WriteOut) || !FinishOutput("dupes")) return 2;
  std::fprintf(stderr, "%s\n", DuplicatesSummary(report).c_str());
  // Trouble outranks the result: copies found among the readable catalogs still give 2 if any PATH
  // was skipped or does not exist.
  if (!pathsExist || !found.messages.empty() || !report.skipped.empty()) return 2;
  // Otherwise, 0 means at least one group of copies and 1 means none.
  return report.groups.empty() ? 1 : 0;
}

int RunCoverage(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kCoverageSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kCoverageSyntax, parsed);
  CopyOptions options;
  int status = 0;
  if (!ReadCopyOptions(kCoverageSyntax, parsed, options, status)) return status;
  options.facts = RecordFactsFor("coverage");
  const std::string& treeFile = parsed.operands.front();
  // The PATHs are every operand after CATALOG.
  const std::vector<std::string> paths(parsed.operands.begin() + 1, parsed.operands.end());
  const bool pathsExist = AllPathsExist(paths);
  const DiscoveredCatalogs self = DiscoverCatalogs({treeFile});
  // CATALOG must resolve to exactly one catalog; a folder holding several, or none, gives status
  // 2.
  if (self.catalogs.size() != 1) {
    for (const std::string& message : self.messages) {
      std::fprintf(stderr, "tallyscope-cli coverage: %s\n", message.c_str());
    }
    // When discovery gave no reason, a message naming the path still explains the failure.
    if (self.messages.empty()) {
      std::fprintf(stderr, "tallyscope-cli coverage: no catalog at \"%s\"\n", treeFile.c_str());
    }
    return 2;
  }
  const DiscoveredCatalogs found = DiscoverCatalogs(paths);
  for (const std::string& message : found.messages) {
    std::fprintf(stderr, "tallyscope-cli coverage: skipped %s\n", message.c_str());
  }
  const CoverageReport report = CheckCoverage(self.catalogs.front(), found.catalogs, options);
  // A failure reported by CheckCoverage ends the run before any output, with status 2.
  if (!report.failure.empty()) {
    std::fprintf(stderr, "tallyscope-cli coverage: %s\n", report.failure.c_str());
    return 2;
  }
  ReportSkipped("coverage", report.skipped);

  if (!WriteCoverageText(report, WriteOut) || !FinishOutput("coverage")) return 2;
  std::fprintf(stderr, "%s\n", CoverageSummary(report).c_str());
  if (!pathsExist || !found.messages.empty() || !report.skipped.empty()) return 2;
  // Files below --min-size never count as uncovered, so 0 means every counted file had a copy.
  return report.uncoveredFiles == 0 ? 0 : 1;
}

}  // namespace tallyscope::cli
