/*
 * Runs the ls command: it parses the operands, loads the tree file, picks the folder, and prints
 * its rows as tab-separated text followed by the folder and file counts. The folder is chosen
 * either by a node index or by a path, and the path is converted to the catalog's text encoding
 * before the lookup. DetectCatalogFlavour chooses that encoding from the loaded tree and a sample
 * of the list file's start, and every name is converted back to UTF-8 for output. With -l the
 * catalog's record is loaded after the listing, and RowFigures pairs its entries with the rows by
 * position.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browser/folder_listing.h"
#include "browser/folder_lookup.h"
#include "browser/record_rows.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_names.h"
#include "catalog/catalog_record.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "catalog/tree_file.h"
#include "cli/command_line.h"
#include "cli/commands.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kLsUsage =
    "Usage: tallyscope-cli ls [-l] CATALOG.KT [FOLDER]\n"
    "\n"
    "Lists one folder of a catalog as the browser shows it: the address, then one\n"
    "row per entry (d: sub-folder, z: ZIP archive, -: file; name; size text),\n"
    "then the numbers of folders and files. With -l each row adds the exact size\n"
    "in bytes and the modification time from the catalog's record; a catalog\n"
    "without one leaves those two fields empty and says so on stderr.\n"
    "\n"
    "FOLDER is the folder's path below the catalogued folder (Albums/2004; '/' or\n"
    "'\\' between names) or its absolute node index, a number as the lines of\n"
    "'tallyscope-cli tree' count from 0. Without it the catalogued folder is\n"
    "listed. For a folder named by a number, write ./NAME.\n";

constexpr OperandRule kLsOperands[] = {{"CATALOG.KT"}, {"FOLDER", /*required=*/false}};
enum LsOption { kLongOption };
constexpr OptionRule kLsOptions[] = {{kLongOption, 'l', "", ""}};
constexpr CommandSyntax kLsSyntax = {"ls", kLsUsage, kLsOptions, kLsOperands};

// Only a nonempty run of ASCII digits counts as an index, so "./12" or "1a" is taken as a path;
// this is how a folder named by a number is reached.
bool IsIndexText(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Rejects numbers above INT32_MAX as well as those strtoull cannot hold, so "99999999999" fails
// here and RunLs reports it as a usage mistake rather than as an invalid index.
bool ParseIndex(const std::string& text, NodeIndex& index) {
  if (!IsIndexText(text)) return false;
  // strtoull sets errno only on failure, so a stale nonzero value left from earlier would reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || value > static_cast<unsigned long long>(INT32_MAX)) return false;
  index = static_cast<NodeIndex>(value);
  return true;
}

// fwrite with an explicit size also writes bytes after an embedded NUL, which fputs would drop.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Adds the two -l fields: a tab, the byte count, a tab, then the time without nanoseconds. A null
// entry (no record, or more rows than figures) still adds both tabs, so every row keeps the same
// number of columns.
void AppendExact(std::string& out, const RecordEntry* entry) {
  out += '\t';
  if (entry == nullptr) {
    out += '\t';
    return;
  }
  out += std::to_string(entry->size);
  out += '\t';
  out += RecordTimeText(entry->modifiedNs, /*withNanoseconds=*/false);
}

}  // namespace

int RunLs(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kLsSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kLsSyntax, parsed);
  const std::vector<std::string>& operands = parsed.operands;
  const bool exact = parsed.Has(kLongOption);
  NodeIndex index = 0;
  // Settled before loading, so an oversized index fails without reading the catalog; a path
  // operand waits until the catalog's encoding is known.
  const bool byIndex = operands.size() == 2 && IsIndexText(operands[1]);
  if (byIndex && !ParseIndex(operands[1], index)) {
    return ReportUsageMistake(kLsSyntax, "no node index can be as large as " + operands[1]);
  }
  const std::string& treeFile = operands[0];
  CatalogTree tree;
  try {
    LoadTreeFile(treeFile, tree);
  } catch (const CatalogError& error) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(error.what()).c_str());
    return 1;
  }
  // Only an index given as an operand, or the default 0, is checked here; an index from
  // FindFolderByPath below is used as found.
  if (index >= tree.Size()) {  // an empty tree file has no node 0 either
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop("Invalid index").c_str());
    return 1;
  }

  // The tree is in memory already: only the list file's start is read here.
  std::string listSample;
  // A list file that cannot be read gives detection an empty sample rather than a partial one, and
  // the failure is not reported at this point.
  if (ReadCatalogFilePrefix(ListFilePathFor(treeFile), kListFileSampleBytes, listSample) != 0) {
    listSample.clear();
  }
  const CatalogFlavour flavour = DetectCatalogFlavour(tree.Storage(), listSample);
  if (operands.size() == 2 && !byIndex) {
    const std::string& path = operands[1];
    // Only a GB18030 catalog needs the path checked as UTF-8 before FromUtf8 converts it; with
    // other encodings the path goes straight to conversion.
    if (flavour.encoding == TextEncoding::Gb18030 && !IsValidUtf8(path)) {
      std::fputs("tallyscope-cli ls: FOLDER is not UTF-8 text\n", stderr);
      return 2;
    }
    index = FindFolderByPath(tree, FromUtf8(path, flavour.encoding));
    if (index == kNoNode) {
      std::fprintf(stderr, "tallyscope-cli: No folder '%s' in %s.\n", path.c_str(),
                   AbsolutePath(treeFile).c_str());
      return 1;
    }
  }
  // ListFolder reads the list file itself; listing.ioError is checked only after the rows are
  // built, so rows read before a failure are still printed.
  const FolderListing listing = ListFolder(tree, index, ListFilePathFor(treeFile), flavour);

  RecordLoad record;
  std::vector<const RecordEntry*> figures;
  if (exact) {
    // The record is read only with -l; Ignored and Absent each print a warning, but the listing
    // still prints, with the exact fields left empty.
    record = LoadCatalogRecord(treeFile);
    if (record.state == RecordState::Ignored) {
      std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(record.message).c_str());
    } else if (record.state == RecordState::Absent) {
      std::fputs("tallyscope-cli ls: the catalog has no record: exact sizes and dates are unknown\n",
                 stderr);
    }
    if (record.Loaded()) figures = RowFigures(record.record, tree, index, listing);
  }
  size_t row = 0;
  std::string out = "Address: " + ToUtf8(listing.address, flavour.encoding) + "\n";
  for (const EntryRow& entry : listing.entries) {
    out += entry.kind == EntryKind::Folder ? 'd' : entry.kind == EntryKind::Archive ? 'z' : '-';
    out += '\t';
    out += ToUtf8(entry.name, flavour.encoding);
    out += '\t';
    out += ToUtf8(entry.sizeText, flavour.encoding);
    // figures is matched to rows by position; when it is shorter, or empty because no record
    // loaded, the remaining rows get empty fields.
    if (exact) AppendExact(out, row < figures.size() ? figures[row] : nullptr);
    ++row;
    out += '\n';
  }
  // On a read error the rows gathered so far are flushed before the message goes to stderr, so
  // they come first, and the counts are left out.
  if (listing.ioError) {
    Print(out);
    std::fflush(stdout);
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(*listing.ioError).c_str());
    return 1;
  }
  // The two count lines carry fixed labels that do not pass through ToUtf8.
  out += std::to_string(listing.folderCount) + "个文件夹\n";
  out += std::to_string(listing.FileCount()) + "个文件\n";
  Print(out);
  return 0;
}

}  // namespace tallyscope::cli
