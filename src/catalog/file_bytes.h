// Reading the start of a small file, such as a setting, through the catalog
// files' safe opening (regular files only, never blocking).
#pragma once

#include <cstddef>
#include <string>

namespace tallyscope {

// Reads at most maxBytes from the start; false (and errno set) on failure.
bool TryReadFilePrefix(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace tallyscope
