// The order of a folder's items, as desktop file managers show them.
//
// Folders come first, then everything else. Within each group names compare
// in natural order: ASCII letters without case, runs of digits by their
// numeric value ("file2" before "file10", "a007" equal in value to "a7"),
// every other byte by its value. Names that are still equal are ordered by
// their bytes, so the order is total: two scans of the same tree always give
// identical catalogs.
#pragma once

#include <string_view>

namespace tallyscope::shell {

// Negative, zero or positive; zero only for identical names.
int NaturalCompare(std::string_view a, std::string_view b);

int CompareFolderItems(bool aIsFolder, std::string_view a, bool bIsFolder, std::string_view b);

}  // namespace tallyscope::shell
