#include "browser/icon_cache.h"

namespace tallyscope {

int32_t IconCache::FindCachedIcon(std::string_view extension) const {
  for (size_t k = 0; k < extensions_.size(); ++k) {
    if (extensions_[k] == extension) return indexes_[k];
  }
  return -1;
}

void IconCache::AddCachedIcon(std::string_view extension) {
  extensions_.emplace_back(extension);
  indexes_.push_back(source_(extension));
}

int32_t IconCache::IconIndexForExtension(std::string_view extension) const {
  const int32_t cached = FindCachedIcon(extension);
  return cached != -1 ? cached : source_(extension);
}

int32_t FileEntryIcon(IconCache& icons, std::string_view name, const CatalogFlavour& flavour) {
  std::string extension = LowerAscii(Extension(name, flavour));
  extension = std::string(Trim(extension));
  if (icons.FindCachedIcon(extension) == -1) icons.AddCachedIcon(extension);
  return icons.IconIndexForExtension(extension);
}

}  // namespace tallyscope
