#include "library/library.h"

#include <algorithm>
#include <cerrno>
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
#include "library/search_key.h"

namespace tallyscope::library {
namespace {

constexpr size_t kCopyFlushBytes = size_t(1) << 20;
constexpr size_t kChunkHits = 2048;
constexpr size_t kMaxBatchCatalogs = 64;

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

// Deletes the catalog of that name, if any; inside a transaction that holds
// the name's lock. True when there was one.
bool DeleteCatalog(Session& session, const std::string& name) {
  Result old = session.Query("SELECT id FROM tallyscope.catalogs WHERE name = $1", {Param::Text(name)});
  if (old.rows() == 0) return false;
  const Param id = Param::Int(old.integer(0, 0));
  session.Execute("DELETE FROM tallyscope.files WHERE catalog_id = $1", {id});
  session.Execute("DELETE FROM tallyscope.folders WHERE catalog_id = $1", {id});
  session.Execute("DELETE FROM tallyscope.catalogs WHERE id = $1", {id});
  return true;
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

PublishOutcome PublishCatalog(Session& session, const std::string& treeFile, const std::string& name) {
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
  InTransaction(session, "BEGIN", [&] {
    LockName(session, name);
    outcome.replaced = DeleteCatalog(session, name);
    Result inserted = session.Query(
        "INSERT INTO tallyscope.catalogs (name, tree_file, sort_key, encoding, path_flavour) "
        "VALUES ($1, $2, $3, $4, $5) RETURNING id",
        {Param::Text(name), Param::Bytes(treeFile), Param::Bytes(SortKey(treeFile)),
         Param::Text(EncodingName(flavour.encoding)),
         Param::Text(flavour.paths == PathFlavour::Posix ? "posix" : "windows")});
    const int64_t id = inserted.integer(0, 0);

    // Files stream to the server as they are read; folders, far fewer, are
    // kept and sent after them on the same connection.
    CopyRows folders;
    CopyRows files;
    session.BeginCopy(
        "COPY tallyscope.files (catalog_id, line, folder, name, size_text, key) FROM STDIN (FORMAT binary)");
    int64_t line = 0;
    int32_t folder = -1;
    try {
      const bool read = reader.ForEachPiece([&](std::string_view piece) {
        ForEachLine(piece, [&](std::string_view text, size_t) {
          if (LineMatcher::IsHeader(text)) {
            ++folder;
            const std::string folderName = HeaderFolderName(text, flavour.encoding);
            const std::string_view sizeText =
                folder < tree.Size() ? SplitEntryText(tree.Text(NodeIndex(folder))).sizeText : std::string_view();
            folders.BeginRow(7);
            folders.Int64(id);
            folders.Int32(folder);
            folders.Int64(line);
            folders.Bytes(PathOfHeader(text));
            folders.Bytes(folderName);
            folders.Bytes(sizeText);
            folders.Bytes(SearchKey(folderName, flavour.encoding));
            ++outcome.folders;
          } else if (folder >= 0) {
            const EntryParts parts = SplitEntryText(text);
            files.BeginRow(6);
            files.Int64(id);
            files.Int64(line);
            files.Int32(folder);
            files.Bytes(parts.name);
            files.Bytes(parts.sizeText);
            files.Bytes(SearchKey(parts.name, flavour.encoding));
            ++outcome.files;
          }
          ++line;
          return true;
        });
        if (files.buffer().size() >= kCopyFlushBytes) {
          session.PutCopy(files.buffer());
          files.buffer().clear();
        }
        return true;
      });
      if (!read) throw LibraryError(CannotOpenFileMessage(listFile, errno));
      files.End();
      session.PutCopy(files.buffer());
    } catch (...) {
      session.AbortCopy();
      throw;
    }
    session.EndCopy();
    folders.End();
    session.BeginCopy(
        "COPY tallyscope.folders (catalog_id, ordinal, line, path, name, size_text, key) FROM STDIN "
        "(FORMAT binary)");
    session.PutCopy(folders.buffer());
    session.EndCopy();
    session.Execute("UPDATE tallyscope.catalogs SET folder_count = $2, file_count = $3 WHERE id = $1",
                    {Param::Int(id), Param::Int(outcome.folders), Param::Int(outcome.files)});
    return true;
  });
  // After the commit: searches read the new keys from the indexes proper
  // rather than from a list they scan whole.
  // The catalog is published by now: a failure here only leaves the
  // merging to vacuum.
  try {
    session.Execute("SELECT tallyscope.merge_pending_keys()");
  } catch (const LibraryError&) {
  }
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

bool RemoveCatalog(Session& session, const std::string& name) {
  return InTransaction(session, "BEGIN", [&] {
    LockName(session, name);
    return DeleteCatalog(session, name);
  });
}

LibrarySearchSummary SearchLibrary(Session& session, std::string_view utf8Pattern,
                                   const SearchOptions& options, const LibraryHitSink& sink) {
  // One snapshot for the whole search: a catalog republished meanwhile is
  // seen as it was when the search began, whole.
  return InTransaction(session, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    LibrarySearchSummary summary;
    const std::vector<CatalogInfo> catalogs = ListCatalogs(session);
    // Catalogs are asked for in batches of neighbours of one encoding (the
    // pattern's bytes, and so its key runs, depend on it): the first batch
    // is one catalog, so that its hits show at once, and each next one is
    // twice as large, so that a library of many catalogs costs few queries.
    size_t batchSize = 1;
    for (size_t first = 0; first < catalogs.size() && !summary.stopped;) {
      const CatalogFlavour firstFlavour = FlavourOf(catalogs[first]);
      size_t end = first + 1;
      while (end < catalogs.size() && end - first < batchSize &&
             FlavourOf(catalogs[end]).encoding == firstFlavour.encoding) {
        ++end;
      }
      batchSize = std::min<size_t>(batchSize * 2, kMaxBatchCatalogs);
      const size_t batchBegin = first;
      first = end;
      summary.catalogs += end - batchBegin;

      const std::string pattern = FromUtf8(utf8Pattern, firstFlavour.encoding);
      if (pattern.empty() && !options.wildcards) continue;  // an empty pattern occurs nowhere
      const LineMatcher matcher(pattern, options);  // NameMatches needs no flavour

      // $1 the catalogs, then one LIKE operand per literal run: each hit's
      // key holds every run, so the trigram index can answer; runs too
      // short for trigrams make the server read the catalogs' rows.
      std::string ids = "{";
      for (size_t k = batchBegin; k < end; ++k) {
        if (k > batchBegin) ids += ',';
        ids += std::to_string(catalogs[k].id);
      }
      ids += '}';
      std::vector<Param> params{Param::Text(ids)};
      std::string fileCondition;
      std::string folderCondition;
      for (const std::string& run : PatternKeyRuns(pattern, options.wildcards, firstFlavour.encoding)) {
        params.push_back(Param::Text(ContainsLikePattern(run)));
        fileCondition += " AND f.key LIKE $" + std::to_string(params.size());
        folderCondition += " AND key LIKE $" + std::to_string(params.size());
      }
      // Each candidate's folder path is looked up by its key, not joined: a
      // join hashed every folder of the batch's catalogs before the first
      // row, several times the whole query for a common word.
      std::string sql =
          "SELECT array_position($1::bigint[], f.catalog_id), f.catalog_id, f.line, false, f.name, "
          "f.size_text, (SELECT d.path FROM tallyscope.folders d "
          "WHERE d.catalog_id = f.catalog_id AND d.ordinal = f.folder) FROM tallyscope.files f "
          "WHERE f.catalog_id = ANY ($1::bigint[])" + fileCondition;
      if (options.folderNames) {
        sql += " UNION ALL SELECT array_position($1::bigint[], catalog_id), catalog_id, line, true, name, "
               "size_text, path FROM tallyscope.folders "
               "WHERE catalog_id = ANY ($1::bigint[])" + folderCondition;
      }
      sql += " ORDER BY 1, 3";

      const CatalogInfo* catalog = nullptr;
      CatalogFlavour flavour;
      std::vector<LibraryHit> hits;
      std::string prefixOf;  // the folder path prefix is worked out for
      std::string prefix;
      bool prefixKnown = false;
      const auto flush = [&] {
        if (hits.empty() || summary.stopped) return;
        if (!sink(*catalog, flavour, std::move(hits))) summary.stopped = true;
        hits.clear();
      };
      size_t next = batchBegin;  // the batch's catalogs come in order
      session.Stream(sql, params, [&](const Result& row) {
        ++summary.candidates;
        if (summary.stopped) return;  // drained, not used
        const int64_t id = row.integer(0, 1);
        if (catalog == nullptr || catalog->id != id) {
          flush();
          while (next < end && catalogs[next].id != id) ++next;
          if (next == end) return;  // cannot be: the server sends only these
          catalog = &catalogs[next];
          flavour = FlavourOf(*catalog);
          prefixKnown = false;
        }
        const std::string_view name = row.text(0, 4);
        if (!matcher.NameMatches(name)) return;
        LibraryHit hit;
        hit.isFolder = row.text(0, 3) == std::string_view("\x01", 1);
        hit.sizeText = row.text(0, 5);
        const std::string_view path = row.text(0, 6);
        if (hit.isFolder) {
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
          hit.fullPath += name;
        }
        hits.push_back(std::move(hit));
        ++summary.hitCount;
        if (hits.size() >= kChunkHits) flush();
      });
      flush();
    }
    return summary;
  });
}

}  // namespace tallyscope::library
