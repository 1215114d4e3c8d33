/*
 * Reads a file's first bytes through ReadCatalogFilePrefix and turns its returned error code into
 * errno and false.
 */
#include "catalog/file_bytes.h"

#include <cerrno>

#include "catalog/catalog_file.h"

namespace tallyscope {

bool TryReadFilePrefix(const std::string& path, size_t maxBytes, std::string& bytes) {
  if (const int error = ReadCatalogFilePrefix(path, maxBytes, bytes); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace tallyscope
