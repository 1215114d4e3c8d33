/*
 * Turns the errno of a failed open or read of a list file into the browser's message, sending
 * three codes to CatalogFileErrorMessage with the path.
 */
#include "browser/list_file_error.h"

#include <cerrno>

#include "catalog/catalog_file.h"

namespace tallyscope {

std::string ListFileErrorText(std::string_view path, int errnum) {
  switch (errnum) {
    case ENOENT:
      return "File not found";
    case ENAMETOOLONG:
    case ENOTDIR:
    case EINVAL:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    case EISDIR:
    case ELOOP:
    case kLineTooLong:
      return CatalogFileErrorMessage(path, errnum);
    default:
      // Any other code is shown as its decimal number.
      return "I/O error " + std::to_string(errnum);
  }
}

}  // namespace tallyscope
