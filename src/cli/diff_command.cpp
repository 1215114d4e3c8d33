// tallyscope-cli diff OLD.KT NEW.KT
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "catalog/error_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "compare/catalog_comparison.h"
#include "compare/difference_text.h"

namespace tallyscope::cli {
namespace {

// Printed by ReportParseOutcome for --help and on a usage mistake; the exit statuses it lists are
// those RunDiff returns.
constexpr const char* kDiffUsage =
    "Usage: tallyscope-cli diff [--exact|-l] OLD.KT NEW.KT\n"
    "\n"
    "Compares two catalogs of one disk, an older and a newer one, and prints one\n"
    "line per difference, in UTF-8, fields separated by TABs:\n"
    "  +  PATH/  SIZE           a folder only in NEW (nothing inside it is listed)\n"
    "  -  PATH/  SIZE           a folder only in OLD (nothing inside it is listed)\n"
    "  +  PATH   SIZE           a file only in NEW\n"
    "  -  PATH   SIZE           a file only in OLD\n"
    "  ~  PATH   OLD  NEW       a file whose size text changed (with records on\n"
    "                           both sides also: whose exact size or time did)\n"
    "PATH is relative to the catalogued folder, with '/' between its parts, so a\n"
    "catalog written on Windows (E:\\...) compares with one written here\n"
    "(/media/...). Folders come in the order of NEW's tree, those only in OLD\n"
    "where they stood; in each folder its sub-folders' lines come first.\n"
    "A summary goes to stderr when the catalogs differ.\n"
    "With --exact (-l) every line adds the exact sizes in bytes and the times\n"
    "from the catalogs' records: +/- lines BYTES and TIME, ~ lines OLD BYTES,\n"
    "NEW BYTES, OLD TIME and NEW TIME (empty where a catalog has no record).\n"
    "\n"
    "Exit status: 0 when the catalogs hold the same, 1 when they differ, 2 on\n"
    "trouble (bad arguments, a catalog file that cannot be read).\n";

// Both operands are required, so files[0] and files[1] exist when parsing yields kRun.
constexpr OperandRule kDiffOperands[] = {{"OLD.KT"}, {"NEW.KT"}};
enum DiffOption { kExactOption };
constexpr OptionRule kDiffOptions[] = {{kExactOption, 'l', "exact", ""}};
constexpr CommandSyntax kDiffSyntax = {"diff", kDiffUsage, kDiffOptions, kDiffOperands};

// Differences are buffered in out and written whenever it reaches 1 MiB, so output goes out in
// pieces instead of all at the end.
constexpr size_t kOutputChunkBytes = 1 << 20;

// Clears the buffer even when fwrite fails, and returns whether every byte went out.
bool Write(std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  text.clear();
  return written;
}

}  // namespace

int RunDiff(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kDiffSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kDiffSyntax, parsed);
  const std::vector<std::string>& files = parsed.operands;
  const bool exact = parsed.Has(kExactOption);

  // DifferenceText formats each Difference that comparison.Run reports, with the exact columns
  // when --exact is given.
  CatalogComparison comparison;
  DifferenceText text(comparison, exact);
  std::string out;
  bool written = true;
  ComparisonSummary summary;
  try {
    comparison.Open(files[0], files[1]);
    // Record problems are warnings: they go to stderr and the comparison goes on.
    for (const std::string& message : comparison.RecordMessages()) {
      std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(message).c_str());
    }
    summary = comparison.Run([&](const Difference& difference) {
      text.Append(difference, out);
      // After one failed write, no further writes are tried; the failure is reported once the
      // comparison ends.
      if (out.size() >= kOutputChunkBytes && written) written = Write(out);
    });
  } catch (const std::exception& error) {
    // Trouble, not a difference, whatever it was (out of memory too): what
    // was found so far is printed, the status says it is incomplete.
    if (written) Write(out);
    // stdout is flushed before the message, so the partial differences come out ahead of the
    // error.
    std::fflush(stdout);
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(error.what()).c_str());
    return 2;
  }
  if (written) written = Write(out);
  // fflush reports buffered write errors that fwrite did not; either way the current errno gives
  // the reason and the status is 2.
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "tallyscope-cli: cannot write the differences: %s\n",
                 SystemErrorText(errno).c_str());
    return 2;
  }
  // Identical catalogs exit 0 with nothing on stderr; otherwise the summary follows the complete,
  // flushed differences, and the status is 1.
  if (summary.Same()) return 0;
  std::fprintf(stderr, "%s\n",
               SummaryText(summary, comparison.OldSize(0), comparison.NewSize(0)).c_str());
  return 1;
}

}  // namespace tallyscope::cli
