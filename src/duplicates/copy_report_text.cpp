/*
 * Writes copies and coverage reports as tab-separated text and builds their one-line summaries.
 * Both writers collect lines in one string and pass it to the sink whenever it reaches kPiece
 * bytes, then once more for whatever remains. They stop at the first piece the sink refuses. Paths
 * go through PathText, so catalogs in another encoding still come out as UTF-8.
 */
#include "duplicates/copy_report_text.h"

#include "catalog/encoding.h"

namespace tallyscope {
namespace {

// This is 65536 bytes. A piece is flushed once it reaches this size, so it may run past it by one
// group or line.
constexpr size_t kPiece = size_t(1) << 16;

}  // namespace

std::string PathText(const std::string& bytes, const CatalogFlavour& flavour) {
  // UTF-8 catalogs pass through without conversion.
  return flavour.encoding == TextEncoding::Utf8 ? bytes : ToUtf8(bytes, flavour.encoding);
}

bool WriteDuplicatesText(const DuplicateReport& report, const std::vector<CatalogFiles>& catalogs,
                         const TextSink& write) {
  std::string out;
  for (size_t g = 0; g < report.groups.size(); ++g) {
    const CopyGroup& group = report.groups[g];
    // A newline before every group but the first leaves one blank line between groups.
    if (g > 0) out += '\n';
    const std::string_view evidence = EvidenceName(group.evidence);
    for (const CopyMember& member : group.members) {
      out.append(evidence);
      out += '\t';
      out += catalogs[member.catalog].treeFile;
      out += '\t';
      out += PathText(member.fullPath, report.flavours[member.catalog]);
      out += '\t';
      out += member.sizeText;
      out += '\n';
    }
    // The size is tested only after a whole group, so a group never spans two pieces.
    if (out.size() >= kPiece) {
      if (!write(out)) return false;
      out.clear();
    }
  }
  // If nothing is left to write, this returns true without calling the sink.
  return out.empty() || write(out);
}

bool WriteCoverageText(const CoverageReport& report, const TextSink& write) {
  std::string out;
  for (const UncoveredEntry& entry : report.uncovered) {
    out += PathText(entry.fullPath, report.flavour);
    out += '\t';
    out += entry.sizeText;
    out += '\n';
    if (out.size() >= kPiece) {
      if (!write(out)) return false;
      out.clear();
    }
  }
  return out.empty() || write(out);
}

DuplicateTotals TotalsOf(const DuplicateReport& report) {
  DuplicateTotals totals;
  for (const CopyGroup& group : report.groups) {
    totals.files += int64_t(group.members.size());
    totals.wasted += group.wasted;
    // A single weak group makes the totals "at least", since weak sizes come from size texts'
    // lowest counts.
    totals.atLeast = totals.atLeast || group.evidence == Evidence::Weak;
  }
  return totals;
}

std::string DuplicatesSummary(const DuplicateReport& report) {
  const DuplicateTotals totals = TotalsOf(report);
  // For example: "3 groups, 7 files, 4096 bytes in copies beyond the first".
  return std::to_string(report.groups.size()) + " groups, " + std::to_string(totals.files) + " files, " +
         (totals.atLeast ? "at least " : "") + std::to_string(totals.wasted) +
         " bytes in copies beyond the first";
}

std::string CoverageSummary(const CoverageReport& report) {
  // Bytes known only by their size texts are lower bounds.
  const std::string atLeast = report.exactBytes ? "" : "at least ";
  return "covered: " + std::to_string(report.coveredFiles) + " files, " + atLeast +
         std::to_string(report.coveredBytes) + " bytes; not covered: " +
         std::to_string(report.uncoveredFiles) + " files, " + atLeast +
         std::to_string(report.uncoveredBytes) +
         " bytes; left out (below the minimum size): " + std::to_string(report.leftOut) + " files";
}

}  // namespace tallyscope
