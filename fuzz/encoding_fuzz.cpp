// IsValidUtf8 against a decoder written from the code-point rules, and the
// conversions: GB18030 always gives valid UTF-8; valid UTF-8 survives the way
// to GB18030 and back unless it holds a character the C library's GB18030
// lacks (private-use ones such as U+E82C), which a pattern conversion then
// names, and which alone converts to '?'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/encoding.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Decodes by the code-point rules: shortest form, no surrogates, at most
// U+10FFFF. 0: invalid; 1: valid; 2: valid but for a cut-off last sequence.
int ClassifyUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0   ? 4 : 0;
    if (length == 0) return 0;
    uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
      if (i + k >= s.size()) {
        // Cut off: valid so far only if some completion could be valid.
        for (uint32_t fill = 0; fill < 0x40; ++fill) {
          std::string completed(s.substr(i));
          while (completed.size() < size_t(length)) completed += char(0x80 | fill);
          if (ClassifyUtf8(completed) == 1) return 2;
        }
        return 0;
      }
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (t & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    i += size_t(length);
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int expected = ClassifyUtf8(bytes);
  Check(IsValidUtf8(bytes) == (expected == 1));
  Check(IsValidUtf8(bytes, /*allowTruncatedTail=*/true) == (expected != 0));

  const std::string shown = ToUtf8(bytes, TextEncoding::Gb18030);
  Check(IsValidUtf8(shown));
  Check(ToUtf8(bytes, TextEncoding::Utf8) == bytes);
  const CatalogText pattern = ToCatalogText(bytes, TextEncoding::Gb18030);
  if (pattern.unconvertible.empty()) {
    Check(expected == 1);
    Check(pattern.bytes == FromUtf8(bytes, TextEncoding::Gb18030));
    Check(ToUtf8(pattern.bytes, TextEncoding::Gb18030) == bytes);
  } else {
    Check(pattern.bytes.empty());
    if (IsValidUtf8(pattern.unconvertible)) {
      // A whole character that GB18030 cannot hold: one '?' for it.
      Check(FromUtf8(pattern.unconvertible, TextEncoding::Gb18030) == "?");
      Check(CharacterName(pattern.unconvertible).starts_with("U+"));
    } else {
      Check(expected != 1 && pattern.unconvertible.size() == 1);
      Check(CharacterName(pattern.unconvertible).starts_with("0x"));
    }
  }
  if (expected == 1) {
    // Every character either converts or becomes one '?'.
    const std::string back = ToUtf8(FromUtf8(bytes, TextEncoding::Gb18030), TextEncoding::Gb18030);
    Check(back.size() <= bytes.size());
    Check(pattern.unconvertible.empty() == (back == bytes));
  }
  return 0;
}
