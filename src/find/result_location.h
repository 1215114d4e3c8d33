// Where a line of the find window's results lives in the catalog: the folder
// of its section and, for an entry line, the entry's name.
//
// A header line ("folder:" and a folder's full path) stands for that folder;
// an entry line belongs to the nearest header line above it, which a search
// always writes before the first hit of a folder. Lines above every header
// line (text typed into the pane, the no-results line) have no place.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyscope {

struct ResultLocation {
  std::string folderPath;  // catalog bytes, as the header line gives it
  std::string entryName;   // empty for a header line
};

// lineAt(k) gives line k of the pane in catalog bytes, for k <= line only.
std::optional<ResultLocation> LocateResultLine(
    size_t line, const std::function<std::string(size_t)>& lineAt);

}  // namespace tallyscope
