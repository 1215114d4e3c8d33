// tallyscope-cli info CATALOG.KT [--json] and tallyscope-cli note CATALOG.KT TEXT
#include <cinttypes>
#include <cstdio>
#include <string>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_record.h"
#include "catalog/catalog_summary.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "catalog/text_rules.h"
#include "catalog/tree_file.h"
#include "cli/command_line.h"
#include "cli/commands.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kInfoUsage =
    "Usage: tallyscope-cli info CATALOG.KT [--json]\n"
    "\n"
    "Prints what a catalog knows of itself: the volume it was made of (label,\n"
    "UUID, file system, source, capacity, free space), the catalogued folder,\n"
    "when and by which version it was made, how long the scan took, whether it\n"
    "ran to its end or was cancelled, the number of problems it met, the note,\n"
    "and the numbers of folders and files and the total size. A catalog without\n"
    "a record (an older one, one written on Windows) shows its counts and the\n"
    "size text of its total only. With --json the same as one JSON object.\n";

constexpr const char* kNoteUsage =
    "Usage: tallyscope-cli note CATALOG.KT TEXT\n"
    "\n"
    "Sets the note kept in the catalog's record (CATALOG.kr), such as where the\n"
    "disc is kept; an empty TEXT removes it. The record is replaced as a whole,\n"
    "so an interrupted save leaves the old note. For a TEXT beginning with -,\n"
    "write -- before it.\n";

