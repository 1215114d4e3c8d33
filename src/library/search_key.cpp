/*
 * Turns the bytes of a name or of a pattern run into search-key text for the server's trigram
 * index, and turns key runs into LIKE operands that select candidates by that key.
 */
#include "library/search_key.h"

#include "catalog/encoding.h"
#include "find/wildcard_match.h"

namespace tallyscope::library {
namespace {

// Encodes code points below 0x10000 as one to three UTF-8 bytes; the callers pass at most 0xFFFD.
void AppendCodePoint(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string SearchKey(std::string_view nameBytes, TextEncoding encoding) {
  std::string key;
  key.reserve(nameBytes.size() + nameBytes.size() / 2);
  if (encoding == TextEncoding::Gb18030) {
    for (const char byte : nameBytes) {
      // Each folded byte becomes exactly one character, so for example 0x81 maps to U+0101, which
      // is appended as the bytes C4 81.
      const auto b = uint8_t(FoldAscii(byte));
      // NUL cannot be stored in a text column; it is no character of a
      // typed pattern either.
      AppendCodePoint(key, b == 0 ? 0xFFFD : b < 0x80 ? b : 0x100u + (b - 0x80u));
    }
    return key;
  }
  for (size_t at = 0; at < nameBytes.size();) {
    const auto b = uint8_t(nameBytes[at]);
    if (b != 0 && b < 0x80) {
      key += FoldAscii(char(b));
      ++at;
    } else if (const size_t length = Utf8CharacterLength(nameBytes, at); b != 0 && length > 0) {
      key.append(nameBytes.substr(at, length));
      at += length;
    } else {
      AppendCodePoint(key, 0xFFFD);
      ++at;
    }
  }
  return key;
}

std::vector<std::string> PatternKeyRuns(std::string_view catalogPattern, bool wildcards,
                                        TextEncoding encoding) {
  std::vector<std::string> runs;
  for (const std::string_view run : LiteralRuns(catalogPattern, wildcards)) {
    runs.push_back(SearchKey(run, encoding));
  }
  return runs;
}

// "a_b" gives "%a\_b%".
std::string ContainsLikePattern(std::string_view keyRun) {
  std::string like = "%";
  for (const char c : keyRun) {
    if (c == '\\' || c == '%' || c == '_') like += '\\';
    like += c;
  }
  like += '%';
  return like;
}

}  // namespace tallyscope::library
