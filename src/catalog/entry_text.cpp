#include "catalog/entry_text.h"

#include "catalog/text_rules.h"

namespace tallyscope {

size_t LastBlankPos(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  // The one-byte needle of every entry split is looked for as a byte: the
  // general search compares at every position, on every line read.
  const size_t at = needle.size() == 1 ? text.rfind(needle[0]) : text.rfind(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

EntryParts SplitEntryText(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  const size_t blank = LastBlankPos(" ", trimmed);
  return EntryParts{Trim(trimmed.substr(0, blank)), Trim(trimmed.substr(blank))};
}

}  // namespace tallyscope
