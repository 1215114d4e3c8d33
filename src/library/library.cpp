#include "library/library.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/catalog_tree.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/line_breaks.h"
#include "catalog/list_file_reader.h"
#include "catalog/tree_file.h"
#include "find/wildcard_match.h"
#include "interchange/record_exact_data.h"
#include "library/entry_blocks.h"
#include "library/trigram_postings.h"

namespace tallyscope::library {
namespace {

constexpr size_t kCopyFlushBytes = size_t(1) << 20;
constexpr size_t kChunkHits = 2048;
constexpr size_t kFirstChunkHits = 100;
// The first catalog with candidates is asked for its first few blocks
// alone, the rest with the next catalogs.
constexpr size_t kFirstBlocks = 8;
constexpr size_t kMaxBatchCatalogs = 256;

// The path of a header line as the collection search takes it: after
// "folder:", or after "folder" for a line that has no colon there.
std::string_view PathOfHeader(std::string_view line) {
  if (IsHeaderLine(line)) return HeaderPath(line);
  return line.size() >= 6 ? line.substr(6) : std::string_view();
}

// Catalogs come in the order a search of the folder holding them walks
// them: by path, component by component ('/' sorts before every byte).
std::string SortKey(std::string_view treeFile) {
  std::string key(treeFile);
  for (char& c : key) {
    if (c == '/') c = '\x01';
  }
  return key;
}

const char* EncodingName(TextEncoding encoding) {
  return encoding == TextEncoding::Gb18030 ? "GB18030" : "UTF-8";
}

CatalogFlavour FlavourOf(const CatalogInfo& catalog) {
  CatalogFlavour flavour;
  flavour.encoding = catalog.encoding == "GB18030" ? TextEncoding::Gb18030 : TextEncoding::Utf8;
  flavour.paths = catalog.pathFlavour == "posix" ? PathFlavour::Posix : PathFlavour::Windows;
  return flavour;
}

// Runs body in a transaction: committed when it returns, rolled back when
// it throws.
template <typename Body>
auto InTransaction(Session& session, const char* begin, Body&& body) {
  session.Execute(begin);
  try {
    auto value = body();
    session.Execute("COMMIT");
    return value;
  } catch (...) {
    try {
      session.Execute("ROLLBACK");
    } catch (const LibraryError&) {
      // The connection is gone; the server rolls back on its own.
    }
    throw;
  }
}

std::string TableOf(const char* kind, int64_t id) { return std::string("tallyscope.") + kind + "_" + std::to_string(id); }

// Takes the catalog of that name out of the library, if there is one;
// inside a transaction that holds the name's lock. Searches that began
// before the commit still read it whole from their snapshot. True when
// there was one.
bool DeleteCatalog(Session& session, const std::string& name) {
  Result old = session.Query("DELETE FROM tallyscope.catalogs WHERE name = $1 RETURNING id", {Param::Text(name)});
  if (old.rows() == 0) return false;
  const std::vector<Param> id{Param::Int(old.integer(0, 0))};
  session.Execute("DELETE FROM tallyscope.blocks WHERE catalog_id = $1", id);
  session.Execute("DELETE FROM tallyscope.block_facts WHERE catalog_id = $1", id);
  session.Execute("DELETE FROM tallyscope.postings WHERE catalog_id = $1", id);
  return true;
}

// Sends trigram lists, keyed by trigram, to COPY statement sql; inside
// the caller's transaction. catalog, when not negative, is the first field
// of every row.
void CopyPostings(Session& session, const std::string& sql, int64_t catalog, const TrigramPostings& postings) {
  CopyRows rows;
  session.BeginCopy(sql);
  postings.ForEach([&](int32_t trigram, std::string_view lines) {
    rows.BeginRow(catalog >= 0 ? 3 : 2);
    if (catalog >= 0) rows.Int64(catalog);
    rows.Int32(trigram);
    rows.Bytes(lines);
    if (rows.buffer().size() >= kCopyFlushBytes) {
      session.PutCopy(rows.buffer());
      rows.buffer().clear();
    }
  });
  rows.End();
  session.PutCopy(rows.buffer());
  session.EndCopy();
}

constexpr const char* kCopyBlocks =
    "COPY tallyscope.blocks (catalog_id, block, folder_path, entries) FROM STDIN (FORMAT binary)";
constexpr const char* kCopyPostings =
    "COPY tallyscope.postings (catalog_id, trigram, blocks) FROM STDIN (FORMAT binary)";

constexpr const char* kCopyFacts =
    "COPY tallyscope.block_facts (catalog_id, block, facts) FROM STDIN (FORMAT binary)";

void AddBlockRow(CopyRows& rows, int64_t catalog, const LibraryBlock& block) {
  rows.BeginRow(4);
  rows.Int64(catalog);
  rows.Int32(block.number);
  rows.Bytes(block.folderPath);
  rows.Bytes(block.entries);
}

void AddFactsRow(CopyRows& rows, int64_t catalog, const LibraryBlock& block) {
  rows.BeginRow(3);
  rows.Int64(catalog);
  rows.Int32(block.number);
  rows.Bytes(block.facts);
}

// A line's facts from the record's exact data; hash holds the hash's bytes.
LineFacts FactsOf(const interchange::ExactData& exact, std::array<char, 32>& hash) {
  LineFacts facts;
  facts.size = exact.size;
  if (exact.mtime) facts.modifiedNs = *exact.mtime * 1000000000 + exact.mtimeNanos;
  if (exact.sha256.size() == 2 * hash.size()) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i < hash.size(); ++i) {
      hash[i] = char(digit(exact.sha256[2 * i]) << 4 | digit(exact.sha256[2 * i + 1]));
    }
    facts.sha256 = std::string_view(hash.data(), hash.size());
  }
  return facts;
}

