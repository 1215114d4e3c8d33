// Icon indexes of the browser: one index space for the tree and both list
// view sizes. The indexes themselves come from the window layer (the icon
// theme); the rules of which entry gets which index live here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/text_rules.h"

namespace tallyscope {

struct SpecialIcons {
  int32_t folder = 0;      // FolderIconIndex
  int32_t openFolder = 1;  // OpenFolderIconIndex
  int32_t zip = 2;         // ZipIconIndex
};

class IconCache {
 public:
  // The icon source's answer for an extension (".txt", ".zip", or ""). It
  // must answer with an index of 0 or more: a cached -1 reads as "not
  // cached", and every file of that extension would add an entry again.
  using IconSource = std::function<int32_t(std::string_view extension)>;

  explicit IconCache(IconSource source) : source_(std::move(source)) {}

  // First entry equal byte for byte, or -1. Constant time: every file row
  // asks.
  int32_t FindCachedIcon(std::string_view extension) const;
  // Appends without looking up first.
  void AddCachedIcon(std::string_view extension);
  // Cached index, else the source's answer (not cached).
  int32_t IconIndexForExtension(std::string_view extension) const;
  size_t Size() const { return extensions_.size(); }
  // Entry k of the cache (for inspection).
  const std::string& ExtensionAt(size_t k) const { return extensions_[k]; }
  int32_t IndexAt(size_t k) const { return indexes_[k]; }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  IconSource source_;
  // Entry k pairs extensions_[k] with indexes_[k], in the order added.
  std::vector<std::string> extensions_;
  std::vector<int32_t> indexes_;
  // The index of the first entry of each extension.
  std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> first_;
};

// The key a file name's icon is cached under: its extension, trimmed and
// lower-cased ("" when it has none).
std::string ExtensionKey(std::string_view name, const CatalogFlavour& flavour);

// A file entry's icon: its name's extension lower-cased and trimmed ("" when
// it has none) is looked up, added to the cache when missing, and its index
// returned. A ".zip" entry gets the same answer as ZipIconIndex.
int32_t FileEntryIcon(IconCache& icons, std::string_view name, const CatalogFlavour& flavour);

}  // namespace tallyscope
