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
#include "library/trigram_postings.h"

namespace tallyscope::library {
namespace {

constexpr size_t kCopyFlushBytes = size_t(1) << 20;
constexpr size_t kChunkHits = 2048;
constexpr size_t kFirstChunkHits = 100;
// The first catalog with candidates is asked for a small first part of them
// alone, the rest with the next catalogs.
constexpr size_t kFirstCandidates = 400;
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

// Searchers hold this advisory lock, shared, from before their snapshot to
// its end; the tables of removed catalogs are dropped only when nobody
// holds it (drop_retired_tables takes it exclusively, without waiting).
constexpr int64_t kSearchLock = 7412930155;

std::string TableOf(const char* kind, int64_t id) { return std::string("tallyscope.") + kind + "_" + std::to_string(id); }

// Takes the catalog of that name out of the library, if there is one: its
// row goes at once, its tables when no search can read them any more.
// Inside a transaction that holds the name's lock. True when there was one.
bool DeleteCatalog(Session& session, const std::string& name) {
  Result old = session.Query("DELETE FROM tallyscope.catalogs WHERE name = $1 RETURNING id", {Param::Text(name)});
  if (old.rows() == 0) return false;
  session.Execute("INSERT INTO tallyscope.retired (id) VALUES ($1)", {Param::Int(old.integer(0, 0))});
  return true;
}

// After a removal or a replacement has committed. Tables still in use stay
// for the next publication or removal to drop.
void DropRetiredTables(Session& session) {
  try {
    session.Execute("SELECT tallyscope.drop_retired_tables()");
  } catch (const LibraryError&) {
    // Published or removed all the same; the tables wait for the next try.
  }
}

// Sends a catalog's trigram lists to its table; inside its transaction.
void CopyPostings(Session& session, int64_t id, const TrigramPostings& postings) {
  CopyRows rows;
  session.BeginCopy("COPY " + TableOf("trigrams", id) + " (trigram, lines) FROM STDIN (FORMAT binary)");
  postings.ForEach([&](int32_t trigram, std::string_view lines) {
    rows.BeginRow(2);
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
    session.Execute("SELECT tallyscope.create_catalog_tables($1)", {Param::Int(id)});

    // Files stream to the server as they are read; folders, far fewer, are
    // kept and sent after them on the same connection.
    CopyRows folders;
    CopyRows files;
    TrigramPostings postings;
    session.BeginCopy("COPY " + TableOf("files", id) +
                      " (line, folder, name, size_text, key) FROM STDIN (FORMAT binary)");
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
            folders.BeginRow(6);
            folders.Int32(folder);
            folders.Int64(line);
            folders.Bytes(PathOfHeader(text));
            folders.Bytes(folderName);
            folders.Bytes(sizeText);
            folders.Bytes(SearchKey(folderName, flavour.encoding));
            postings.Add(folderName, line);
            ++outcome.folders;
          } else if (folder >= 0) {
            const EntryParts parts = SplitEntryText(text);
            files.BeginRow(5);
            files.Int64(line);
            files.Int32(folder);
            files.Bytes(parts.name);
            files.Bytes(parts.sizeText);
            files.Bytes(SearchKey(parts.name, flavour.encoding));
            postings.Add(parts.name, line);
            ++outcome.files;
          }
          ++line;
          return true;
        });
        if (files.buffer().size() >= kCopyFlushBytes) {
          session.PutCopy(files.buffer());
          files.buffer().clear();
          if (progress && !progress(outcome.files + outcome.folders)) throw LibraryError(kPublishingStopped);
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
    session.BeginCopy("COPY " + TableOf("folders", id) +
                      " (ordinal, line, path, name, size_text, key) FROM STDIN (FORMAT binary)");
    session.PutCopy(folders.buffer());
    session.EndCopy();
    CopyPostings(session, id, postings);
    // The indexes are built now, each in one pass over its table.
    session.Execute("SELECT tallyscope.index_catalog_tables($1)", {Param::Int(id)});
    session.Execute("UPDATE tallyscope.catalogs SET folder_count = $2, file_count = $3 WHERE id = $1",
                    {Param::Int(id), Param::Int(outcome.folders), Param::Int(outcome.files)});
    return true;
  });
  DropRetiredTables(session);  // also what an earlier one had to leave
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
  CopyPostings(session, id, postings);
}

