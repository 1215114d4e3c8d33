/*
 * Removes from one catalog's chunk the hits that fail a size or date filter. It judges each hit by
 * the exact size and time that FiguresByPath looks up for it, or, for a hit it finds no figures
 * for, by the size parsed from its text with no time known.
 */
#include "collection/hit_filter.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "catalog/catalog_file.h"
#include "browser/entry_order.h"

namespace tallyscope {

HitFilterOutcome FilterCatalogHits(const std::string& treeFile, const EntryFilter& filter,
                                   HitChunk& chunk) {
  HitFilterOutcome outcome;
  // An inactive filter keeps every hit and reads no file.
  if (!filter.Active()) return outcome;
  RecordLoad load = LoadCatalogRecord(treeFile);
  outcome.record = load.state;
  outcome.message = std::move(load.message);
  std::unordered_map<std::string, RecordEntry> figures;
  if (load.Loaded()) {
    std::string list;
    // Any other result leaves figures empty, so every hit falls back to its size text.
    if (ReadCatalogFile(ListFilePathFor(treeFile), UINT64_MAX, false, list) == 0) {
      std::unordered_set<std::string> wanted;
      // Only the chunk's own paths are looked up.
      for (const CollectionHit& hit : chunk.hits) wanted.insert(hit.fullPath);
      figures = FiguresByPath(list, load.record, chunk.flavour, wanted);
    }
  }
  std::erase_if(chunk.hits, [&](const CollectionHit& hit) {
    if (const auto found = figures.find(hit.fullPath); found != figures.end()) {
      return !filter.Passes(found->second.size, found->second.modifiedNs);
    }
    const std::optional<int64_t> size = SizeTextBytes(hit.sizeText);
    // A size text that does not parse drops the hit.
    return !size.has_value() || !filter.Passes(*size, kNoTime);
  });
  return outcome;
}

}  // namespace tallyscope