// A text of the volume record as a JSON string; one that is not UTF-8 (a
// label or path in another encoding) goes under its key with "_hex" added,
// as the hexadecimal of its bytes, since the server takes only UTF-8 in JSON.
void AddJsonText(std::string& json, const char* key, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (text.empty()) return;
  json += json.size() > 1 ? ",\"" : "\"";
  json += key;
  if (!IsValidUtf8(text)) {
    json += "_hex\":\"";
    for (const char c : text) {
      json += kHex[uint8_t(c) >> 4];
      json += kHex[uint8_t(c) & 15];
    }
    json += '"';
    return;
  }
  json += "\":\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (uint8_t(c) < 0x20 || c == 0x7F) {
      json += "\\u00";
      json += kHex[uint8_t(c) >> 4];
      json += kHex[uint8_t(c) & 15];
    } else {
      json += c;
    }
  }
  json += '"';
}

void AddJsonNumber(std::string& json, const char* key, int64_t value) {
  json += json.size() > 1 ? ",\"" : "\"";
  json += key;
  json += "\":";
  json += std::to_string(value);
}

// "2026-12-14T15:49:08.123456789Z"
std::string UtcText(int64_t ns) {
  int64_t seconds = ns / 1000000000;
  int64_t nanos = ns % 1000000000;
  if (nanos < 0) {
    --seconds;
    nanos += 1000000000;
  }
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(nanos));
  return text;
}

}  // namespace

std::string VolumeJson(const VolumeRecord& volume) {
  std::string json = "{";
  AddJsonText(json, "label", volume.label);
  AddJsonText(json, "uuid", volume.uuid);
  AddJsonText(json, "file_system", volume.fileSystem);
  AddJsonText(json, "source", volume.source);
  AddJsonText(json, "path", volume.path);
  AddJsonText(json, "program_version", volume.programVersion);
  AddJsonText(json, "note", volume.note);
  if (volume.capacity >= 0) AddJsonNumber(json, "capacity", volume.capacity);
  if (volume.freeSpace >= 0) AddJsonNumber(json, "free_space", volume.freeSpace);
  if (volume.cataloguedAt != kNoTime) {
    AddJsonText(json, "catalogued_at", UtcText(volume.cataloguedAt));
  }
  if (volume.durationNs >= 0) AddJsonNumber(json, "duration_ns", volume.durationNs);
  AddJsonNumber(json, "problems", volume.problems);
  json += volume.complete ? ",\"complete\":true}" : ",\"complete\":false}";
  return json;
}

