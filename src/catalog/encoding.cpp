#include "catalog/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "catalog/file_bytes.h"

namespace tallyscope {
namespace {

// Converts with iconv; on an invalid or incomplete sequence writes the
// replacement and skips one input byte.
std::string Convert(std::string_view input, const char* to, const char* from,
                    std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string output;
  output.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* out = output.data() + used;
    size_t outLeft = output.size() - used;
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    used = output.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
    } else {  // EILSEQ or EINVAL
      output.resize(used);
      output += replacement;
      used = output.size();
      output.resize(used + inLeft * 4 + 16);
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  output.resize(used);
  return output;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes, bool allowTruncatedTail) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Skip ASCII eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t chunk;
      std::memcpy(&chunk, s + i, 8);
      if (chunk & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= n) return allowTruncatedTail;
      const unsigned char t = s[i + k];
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (t < lo || t > hi) return false;
    }
    i += length;
  }
  return true;
}

TextEncoding DetectCatalogEncoding(std::string_view treeBytes, std::string_view listSample) {
  return IsValidUtf8(treeBytes) && IsValidUtf8(listSample, /*allowTruncatedTail=*/true)
             ? TextEncoding::Utf8
             : TextEncoding::Gb18030;
}

TextEncoding DetectCatalogEncodingOfFiles(const std::string& treeFilePath,
                                          const std::string& listFilePath) {
  std::string tree, list;
  if (!TryReadFilePrefix(treeFilePath, std::string::npos, tree)) tree.clear();
  if (!TryReadFilePrefix(listFilePath, kListFileSampleBytes, list)) list.clear();
  return DetectCatalogEncoding(tree, list);
}

std::string ToUtf8(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return std::string(bytes);
    case TextEncoding::Gb18030:
      return Convert(bytes, "UTF-8", "GB18030", "\xEF\xBF\xBD");
  }
  return std::string(bytes);
}

std::string FromUtf8(std::string_view utf8, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return std::string(utf8);
    case TextEncoding::Gb18030:
      return Convert(utf8, "GB18030", "UTF-8", "?");
  }
  return std::string(utf8);
}

}  // namespace tallyscope
