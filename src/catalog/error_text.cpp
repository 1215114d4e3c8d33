/*
 * Builds every error text that reaches the user from a path and an errno-style code (or
 * kLineTooLong). Catalog-file messages name the file by AbsolutePath. ListFileErrorText gives
 * short texts for the common codes and the full message for the rest.
 */
#include "catalog/error_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/catalog_file.h"

namespace tallyscope {

std::string SystemErrorText(int errnum) {
  char buffer[256];
  std::string text = ::strerror_r(errnum, buffer, sizeof buffer);  // GNU: returns the text
  // Trailing bytes up to 0x20 and full stops are dropped, so callers can add their own
  // punctuation; bytes above 0x7F stay.
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > 0x20 && last != '.') break;
    text.pop_back();
  }
  return text;
}

std::string CannotOpenFileMessage(std::string_view path, int errnum) {
  return "Cannot open file \"" + std::string(path) + "\". " + SystemErrorText(errnum);
}

std::string CannotCreateFileMessage(std::string_view path, int errnum) {
  return "Cannot create file \"" + std::string(path) + "\". " + SystemErrorText(errnum);
}

std::string NotAFileToReplaceMessage(std::string_view path, unsigned mode) {
  if (S_ISDIR(mode)) return CannotCreateFileMessage(path, EISDIR);
  // Any mode that is neither a FIFO nor a socket is called a device.
  const char* what = S_ISFIFO(mode)   ? "a pipe (FIFO)"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "a device";
  return "Cannot create file \"" + std::string(path) + "\". It is " + what + ", not a file";
}

std::string ListFileNamedAsTreeFileMessage(std::string_view listFile) {
  return "Cannot create file \"" + std::string(listFile) + "\". The tree file has the list file's name";
}

std::string InvalidLevelMessage(int level, std::string_view text) {
  // A damaged file's line may be megabytes long; no name comes near this.
  constexpr size_t kMaxQuotedBytes = 4096;
  // A 5000-byte text keeps its first 4096 bytes and gains "...".
  std::string quoted(text.substr(0, kMaxQuotedBytes));
  if (text.size() > kMaxQuotedBytes) quoted += "...";
  return "Invalid level (" + std::to_string(level) + ") for item \"" + quoted + "\"";
}

std::string CatalogFileErrorText(int error) {
  if (error == EINVAL) return "Invalid filename";
  if (error == kLineTooLong) {
    // The shift gives whole mebibytes, rounded down: a limit of 16 << 20 bytes reads "16 MB".
    return "The file is damaged: a line is longer than " +
           std::to_string(kMaxCatalogLineBytes >> 20) + " MB";
  }
  return SystemErrorText(error);
}

std::string CatalogFileErrorMessage(std::string_view path, int error) {
  return "Cannot open file \"" + AbsolutePath(path) + "\". " + CatalogFileErrorText(error);
}

std::string CannotReadFileMessage(std::string_view path, int error) {
  return "Cannot read file \"" + AbsolutePath(path) + "\". " + CatalogFileErrorText(error);
}

std::string AbsolutePath(std::string_view path) {
  if (path.empty()) return {};
  std::string joined;
  if (path.front() != '/') {
    char buffer[4096];
    // If the current folder cannot be found, the path is shown as the user gave it.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string(path);
    joined = buffer;
    joined += '/';
  }
  joined += path;
  std::string result;
  size_t at = 0;
  // The joined path is split at '/', and empty and "." parts are dropped; ".." stays. With current
  // folder "/home", "./a//b/." gives "/home/a/b". A path of only slashes leaves result empty,
  // hence "/".
  while (at < joined.size()) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + at, end - at);
    if (!part.empty() && part != ".") {
      result += '/';
      result += part;
    }
    at = end + 1;
  }
  return result.empty() ? "/" : result;
}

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
      return "I/O error " + std::to_string(errnum);
  }
}

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  // The comparison is unsigned, so a text ending in a non-ASCII byte also gets a full stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace tallyscope
