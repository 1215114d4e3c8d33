// Publishing catalogs to the shared library and searching it.
//
// A published catalog is its list file's lines in blocks (entry_blocks.h):
// its folders (from the header lines, with the size text of their tree
// lines) and its files (from the entry lines), each with the name exactly as
// the catalog holds it, and the trigram lists of those blocks. Publishing
// one catalog is one transaction: republishing a catalog of the same name
// replaces it, and searches (which run in one snapshot) see the old catalog
// or the new one, never part.
//
// A search gives exactly the hits of the collection search over the same
// catalog files: the server picks candidate blocks by their trigram lists,
// and the collection search's matcher tests every name in them as the local
// search would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "catalog/text_rules.h"
#include "find/catalog_search.h"
#include "library/pg_session.h"

namespace tallyscope::library {

struct PublishOutcome {
  std::string name;
  int64_t folders = 0;
  int64_t files = 0;
  bool replaced = false;  // a catalog of that name was there before
  // Why the catalog's record was left out (it does not match the catalog);
  // empty when it was published with it, or there is none.
  std::string recordIgnored;
};

// The volume record as the catalogs table's volume column holds it: a JSON
// object of the facts that are known.
std::string VolumeJson(const VolumeRecord& volume);

// The name a catalog is published under when none is given: the tree file's
// name without its extension.
std::string DefaultCatalogName(std::string_view treeFile);

// Reads the catalog (a tree file and its list file) and publishes it in one
// transaction. treeFile is stored as given (callers pass the path users
// know it by). Throws LibraryError for the server's refusals and for a
// catalog the local search would skip (the message is that reason).
// progress, when given, is told the names sent so far now and then; false
// from it stops the publication (LibraryError kPublishingStopped), which
// leaves the library as it was.
using PublishProgress = std::function<bool(int64_t names)>;
inline constexpr const char* kPublishingStopped = "publishing stopped";
PublishOutcome PublishCatalog(Session& session, const std::string& treeFile, const std::string& name,
                              const PublishProgress& progress = {});

struct CatalogInfo {
  int64_t id = 0;  // new with every publication
  std::string name;
  std::string treeFile;
  std::string encoding;  // "UTF-8" or "GB18030"
  std::string pathFlavour;  // "windows" or "posix"
  std::string publishedBy;
  std::string publishedAt;  // ISO 8601, UTC
  int64_t folders = 0;
  int64_t files = 0;
};

// In search order (the order a collection search walking one folder would
// take: by tree file path, component by component).
std::vector<CatalogInfo> ListCatalogs(Session& session);

// Works out and stores the trigram lists of a catalog from its rows (for
// the upgrade of a library published before the lists existed); inside the
// caller's transaction.
void IndexCatalogNames(Session& session, int64_t id);

// Moves a catalog of the per-catalog tables into the shared blocks and
// trigram lists (for the upgrade of a library of that layout); inside the
// caller's transaction.
void MoveCatalogToBlocks(Session& session, int64_t id);

// False when there was no catalog of that name.
bool RemoveCatalog(Session& session, const std::string& name);

struct LibraryHit {
  std::string fullPath;  // the catalog's bytes
  std::string sizeText;
  bool isFolder = false;
  std::string name;        // a file's name, or a folder's own name
  std::string folderPath;  // header path of a file's folder; a folder's own
};

// Hits of one catalog in list-file order; hits of one catalog come in one or
// more calls, catalogs in search order. False from the sink stops.
using LibraryHitSink = std::function<bool(const CatalogInfo& catalog, const CatalogFlavour& flavour,
                                          std::vector<LibraryHit>&& hits)>;

struct LibrarySearchSummary {
  int64_t hitCount = 0;
  int64_t candidates = 0;  // blocks the server sent
  size_t catalogs = 0;
  bool stopped = false;
};

LibrarySearchSummary SearchLibrary(Session& session, std::string_view utf8Pattern,
                                   const SearchOptions& options, const LibraryHitSink& sink);

}  // namespace tallyscope::library
