#include "catalog/error_text.h"

#include <cstring>

namespace tallyscope {

std::string SystemErrorText(int errnum) {
  char buffer[256];
  std::string text = ::strerror_r(errnum, buffer, sizeof buffer);  // GNU: returns the text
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

std::string InvalidLevelMessage(int level, std::string_view text) {
  // A damaged file's line may be megabytes long; no name comes near this.
  constexpr size_t kMaxQuotedBytes = 4096;
  std::string quoted(text.substr(0, kMaxQuotedBytes));
  if (text.size() > kMaxQuotedBytes) quoted += "...";
  return "Invalid level (" + std::to_string(level) + ") for item \"" + quoted + "\"";
}

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace tallyscope
