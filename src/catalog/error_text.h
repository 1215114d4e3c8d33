// Error texts that reach the user, and the error type that carries them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyscope {

// An error whose message is shown to the user as it stands (the window adds
// the full stop of the standard error box).
class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// strerror(errnum) without trailing blanks, control characters and full stops.
std::string SystemErrorText(int errnum);

// Cannot open file "<path>". <system text>
std::string CannotOpenFileMessage(std::string_view path, int errnum);
// Cannot create file "<path>". <system text>
std::string CannotCreateFileMessage(std::string_view path, int errnum);
// Invalid level (<level>) for item "<text>"; a text longer than 4096 bytes
// (only a damaged file has one) is cut there and ends in "...".
std::string InvalidLevelMessage(int level, std::string_view text);

// The standard error box's rule: a full stop is appended when the last byte
// sorts after '.' (0x2E); a text ending in a quote or a full stop stays.
std::string WithFullStop(std::string_view message);

}  // namespace tallyscope