// Text for JSON: quotes, backslashes and control bytes escaped; bytes that
// are no UTF-8 become U+FFFD, so the output is always valid JSON.
std::string Json(std::string_view text) {
  // First pass: ASCII bytes are copied as they are. A valid multi-byte sequence is copied whole,
  // using the length from Utf8CharacterLength. Each byte that does not start a valid sequence
  // becomes one U+FFFD, and the scan moves on by a single byte.
  std::string valid;
  for (size_t i = 0; i < text.size();) {
    if (uint8_t(text[i]) < 0x80) {
      valid += text[i++];
    } else if (const size_t length = Utf8CharacterLength(text, i); length > 0) {
      valid += text.substr(i, length);
      i += length;
    } else {
      valid += "\xEF\xBF\xBD";
      ++i;
    }
  }
  std::string out = "\"";
  // Second pass: only quote, backslash and bytes below 0x20 need escaping. Bytes of multi-byte
  // characters are 0x80 or above, so they pass through unchanged.
  for (const char c : valid) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (uint8_t(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uint8_t(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Negative values stand for unknown and become JSON null.
std::string Number(int64_t value) { return value < 0 ? "null" : std::to_string(value); }

// Exact bytes first, then the size text with its leading spaces trimmed; a negative count reads
// "unknown".
std::string BytesText(int64_t bytes) {
  if (bytes < 0) return "unknown";
  std::string size = FormatSizeText(bytes);
  const size_t start = size.find_first_not_of(' ');
  return std::to_string(bytes) + " bytes (" + size.substr(start) + ")";
}

// Nanoseconds are shown as seconds with three decimals, for example 1500000000 becomes "1.500 s".
// A negative value reads "unknown".
std::string DurationText(int64_t ns) {
  if (ns < 0) return "unknown";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", double(ns) / 1e9);
  return text;
}

// The volume fields and the note appear only when a record was loaded; otherwise "Record: none"
// stands in their place. The counts are always printed. The total uses exact bytes when they are
// known and otherwise the size text, converted from the catalog's encoding.
std::string PlainText(const std::string& catalog, const RecordLoad& load, const CatalogSummary& totals,
                      TextEncoding encoding) {
  std::string out = "Catalog: " + catalog + "\n";
  if (load.Loaded()) {
    const VolumeRecord& v = load.record.volume;
    out += "Folder: " + v.path + "\n";
    out += "Label: " + v.label + "\n";
    out += "UUID: " + v.uuid + "\n";
    out += "File system: " + v.fileSystem + "\n";
    out += "Source: " + v.source + "\n";
    out += "Capacity: " + BytesText(v.capacity) + "\n";
    out += "Free: " + BytesText(v.freeSpace) + "\n";
    out += "Catalogued: " + RecordTimeText(v.cataloguedAt, /*withNanoseconds=*/false) + "\n";
    out += "Duration: " + DurationText(v.durationNs) + "\n";
    out += "Program version: " + v.programVersion + "\n";
    out += std::string("Scan: ") + (v.complete ? "complete" : "cancelled (partial)") + "\n";
    out += "Problems: " + std::to_string(v.problems) + "\n";
  } else {
    out += "Record: none\n";
  }
  out += "Folders: " + std::to_string(totals.folders) + "\n";
  out += "Files: " + std::to_string(totals.files) + "\n";
  out += "Total: " +
         (totals.bytes >= 0 ? BytesText(totals.bytes) : ToUtf8(totals.sizeText, encoding)) + "\n";
  if (load.Loaded()) out += "Note: " + load.record.volume.note + "\n";
  return out;
}

// The JSON keys mirror the plain text. catalog, record, folders, files, total and totalText are
// always present. The volume keys are present only with a record. total is null when the byte
// count is unknown, so totalText carries the size.
std::string JsonText(const std::string& catalog, const RecordLoad& load, const CatalogSummary& totals,
                     TextEncoding encoding) {
  std::string out = "{\"catalog\":" + Json(catalog);
  out += std::string(",\"record\":") + (load.Loaded() ? "true" : "false");
  if (load.Loaded()) {
    const VolumeRecord& v = load.record.volume;
    out += ",\"folder\":" + Json(v.path);
    out += ",\"label\":" + Json(v.label);
    out += ",\"uuid\":" + Json(v.uuid);
    out += ",\"fileSystem\":" + Json(v.fileSystem);
    out += ",\"source\":" + Json(v.source);
    out += ",\"capacity\":" + Number(v.capacity);
    out += ",\"freeSpace\":" + Number(v.freeSpace);
    out += ",\"catalogued\":" + Json(RecordTimeText(v.cataloguedAt, false));
    // kNoTime becomes null, while the readable "catalogued" text still comes from RecordTimeText.
    out += ",\"cataloguedNs\":" + (v.cataloguedAt == kNoTime ? "null" : std::to_string(v.cataloguedAt));
    out += ",\"durationNs\":" + Number(v.durationNs);
    out += ",\"programVersion\":" + Json(v.programVersion);
    out += std::string(",\"complete\":") + (v.complete ? "true" : "false");
    out += ",\"problems\":" + std::to_string(v.problems);
    out += ",\"note\":" + Json(v.note);
  }
  out += ",\"folders\":" + std::to_string(totals.folders);
  out += ",\"files\":" + std::to_string(totals.files);
  out += ",\"total\":" + Number(totals.bytes);
  out += ",\"totalText\":" + Json(ToUtf8(totals.sizeText, encoding));
  return out + "}\n";
}

enum InfoOption { kJsonOption };
constexpr OptionRule kInfoOptions[] = {{kJsonOption, '\0', "json", ""}};
constexpr OperandRule kInfoOperands[] = {{"CATALOG.KT"}};
constexpr CommandSyntax kInfoSyntax = {"info", kInfoUsage, kInfoOptions, kInfoOperands};

constexpr OperandRule kNoteOperands[] = {
    {"CATALOG.KT"}, {"TEXT", /*required=*/true, /*repeats=*/false, /*mayBeEmpty=*/true}};
constexpr CommandSyntax kNoteSyntax = {"note", kNoteUsage, {}, kNoteOperands};

}  // namespace

// The record is loaded first because SummarizeCatalog takes it for the totals. An ignored record
// only prints a warning. A summary failure exits with 1 before anything is printed.
int RunInfo(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kInfoSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kInfoSyntax, parsed);
  const std::string& treeFile = parsed.operands[0];
  const bool json = parsed.Has(kJsonOption);
  const RecordLoad load = LoadCatalogRecord(treeFile);
  if (load.state == RecordState::Ignored) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(load.message).c_str());
  }
  CatalogSummary totals;
  std::string error;
  if (!SummarizeCatalog(treeFile, load, totals, error)) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(error).c_str());
    return 1;
  }
  const std::string catalog = AbsolutePath(treeFile);
  // The summary's encoding is used to convert the size text of a catalog that has no record.
  const std::string out =
      json ? JsonText(catalog, load, totals, totals.encoding)
           : PlainText(catalog, load, totals, totals.encoding);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The fflush result decides the exit status, so a failed write to stdout returns 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// SaveRecordNote gets the text as it was given, even when it is empty. Only a CatalogError is
// caught here and turned into exit status 1.
int RunNote(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kNoteSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kNoteSyntax, parsed);
  const std::vector<std::string>& operands = parsed.operands;
  try {
    SaveRecordNote(operands[0], operands[1]);
  } catch (const CatalogError& error) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(error.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace tallyscope::cli
