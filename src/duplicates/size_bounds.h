// What a size text says about a file's exact byte count: the smallest and the
// largest count that FormatSizeText turns into that text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tallyscope {

struct SizeBounds {
  int64_t lowest = 0;
  int64_t highest = 0;
};

// Reads "0KB".."1024KB", "1MB".."1024MB" and "1.00GB" and up (with either a
// full stop or a comma before the hundredths, since catalogs are written in
// the user's locale); blanks around the text are ignored. Nothing for any
// other text. Different size texts never share a lowest count, so the lowest
// count stands for the text in comparisons, and texts differing only in the
// decimal separator count as the same size.
std::optional<SizeBounds> SizeTextBounds(std::string_view sizeText);

}  // namespace tallyscope