namespace {

// A catalog's blocks lo to hi, read in one pass of the index.
struct Range {
  size_t k;  // the catalog's place in the search order
  int64_t lo;
  int64_t hi;
};
constexpr int64_t kLastBlock = INT32_MAX;
// Blocks this close together are read with the blocks between them: a few
// rows more in one pass of the index cost less than another descent.
constexpr int64_t kJoinedGap = 4;

void AddRanges(std::vector<Range>& ranges, size_t k, const std::vector<int64_t>& blocks, size_t from, size_t to) {
  for (size_t b = from; b < to; ++b) {
    if (!ranges.empty() && ranges.back().k == k && blocks[b] - ranges.back().hi <= kJoinedGap) {
      ranges.back().hi = blocks[b];
    } else {
      ranges.push_back({k, blocks[b], blocks[b]});
    }
  }
}

// For a pattern whose runs are all too short for trigrams: per run, the
// bytes of which a block must hold at least one (the run with its ASCII
// letters in either case, unless the search is case-sensitive). Every
// entry's name lies whole in the block's bytes, so a block that holds none
// of them has no hit, and the server drops it without sending it.
std::vector<std::vector<std::string>> ShortRunFilters(std::string_view pattern, const SearchOptions& options) {
  std::vector<std::vector<std::string>> filters;
  for (const std::string_view run : LiteralRuns(pattern, options.wildcards)) {
    if (run.empty()) continue;
    std::vector<std::string> variants{std::string()};
    for (const char byte : run) {
      const char lower = FoldAscii(byte);
      const char upper = lower >= 'a' && lower <= 'z' ? char(lower - 32) : lower;
      const size_t count = variants.size();
      for (size_t v = 0; v < count; ++v) {
        if (!options.caseSensitive && upper != lower) variants.push_back(variants[v] + upper);
        variants[v] += options.caseSensitive ? byte : lower;
      }
    }
    filters.push_back(std::move(variants));
  }
  return filters;
}

// Reads the ranges' blocks in one statement, in order, tests every entry
// with the collection search's matcher and hands the hits to the sink.
void FetchBlocks(Session& session, const std::vector<CatalogInfo>& catalogs, const std::vector<Range>& ranges,
                 const std::vector<std::vector<std::string>>& filters, const LineMatcher& matcher,
                 const SearchOptions& options, const LibraryHitSink& sink, LibrarySearchSummary& summary) {
  if (ranges.empty() || summary.stopped) return;
  std::string ids = "{", los = "{", his = "{";
  for (const Range& range : ranges) {
    if (ids.size() > 1) {
      ids += ',';
      los += ',';
      his += ',';
    }
    ids += std::to_string(catalogs[range.k].id);
    los += std::to_string(range.lo);
    his += std::to_string(range.hi);
  }
  std::vector<Param> params{Param::Text(ids + '}'), Param::Text(los + '}'), Param::Text(his + '}')};
  std::string condition;
  for (const std::vector<std::string>& variants : filters) {
    condition += " AND (";
    for (size_t v = 0; v < variants.size(); ++v) {
      params.push_back(Param::Bytes(variants[v]));
      if (v > 0) condition += " OR ";
      condition += "position($" + std::to_string(params.size()) + "::bytea IN entries) > 0";
    }
    condition += ')';
  }
  // The subquery is kept apart (OFFSET 0), so that each range is one scan
  // of the index, in the ranges' order: the rows come in order without a
  // sort, which would copy every block once more before the first went
  // out. The order is checked as they come.
  const std::string sql =
      "SELECT c.n, b.block, b.folder_path, b.entries FROM unnest($1::bigint[], $2::integer[], $3::integer[]) "
      "WITH ORDINALITY AS c(catalog, lo, hi, n) CROSS JOIN LATERAL (SELECT block, folder_path, entries "
      "FROM tallyscope.blocks WHERE catalog_id = c.catalog AND block BETWEEN c.lo AND c.hi" +
      condition + " ORDER BY block OFFSET 0) b";

  const CatalogInfo* catalog = nullptr;
  CatalogFlavour flavour;
  std::vector<LibraryHit> hits;
  std::string prefixOf;  // the folder path prefix is worked out for
  std::string prefix;
  bool prefixKnown = false;
  bool damaged = false;
  bool disordered = false;
  int64_t lastN = 0;
  int64_t lastBlock = -1;
  const auto flush = [&] {
    if (hits.empty() || summary.stopped) return;
    if (!sink(*catalog, flavour, std::move(hits))) summary.stopped = true;
    hits.clear();
  };
  session.Stream(sql, params, [&](const Result& row) {
    ++summary.candidates;
    if (summary.stopped || damaged || disordered) return;  // drained, not used
    const int64_t n = row.integer(0, 0);
    const int64_t block = row.integer(0, 1);
    if (n < 1 || size_t(n) > ranges.size() || n < lastN || (n == lastN && block <= lastBlock)) {
      disordered = true;
      return;
    }
    lastN = n;
    lastBlock = block;
    const CatalogInfo* of = &catalogs[ranges[size_t(n - 1)].k];
    if (of != catalog) {
      flush();
      catalog = of;
      flavour = FlavourOf(*catalog);
      prefixKnown = false;
    }
    std::string_view path = row.text(0, 2);
    const bool whole = ForEachBlockEntry(row.text(0, 3), [&](const BlockEntry& entry) {
      if (summary.stopped || entry.kind == BlockEntry::Kind::Skipped) return;
      const bool header = entry.kind == BlockEntry::Kind::Header;
      if (header) {
        path = entry.path;
        if (!options.folderNames) return;
      }
      if (!matcher.NameMatches(entry.name)) return;
      LibraryHit hit;
      hit.isFolder = header;
      hit.sizeText = entry.sizeText;
      hit.name = entry.name;
      hit.folderPath = path;
      if (header) {
        hit.fullPath = path;
      } else {
        if (!prefixKnown || prefixOf != path) {
          prefixKnown = true;
          prefixOf = path;
          prefix = path;
          if (prefix.empty() || LastSeparatorPos(prefix, flavour) != prefix.size() - 1) {
            prefix += flavour.Separator();
          }
        }
        hit.fullPath = prefix;
        hit.fullPath += entry.name;
      }
      hits.push_back(std::move(hit));
      ++summary.hitCount;
      // The first hits go out in small chunks, so that they show at once.
      if (hits.size() >= (summary.hitCount <= int64_t(kChunkHits) ? kFirstChunkHits : kChunkHits)) flush();
    });
    if (!whole) damaged = true;
  });
  if (disordered) throw LibraryError("the server sent the library's blocks out of order");
  if (damaged) throw LibraryError("a block of the catalog \"" + catalog->name + "\" in the library is damaged");
  flush();
}

// Publishers of one name take turns; different names go side by side.
void LockName(Session& session, const std::string& name) {
  session.Execute("SELECT pg_advisory_xact_lock(hashtext('tallyscope catalog ' || $1))",
                  {Param::Text(name)});
}

}  // namespace

