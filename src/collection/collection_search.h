// One search over every catalog of a collection, with the find window's
// matching rules.
//
// Each catalog is searched in its own encoding (the pattern, typed in UTF-8,
// is converted for a GB18030 catalog) and path flavour. A hit is a line the
// find window would report as a hit: a file line matched by its name, or a
// header line matched by its folder's own name when folder names are
// searched. Context lines are not hits.
//
// Catalogs are searched in parallel, one per worker, and their hits are
// delivered in catalog order from the calling thread, each catalog's hits in
// list-file order, in chunks as they are found. A catalog with a current
// index (see name_index.h) reads only the blocks the index names; any other
// is scanned whole, and the index is built from that same scan when a cache
// folder is given. Both ways give the same hits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"
#include "collection/catalog_discovery.h"
#include "find/catalog_search.h"

namespace tallyscope {

struct CollectionSearchOptions {
  SearchOptions match;  // the three options; each catalog's own flavour is used
  bool useIndex = true;
  std::string cacheDir;  // where indexes are kept; empty: none is read or kept
  unsigned threads = 0;  // 0: one per core
  // Fill each hit's name, folderPath and entryName; without them a hit has
  // only its full path, size text and kind, which is all a listing of full
  // paths needs and spares a folder hit the walk up its tree.
  bool entryLocations = true;
};

// Texts are the catalog's own bytes.
struct CollectionHit {
  std::string name;        // a file's name, or a folder's own name
  std::string fullPath;    // header path, plus separator and name for a file
  std::string sizeText;    // trimmed; a folder's from its tree line
  std::string folderPath;  // header path of the folder that lists the entry
  std::string entryName;   // the entry to select there; empty for the catalogued folder itself
  bool isFolder = false;
};

struct HitChunk {
  size_t catalog = 0;  // index into the catalogs searched
  CatalogFlavour flavour;
  std::vector<CollectionHit> hits;
};

struct CollectionSearchSummary {
  int64_t hitCount = 0;
  size_t catalogsSearched = 0;  // not skipped
  size_t answeredByIndex = 0;   // read only the blocks an index named
  size_t indexesBuilt = 0;
  bool stopped = false;
};

// false from onHits stops the search. onSkipped gets a damaged or unreadable
// catalog's message (see SkippedCatalogMessage), in catalog order too.
using HitSink = std::function<bool(HitChunk&& chunk)>;
using SkipSink = std::function<void(size_t catalog, const std::string& message)>;

CollectionSearchSummary SearchCollection(const std::vector<CatalogFiles>& catalogs,
                                         std::string_view utf8Pattern,
                                         const CollectionSearchOptions& options,
                                         const HitSink& onHits, const SkipSink& onSkipped,
                                         const std::atomic<bool>* stop = nullptr);

// How one catalog was searched.
struct CatalogSearchOutcome {
  bool skipped = false;
  std::string message;  // why it was skipped
  bool answeredByIndex = false;
  bool indexBuilt = false;
  bool stopped = false;
};

// One catalog, on the calling thread; chunks go to onHits as they fill.
CatalogSearchOutcome SearchCatalog(const CatalogFiles& catalog, std::string_view utf8Pattern,
                                   const CollectionSearchOptions& options,
                                   const std::function<void(std::vector<CollectionHit>&& hits,
                                                            const CatalogFlavour& flavour)>& onHits,
                                   const std::function<bool()>& stopped);

}  // namespace tallyscope
