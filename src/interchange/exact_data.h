// Exact data about a catalog's entries beside what the catalog files hold:
// the byte count the size text rounds, the modification time, a content
// hash. The catalog files cannot carry them; a catalog's record can. Exports
// go through this interface so that they need not know where the data is
// kept (the catalog's record, record_exact_data.h); without it, they fall
// back on the size texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyscope::interchange {

struct ExactData {
  std::optional<int64_t> size;       // bytes
  std::optional<int64_t> mtime;      // seconds since 1970, UTC
  std::string sha256;                // lower-case hex, empty when unknown
  int32_t mtimeNanos = 0;            // 0..999999999 past mtime's second
};

// Looks up an entry by its folder's header path and its name as the catalog
// writes them (both catalog bytes). An export asks once per entry, in
// catalog order; folders are asked with their own header path and an empty
// name.
class ExactDataSource {
 public:
  virtual ~ExactDataSource() = default;
  virtual ExactData Find(std::string_view folderPath, std::string_view name) = 0;
};

}  // namespace tallyscope::interchange