std::string DefaultCatalogName(std::string_view treeFile) {
  std::string_view name = LastComponent(treeFile, kLocalPaths);
  const std::string_view extension = Extension(name, kLocalPaths);
  name.remove_suffix(extension.size());
  return std::string(name.empty() ? LastComponent(treeFile, kLocalPaths) : name);
}

PublishOutcome PublishCatalog(Session& session, const std::string& treeFile, const std::string& name,
                              const PublishProgress& progress) {
  // The catalog is read and checked as the collection search would: a
  // catalog it skips is refused here, with the same reason.
  CatalogTree tree;
  try {
    LoadTreeFile(treeFile, tree);
  } catch (const CatalogError& error) {
    throw LibraryError(error.what());
  }
  const std::string listFile = ListFilePathFor(treeFile);
  ListFileReader reader(ListFileReader::kPassBufferBytes);
  if (const int error = reader.Open(listFile); error != 0) {
    throw LibraryError(CannotOpenFileMessage(listFile, error));
  }
  if (!reader.Fill(kListFileSampleBytes)) throw LibraryError(CannotOpenFileMessage(listFile, errno));
  const CatalogFlavour flavour = DetectCatalogFlavour(tree.Storage(), reader.Buffered());
  // As the local search: lines before the first header line (empty ones)
  // are passed over, and a file whose first line with text is no header is
  // refused.
  if (const std::string first = FirstHeaderLine(reader.Buffered());
      !first.empty() && !LineMatcher::IsHeader(first)) {
    throw LibraryError("the list file does not begin with a \"folder:\" line");
  }

  PublishOutcome outcome;
  outcome.name = name;
  // The record's exact sizes, times and hashes go with the names, looked up
  // as an export does; a record that does not match is left out, and said.
  interchange::CatalogExactData exact(treeFile);
  interchange::ExactDataSource* const source = exact.Source();
  outcome.recordIgnored = exact.IgnoredMessage();
  const std::string volume = exact.Volume() != nullptr ? VolumeJson(*exact.Volume()) : std::string();
  InTransaction(session, "BEGIN", [&] {
    LockName(session, name);
    outcome.replaced = DeleteCatalog(session, name);
    Result inserted = session.Query(
        "INSERT INTO tallyscope.catalogs (name, tree_file, sort_key, encoding, path_flavour, volume) "
        "VALUES ($1, $2, $3, $4, $5, $6::jsonb) RETURNING id",
        {Param::Text(name), Param::Bytes(treeFile), Param::Bytes(SortKey(treeFile)),
         Param::Text(EncodingName(flavour.encoding)),
         Param::Text(flavour.paths == PathFlavour::Posix ? "posix" : "windows"),
         volume.empty() ? Param::Null() : Param::Text(volume)});
    const int64_t id = inserted.integer(0, 0);

    // Blocks stream to the server as they are filled; their facts wait for
    // the blocks' COPY to end.
    CopyRows blocks;
    CopyRows factRows;
    EntryBlockWriter writer(
        [&](const LibraryBlock& block) {
          AddBlockRow(blocks, id, block);
          if (source != nullptr) AddFactsRow(factRows, id, block);
        },
        source != nullptr);
    std::array<char, 32> hash;
    session.BeginCopy(kCopyBlocks);
    int32_t folder = -1;
    try {
      const bool read = reader.ForEachPiece([&](std::string_view piece) {
        ForEachLine(piece, [&](std::string_view text, size_t) {
          if (LineMatcher::IsHeader(text)) {
            ++folder;
            const std::string folderName = HeaderFolderName(text, flavour.encoding);
            const std::string_view sizeText =
                folder < tree.Size() ? SplitEntryText(tree.Text(NodeIndex(folder))).sizeText : std::string_view();
            const std::string_view path = PathOfHeader(text);
            writer.AddHeader(path, folderName, sizeText,
                             source != nullptr ? FactsOf(source->Find(path, {}), hash) : LineFacts());
            ++outcome.folders;
          } else if (folder >= 0) {
            const EntryParts parts = SplitEntryText(text);
            // An empty line is no file of the record's, as the export takes it.
            const bool inRecord = source != nullptr && !(parts.name.empty() && parts.sizeText.empty());
            writer.AddFile(parts.name, parts.sizeText,
                           inRecord ? FactsOf(source->Find({}, parts.name), hash) : LineFacts());
            ++outcome.files;
          } else {
            writer.AddSkipped();
          }
          return true;
        });
        if (blocks.buffer().size() >= kCopyFlushBytes) {
          session.PutCopy(blocks.buffer());
          blocks.buffer().clear();
          if (progress && !progress(outcome.files + outcome.folders)) throw LibraryError(kPublishingStopped);
        }
        return true;
      });
      if (!read) throw LibraryError(CannotOpenFileMessage(listFile, errno));
      writer.Finish();
      blocks.End();
      session.PutCopy(blocks.buffer());
    } catch (...) {
      session.AbortCopy();
      throw;
    }
    session.EndCopy();
    if (source != nullptr) {
      factRows.End();
      session.BeginCopy(kCopyFacts);
      session.PutCopy(factRows.buffer());
      session.EndCopy();
    }
    CopyPostings(session, kCopyPostings, id, writer.postings());
    session.Execute("UPDATE tallyscope.catalogs SET folder_count = $2, file_count = $3 WHERE id = $1",
                    {Param::Int(id), Param::Int(outcome.folders), Param::Int(outcome.files)});
    return true;
  });
  return outcome;
}

