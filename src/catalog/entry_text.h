// Entry texts: a name, eight blanks and a size text. Readers split them at the
// last blank, which always lies just before the size text's digits.
#pragma once

#include <cstddef>
#include <string_view>

namespace tallyscope {

// 1-based position of the first byte of the needle's last occurrence in the
// text; 0 when it does not occur.
size_t LastBlankPos(std::string_view needle, std::string_view text);

struct EntryParts {
  std::string_view name;      // trimmed; empty when the text holds no blank
  std::string_view sizeText;  // trimmed
};

// Accepts an entry text, a tree line or a file line. The parts view the
// argument's bytes.
EntryParts SplitEntryText(std::string_view text);

}  // namespace tallyscope
