// The size and date filters over a collection search's hits (search
// --larger/--smaller/--newer/--older, and the collection window). The name
// search, with its index, picks the candidates; only a catalog with hits has
// its record and list file read, once for all its hits.
#pragma once

#include <string>

#include "catalog/catalog_record.h"
#include "collection/collection_search.h"
#include "find/entry_filter.h"

namespace tallyscope {

// How one catalog's hits were judged.
struct HitFilterOutcome {
  // Loaded: by the record's exact figures. Absent or Ignored: by the size
  // texts, with no time known (a time filter then passes nothing).
  RecordState record = RecordState::Absent;
  std::string message;  // why the record was ignored
};

// Keeps the hits of `chunk` (all of one catalog, whose tree file is
// `treeFile`) whose entries pass the filter.
HitFilterOutcome FilterCatalogHits(const std::string& treeFile, const EntryFilter& filter,
                                   HitChunk& chunk);

}  // namespace tallyscope