std::vector<CatalogInfo> ListCatalogs(Session& session) {
  Result rows = session.Query(
      "SELECT id, name, tree_file, encoding, path_flavour, published_by, "
      "to_char(published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), folder_count, "
      "file_count FROM tallyscope.catalogs ORDER BY sort_key, id");
  std::vector<CatalogInfo> catalogs;
  for (int row = 0; row < rows.rows(); ++row) {
    CatalogInfo info;
    info.id = rows.integer(row, 0);
    info.name = rows.text(row, 1);
    info.treeFile = rows.text(row, 2);
    info.encoding = rows.text(row, 3);
    info.pathFlavour = rows.text(row, 4);
    info.publishedBy = rows.text(row, 5);
    info.publishedAt = rows.text(row, 6);
    info.folders = rows.integer(row, 7);
    info.files = rows.integer(row, 8);
    catalogs.push_back(std::move(info));
  }
  return catalogs;
}

void IndexCatalogNames(Session& session, int64_t id) {
  TrigramPostings postings;
  session.Stream("SELECT line, name FROM " + TableOf("files", id) + " UNION ALL SELECT line, name FROM " +
                     TableOf("folders", id) + " ORDER BY 1",
                 {}, [&](const Result& line) { postings.Add(line.text(0, 1), line.integer(0, 0)); });
  CopyPostings(session, "COPY " + TableOf("trigrams", id) + " (trigram, lines) FROM STDIN (FORMAT binary)", -1,
               postings);
}

