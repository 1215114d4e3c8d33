// The orders the entry list can be shown in. Sub-folders always come before
// files and archives; within each group rows go by name, which is the
// catalog's own order (the scanner writes entries in the order the folder
// gives them), or by size, ties keeping the catalog's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "browser/folder_listing.h"

namespace tallyscope {

enum class EntrySortKey { Name, Size };

// The number of bytes a size text stands for ("900KB", "1MB", "1.20GB",
// "1,20GB" with a regional decimal comma), nothing for a text that is no
// size. The text's own rounding is kept: "1MB" is 1048576.
std::optional<int64_t> SizeTextBytes(std::string_view sizeText);

// The rows' positions (in rows, which are in the catalog's order, folders
// first) in the order to show them.
std::vector<int> EntryOrder(const std::vector<EntryRow>& rows, EntrySortKey key, bool descending);

}  // namespace tallyscope
