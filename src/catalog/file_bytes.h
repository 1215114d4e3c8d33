// Reading a whole file into memory, with the catalog's error text.
#pragma once

#include <string>

namespace tallyscope {

// Throws CatalogError("Cannot open file ...") when the file cannot be opened
// or read.
std::string ReadFileBytes(const std::string& path);

// Reads at most maxBytes from the start; false (and errno set) on failure.
bool TryReadFilePrefix(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace tallyscope
