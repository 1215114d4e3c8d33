// Copies across a collection: which files (and whole folders) exist on more
// than one disk, and which files of one disk have no copy anywhere else.
//
// Catalogs only say so much, and every answer says how sure it is. Evidence,
// strongest first:
//   hash    equal SHA-256 (and exact size);
//   exact   exact size and modification time equal, names equal ignoring
//           case (A-Z only, as the find rules fold);
//   likely  exact size and names equal;
//   weak    size text and names equal: all that catalogs without exact
//           sizes hold.
// Two files are compared by the strongest evidence both catalogs have. The
// three strong kinds come from a per-catalog source of file facts (FactsOpener
// below), which catalogs without one simply lack.
//
// Names are compared as text: a GBK catalog's names are read as UTF-8 through
// the catalog's own encoding, so 报告.txt from Windows equals 报告.txt from
// here. A GBK name that does not convert both ways unchanged is compared by
// its bytes, and then only equals the same bytes of another GBK catalog.
//
// Empty files are never copies of anything, and files below a minimum size
// are left out. A file known only by its size text is left out only when
// every count that text can stand for is below the minimum ("0KB" is 0 bytes
// exactly; "1KB" may be 1 byte or 1024).
//
// The list files are read on two threads, a catalog each at a time.
//
// Memory: every file costs 24 bytes in the sort (a size key, a 32-bit name
// hash, the catalog and the file's place), every folder some 40; names and
// paths are read again from the list files only for the files that may have
// copies. 20 million files stay well under 1 GB.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"
#include "collection/catalog_discovery.h"

namespace tallyscope {

enum class Evidence { Weak = 0, Likely = 1, Exact = 2, Hash = 3 };

// "hash", "exact", "likely", "weak".
std::string_view EvidenceName(Evidence evidence);
std::optional<Evidence> EvidenceNamed(std::string_view name);

// What a catalog may know of one file line beyond its size text.
inline constexpr int64_t kUnknownTime = std::numeric_limits<int64_t>::min();
struct FileFacts {
  int64_t size = -1;  // exact bytes; -1 unknown
  int64_t modifiedNs = kUnknownTime;
  bool hashed = false;
  std::array<uint8_t, 32> sha256{};
};

// The facts of one catalog's file lines, by their 0-based position among the
// list file's file lines (header lines not counted), in list-file order.
class CatalogFacts {
 public:
  virtual ~CatalogFacts() = default;
  // Whether this catalog can give the facts that evidence needs (weak is
  // always there: it needs only the list file).
  virtual bool Provides(Evidence evidence) const = 0;
  virtual FileFacts Facts(uint64_t fileLine) const = 0;
};

// Opens the facts of a catalog, or gives null when it has none. The default
// (an empty function) gives none for every catalog: weak evidence only.
using FactsOpener = std::function<std::unique_ptr<CatalogFacts>(const CatalogFiles& catalog)>;

struct CopyOptions {
  int64_t minSize = 1;  // bytes; 0 counts as 1: empty files are never copies
  // The weakest evidence that counts.
  Evidence evidence = Evidence::Weak;
  FactsOpener facts;
  // Called after each reading of a catalog's list file, one call at a time
  // (from whichever thread read it), with the readings done and the most
  // there will be. False stops the work: the report then says it stopped.
  std::function<bool(size_t done, size_t total)> progress;
};

// One file or folder of a group. Path and size text are the catalog's bytes.
struct CopyMember {
  size_t catalog = 0;  // index into the catalogs given
  std::string fullPath;  // a folder's ends with its separator
  std::string sizeText;  // the size text, or the exact count in decimal
  // fullPath's first headerSize bytes are the header path of the folder
  // that lists a file (of a folder: its own), as the catalog writes it; a
  // file's name begins at nameAt (a folder's nameAt is fullPath's size).
  size_t headerSize = 0;
  size_t nameAt = 0;
};

struct CopyGroup {
  Evidence evidence = Evidence::Weak;
  bool folders = false;
  int64_t bytes = 0;   // of one copy; a lower bound under weak evidence
  int64_t wasted = 0;  // held by the copies beyond the first
  std::vector<CopyMember> members;  // in catalog order, then list-file order
};

struct CatalogProblem {
  size_t catalog = 0;
  std::string message;  // as SkippedCatalogMessage makes it
};

struct DuplicateReport {
  std::vector<CopyGroup> groups;  // most wasted space first
  std::vector<CatalogFlavour> flavours;  // per catalog, to show the paths
  std::vector<CatalogProblem> skipped;
  bool evidenceAvailable = true;  // false: no catalog can give the evidence asked for
  bool stopped = false;  // the progress call said stop; nothing else holds
};

// Files are grouped by the strongest evidence first; a file in a group is not
// looked at again by weaker evidence. A folder whose whole content (names,
// sizes and sub-folders, whatever its own name) equals another folder's, by
// the weakest evidence asked for, is one member of a folder group, and the
// files and sub-folders inside it are not reported for that copy; a group
// whose every member lies inside such a folder is not reported at all.
DuplicateReport FindDuplicates(const std::vector<CatalogFiles>& catalogs, const CopyOptions& options);

struct UncoveredEntry {
  std::string fullPath;  // catalog bytes; a folder's ends with its separator
  std::string sizeText;  // the size text, or a folder's from its tree line
  bool folder = false;
  size_t headerSize = 0;  // as in CopyMember
  size_t nameAt = 0;
};

struct CoverageReport {
  CatalogFlavour flavour;  // of the catalog looked at
  std::vector<UncoveredEntry> uncovered;  // in list-file order
  int64_t coveredFiles = 0;
  int64_t coveredBytes = 0;  // exact where the catalog knows sizes, else lower bounds
  int64_t uncoveredFiles = 0;
  int64_t uncoveredBytes = 0;
  bool exactBytes = true;  // false: some bytes counted are size texts' lower bounds
  int64_t leftOut = 0;  // files below the minimum size (empty ones among them)
  std::vector<CatalogProblem> skipped;  // among the others
  std::string failure;  // the catalog itself cannot be read: why
  bool stopped = false;  // the progress call said stop; nothing else holds
};

// Every file of `catalog` without a copy in `others` (the catalog itself, if
// among them, left out), by the same evidence rules. A folder none of whose
// files has a copy is one entry.
CoverageReport CheckCoverage(const CatalogFiles& catalog, const std::vector<CatalogFiles>& others,
                             const CopyOptions& options);

}  // namespace tallyscope
