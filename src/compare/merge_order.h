// The order in which a comparison shows the entries of one folder taken from
// two snapshots: the newer snapshot's order, with every entry that only the
// older one has placed where it stood there (before the entry that followed
// it in the older snapshot, once that entry is placed).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tallyscope {

struct MergedPair {
  int32_t oldIndex = -1;  // -1: only in the newer snapshot
  int32_t newIndex = -1;  // -1: only in the older snapshot
};

// Pairs entries whose keys are equal; a key that occurs several times on one
// side pairs its occurrences in order (the second with the second). Linear in
// the number of entries.
std::vector<MergedPair> MergeInOrder(const std::vector<std::string_view>& oldKeys,
                                     const std::vector<std::string_view>& newKeys);

}  // namespace tallyscope