void MoveCatalogToBlocks(Session& session, int64_t id) {
  // The rows are the catalog's lines that were stored; the lines between
  // them (before the first header) are skipped ones.
  struct Line {
    int64_t line;
    bool header;
    std::string path, name, sizeText;
  };
  std::vector<Line> lines;
  session.Stream("SELECT line, true, path, name, size_text FROM " + TableOf("folders", id) +
                     " UNION ALL SELECT line, false, ''::bytea, name, size_text FROM " + TableOf("files", id) +
                     " ORDER BY 1",
                 {}, [&](const Result& row) {
                   lines.push_back({row.integer(0, 0), row.text(0, 1) == std::string_view("\x01", 1),
                                    std::string(row.text(0, 2)), std::string(row.text(0, 3)),
                                    std::string(row.text(0, 4))});
                 });
  CopyRows blocks;
  EntryBlockWriter writer([&](const LibraryBlock& block) { AddBlockRow(blocks, id, block); });
  int64_t next = 0;
  for (const Line& line : lines) {
    for (; next < line.line; ++next) writer.AddSkipped();
    if (line.header) {
      writer.AddHeader(line.path, line.name, line.sizeText);
    } else {
      writer.AddFile(line.name, line.sizeText);
    }
    next = line.line + 1;
  }
  writer.Finish();
  blocks.End();
  session.BeginCopy(kCopyBlocks);
  session.PutCopy(blocks.buffer());
  session.EndCopy();
  CopyPostings(session, kCopyPostings, id, writer.postings());
}

bool RemoveCatalog(Session& session, const std::string& name) {
  return InTransaction(session, "BEGIN", [&] {
    LockName(session, name);
    return DeleteCatalog(session, name);
  });
}