bool RemoveCatalog(Session& session, const std::string& name) {
  const bool removed = InTransaction(session, "BEGIN", [&] {
    LockName(session, name);
    return DeleteCatalog(session, name);
  });
  if (removed) DropRetiredTables(session);
  return removed;
}

LibrarySearchSummary SearchLibrary(Session& session, std::string_view utf8Pattern,
                                   const SearchOptions& options, const LibraryHitSink& sink) {
  // Taken before the snapshot: the tables of every catalog the snapshot
  // holds stay until the search ends, even when the catalog is replaced or
  // removed meanwhile.
  session.Execute("SELECT pg_advisory_lock_shared($1)", {Param::Int(kSearchLock)});
  struct Unlock {
    Session& session;
    ~Unlock() {
      try {
        session.Execute("SELECT pg_advisory_unlock_shared($1)", {Param::Int(kSearchLock)});
      } catch (const LibraryError&) {
        // The connection is gone, and the lock with it.
      }
    }
  } unlock{session};
  // One snapshot for the whole search: a catalog republished meanwhile is
  // seen as it was when the search began, whole.
  return InTransaction(session, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    LibrarySearchSummary summary;
    const std::vector<CatalogInfo> catalogs = ListCatalogs(session);
    summary.catalogs = catalogs.size();
    // Catalogs are asked for their trigram lists in batches of neighbours
    // of one encoding (the pattern's bytes depend on it): the first batch
    // is one catalog, so that its hits show at once, and each next one is
    // twice as large, so that a library of many catalogs costs few queries.
    size_t batchSize = 1;
    bool firstAsked = false;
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

      const std::string pattern = FromUtf8(utf8Pattern, firstFlavour.encoding);
      if (pattern.empty() && !options.wildcards) continue;  // an empty pattern occurs nowhere
      const LineMatcher matcher(pattern, options);  // NameMatches needs no flavour

      // One LIKE operand per literal run: each hit's key holds every run,
      // so the server drops most of the trigram lists' false candidates
      // (and, for runs too short for trigrams, reads the catalog's rows).
      std::vector<Param> likes;
      for (const std::string& run : PatternKeyRuns(pattern, options.wildcards, firstFlavour.encoding)) {
        likes.push_back(Param::Text(ContainsLikePattern(run)));
      }
      const std::vector<int32_t> trigrams = PatternTrigrams(pattern, options.wildcards);

      // Streams the hits of the parts' catalogs in one statement: a part is
      // a catalog and the candidate lines to read of it (all its rows when
      // lines is empty); parts come in search order.
      struct Part {
        size_t k;
        std::string lines;
      };
      const auto query = [&](const std::vector<Part>& parts) {
        if (parts.empty()) return;
        std::vector<Param> params;
        for (const Param& like : likes) params.push_back(like);
        std::string fileCondition;
        std::string folderCondition;
        for (size_t run = 1; run <= likes.size(); ++run) {
          fileCondition += " AND f.key LIKE $" + std::to_string(run);
          folderCondition += " AND key LIKE $" + std::to_string(run);
        }
        std::string sql;
        for (size_t p = 0; p < parts.size(); ++p) {
          const int64_t id = catalogs[parts[p].k].id;
          std::string files = fileCondition;
          std::string folders = folderCondition;
          if (!parts[p].lines.empty()) {
            params.push_back(Param::Text(parts[p].lines));
            files += " AND f.line = ANY ($" + std::to_string(params.size()) + "::bigint[])";
            folders += " AND line = ANY ($" + std::to_string(params.size()) + "::bigint[])";
          }
          if (p > 0) sql += " UNION ALL ";
          // Each candidate's folder path is looked up by its ordinal, not
          // joined: a join hashed every folder before the first row,
          // several times the whole query for a common word.
          const std::string part = std::to_string(p);
          sql += "SELECT " + part + ", f.line, false, f.name, f.size_text, (SELECT d.path FROM " +
                 TableOf("folders", id) + " d WHERE d.ordinal = f.folder) FROM " + TableOf("files", id) +
                 " f WHERE true" + files;
          if (options.folderNames) {
            sql += " UNION ALL SELECT " + part + ", line, true, name, size_text, path FROM " +
                   TableOf("folders", id) + " WHERE true" + folders;
          }
        }
        sql += " ORDER BY 1, 2";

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
        session.Stream(sql, params, [&](const Result& row) {
          ++summary.candidates;
          if (summary.stopped) return;  // drained, not used
          const size_t part = size_t(row.integer(0, 0));
          if (part >= parts.size()) return;  // cannot be
          const CatalogInfo* of = &catalogs[parts[part].k];
          if (of != catalog) {
            flush();
            catalog = of;
            flavour = FlavourOf(*catalog);
            prefixKnown = false;
          }
          const std::string_view name = row.text(0, 3);
          if (!matcher.NameMatches(name)) return;
          LibraryHit hit;
          hit.isFolder = row.text(0, 2) == std::string_view("\x01", 1);
          hit.sizeText = row.text(0, 4);
          hit.name = name;
          const std::string_view path = row.text(0, 5);
          hit.folderPath = path;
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
          // The first hits go out in small chunks, so that they show at once.
          if (hits.size() >= (summary.hitCount <= kChunkHits ? kFirstChunkHits : kChunkHits)) flush();
        });
        flush();
      };

      std::vector<Part> parts;
      if (trigrams.empty()) {
        for (size_t k = batchBegin; k < end; ++k) parts.push_back({k, {}});
        query(parts);
        continue;
      }
      // The batch's lists of the pattern's trigrams; a catalog that lacks
      // one of them has no hit. The rest are asked for their candidates in
      // one statement; the search's first candidates (a small part of the
      // first catalog that has any) go alone, so that they show at once.
      std::string wanted = "{";
      for (const int32_t trigram : trigrams) {
        if (wanted.size() > 1) wanted += ',';
        wanted += std::to_string(trigram);
      }
      wanted += '}';
      std::string sql;
      for (size_t k = batchBegin; k < end; ++k) {
        if (k > batchBegin) sql += " UNION ALL ";
        sql += "SELECT " + std::to_string(k - batchBegin) + ", lines FROM " + TableOf("trigrams", catalogs[k].id) +
               " WHERE trigram = ANY ($1::integer[])";
      }
      const Result lists = session.Query(sql, {Param::Text(wanted)});
      std::vector<std::vector<std::string_view>> listsOf(end - batchBegin);
      for (int row = 0; row < lists.rows(); ++row) {
        listsOf[size_t(lists.integer(row, 0))].push_back(lists.text(row, 1));
      }
      const auto linesText = [](const std::vector<int64_t>& lines, size_t from, size_t to) {
        std::string text = "{";
        for (size_t c = from; c < to; ++c) {
          if (text.size() > 1) text += ',';
          text += std::to_string(lines[c]);
        }
        return text + '}';
      };
      for (size_t k = batchBegin; k < end; ++k) {
        const std::vector<std::string_view>& ofCatalog = listsOf[k - batchBegin];
        if (ofCatalog.size() != trigrams.size()) continue;
        const std::vector<int64_t> candidates = IntersectPostings(ofCatalog);
        if (candidates.empty()) continue;
        if (!firstAsked) {
          firstAsked = true;
          const size_t split = candidates.size() > 2 * kFirstCandidates ? kFirstCandidates : candidates.size();
          query({{k, linesText(candidates, 0, split)}});
          if (summary.stopped) break;
          if (split < candidates.size()) parts.push_back({k, linesText(candidates, split, candidates.size())});
          continue;
        }
        parts.push_back({k, linesText(candidates, 0, candidates.size())});
      }
      if (!summary.stopped) query(parts);
    }
    return summary;
  });
}

}  // namespace tallyscope::library
