// Icon indexes of the browser: one index space for the tree and both list
// view sizes. The indexes themselves come from the window layer (the icon
// theme); the rules of which entry gets which index live here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

struct SpecialIcons {
  int32_t folder = 0;      // FolderIconIndex
  int32_t openFolder = 1;  // OpenFolderIconIndex
  int32_t zip = 2;         // ZipIconIndex
};

class IconCache {
 public:
  // The icon source's answer for an extension (".txt", ".zip", or "").
  using IconSource = std::function<int32_t(std::string_view extension)>;

  explicit IconCache(IconSource source) : source_(std::move(source)) {}

  // First entry equal byte for byte, or -1.
  int32_t FindCachedIcon(std::string_view extension) const;
  // Appends without looking up first.
  void AddCachedIcon(std::string_view extension);
  // Cached index, else the source's answer (not cached).
  int32_t IconIndexForExtension(std::string_view extension) const;
  size_t Size() const { return extensions_.size(); }

 private:
  IconSource source_;
  std::vector<std::string> extensions_;
  std::vector<int32_t> indexes_;
};

}  // namespace tallyscope
