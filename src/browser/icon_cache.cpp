/*
 * Remembers, per extension key, the icon index the window layer's source gave, so each file row
 * costs one hash look-up. A miss appends the key and asks the source once.
 */
#include "browser/icon_cache.h"

namespace tallyscope {

int32_t IconCache::FindCachedIcon(std::string_view extension) const {
  // The transparent hash and equal_to<> let a string_view be looked up without building a string.
  const auto found = first_.find(extension);
  return found == first_.end() ? -1 : found->second;
}

void IconCache::AddCachedIcon(std::string_view extension) {
  extensions_.emplace_back(extension);
  indexes_.push_back(source_(extension));
  // try_emplace leaves an existing key alone, so the map keeps the first entry's icon index.
  first_.try_emplace(extensions_.back(), indexes_.back());
}

int32_t IconCache::IconIndexForExtension(std::string_view extension) const {
  const int32_t cached = FindCachedIcon(extension);
  return cached != -1 ? cached : source_(extension);
}

// Trimming comes before lower-casing.
std::string ExtensionKey(std::string_view name, const CatalogFlavour& flavour) {
  return LowerAscii(Trim(Extension(name, flavour)));
}

int32_t FileEntryIcon(IconCache& icons, std::string_view name, const CatalogFlavour& flavour) {
  const std::string extension = ExtensionKey(name, flavour);
  // IconIndexForExtension would find the cached entry again; its answer is
  // the looked-up index.
  const int32_t cached = icons.FindCachedIcon(extension);
  if (cached != -1) return cached;
  icons.AddCachedIcon(extension);
  return icons.IconIndexForExtension(extension);
}

}  // namespace tallyscope
