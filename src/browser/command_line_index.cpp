/*
 * Reads the node-index parameter: a small integer parser that accepts decimal or hexadecimal forms
 * feeds ParseIndexParameter, which checks the range against the node count and fills in either the
 * node or the error text.
 */
#include "browser/command_line_index.h"

#include <cstdint>
#include <optional>

namespace tallyscope {
namespace {

int DigitValue(char c, int base) {
  // 99 is not below either base, so any non-digit gives -1.
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // An empty text, or a sign or prefix with nothing after it, is rejected.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Stopping just above 2^32 keeps the next multiplication within int64; "$FFFFFFFF" passes here
    // and then fails the int32 check.
    if (value > int64_t{1} << 32) return std::nullopt;
  }
  if (negative) value = -value;
  // The check comes after negation, so "-2147483648" passes: its magnitude 2^31 is below the 2^32
  // cap.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

}  // namespace

IndexParameter ParseIndexParameter(std::string_view text, NodeIndex nodeCount) {
  IndexParameter result;
  const std::optional<int64_t> value = ParseInteger(text);
  if (!value) {
    result.error = "'" + std::string(text) + "' is not a valid integer value";
  } else if (*value < 0 || *value >= nodeCount) {
    result.error = "Invalid index";
  } else {
    result.node = static_cast<NodeIndex>(*value);
  }
  return result;
}

}  // namespace tallyscope