LibrarySearchSummary SearchLibrary(Session& session, std::string_view utf8Pattern,
                                   const SearchOptions& options, const LibraryHitSink& sink) {
  // One snapshot for the whole search: a catalog republished or removed
  // meanwhile is seen as it was when the search began, whole.
  return InTransaction(session, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    LibrarySearchSummary summary;
    const std::vector<CatalogInfo> catalogs = ListCatalogs(session);
    summary.catalogs = catalogs.size();
    // Catalogs are searched in batches of neighbours of one encoding (the
    // pattern's bytes depend on it): the first batch is one catalog, so
    // that its hits show at once, and each next one is eight times as
    // large, so that a library of many catalogs costs few statements.
    size_t batchSize = 1;
    bool firstAsked = false;
    for (size_t first = 0; first < catalogs.size() && !summary.stopped;) {
      const CatalogFlavour firstFlavour = FlavourOf(catalogs[first]);
      size_t end = first + 1;
      while (end < catalogs.size() && end - first < batchSize &&
             FlavourOf(catalogs[end]).encoding == firstFlavour.encoding) {
        ++end;
      }
      batchSize = std::min<size_t>(batchSize * 8, kMaxBatchCatalogs);
      const size_t batchBegin = first;
      first = end;

      const std::string pattern = FromUtf8(utf8Pattern, firstFlavour.encoding);
      if (pattern.empty() && !options.wildcards) continue;  // an empty pattern occurs nowhere
      const LineMatcher matcher(pattern, options);  // NameMatches needs no flavour
      const std::vector<int32_t> trigrams = PatternTrigrams(pattern, options.wildcards);

      std::vector<Range> ranges;
      if (trigrams.empty()) {
        for (size_t k = batchBegin; k < end; ++k) ranges.push_back({k, 0, kLastBlock});
        FetchBlocks(session, catalogs, ranges, ShortRunFilters(pattern, options), matcher, options, sink, summary);
        continue;
      }
      // The batch's lists of the pattern's trigrams; a catalog that lacks
      // one of them has no hit. The blocks on all of a catalog's lists are
      // read in ranges; the search's first blocks (a few of the first
      // catalog that has any) are asked for alone, so that they show at once.
      std::string ids = "{";
      for (size_t k = batchBegin; k < end; ++k) {
        if (k > batchBegin) ids += ',';
        ids += std::to_string(catalogs[k].id);
      }
      ids += '}';
      std::string wanted = "{";
      for (const int32_t trigram : trigrams) {
        if (wanted.size() > 1) wanted += ',';
        wanted += std::to_string(trigram);
      }
      wanted += '}';
      const Result lists = session.Query(
          "SELECT catalog_id, blocks FROM tallyscope.postings WHERE catalog_id = ANY ($1::bigint[]) "
          "AND trigram = ANY ($2::integer[])",
          {Param::Text(ids), Param::Text(wanted)});
      std::vector<std::vector<std::string_view>> listsOf(end - batchBegin);
      for (int row = 0; row < lists.rows(); ++row) {
        const int64_t id = lists.integer(row, 0);
        for (size_t k = batchBegin; k < end; ++k) {
          if (catalogs[k].id == id) {
            listsOf[k - batchBegin].push_back(lists.text(row, 1));
            break;
          }
        }
      }
      for (size_t k = batchBegin; k < end && !summary.stopped; ++k) {
        const std::vector<std::string_view>& ofCatalog = listsOf[k - batchBegin];
        if (ofCatalog.size() != trigrams.size()) continue;
        const std::vector<int64_t> candidates = IntersectPostings(ofCatalog);
        if (candidates.empty()) continue;
        size_t from = 0;
        if (!firstAsked) {
          firstAsked = true;
          from = candidates.size() > 2 * kFirstBlocks ? kFirstBlocks : candidates.size();
          std::vector<Range> alone;
          AddRanges(alone, k, candidates, 0, from);
          FetchBlocks(session, catalogs, alone, {}, matcher, options, sink, summary);
        }
        AddRanges(ranges, k, candidates, from, candidates.size());
      }
      if (!summary.stopped) FetchBlocks(session, catalogs, ranges, {}, matcher, options, sink, summary);
    }
    return summary;
  });
}

}  // namespace tallyscope::library
