#include "catalog/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "catalog/catalog_file.h"
#include "catalog/catalog_tree.h"

namespace tallyscope {
namespace {

// The length of the character a UTF-8 lead byte starts, or 0, and the range
// its first trail byte must fall in (no overlong forms, no surrogates, nothing
// above U+10FFFF); later trail bytes are 0x80..0xBF.
size_t Utf8LeadRule(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return 4;
  }
  return 0;
}

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  unsigned char low, high;
  return Utf8LeadRule(lead, low, high);
}

// What to do at input that iconv cannot convert.
enum class OnFailure {
  kReplaceByte,       // write the replacement, go on after the byte
  kReplaceCharacter,  // the same after a whole UTF-8 character
  kStop,              // give up, telling where
};

// Converts with iconv. Each call of iconv goes on where the last one stopped
// and the output grows by doubling, so damaged input costs one more call per
// bad spot and the whole stays linear in the input. Returns the offset of the
// failure when stopping, else npos.
size_t Convert(std::string_view input, const char* to, const char* from, OnFailure onFailure,
               std::string_view replacement, std::string& output) {
  output.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    output.assign(input);
    return std::string::npos;
  }
  output.resize(input.size() + input.size() / 2 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t used = 0;
  size_t failedAt = std::string::npos;
  while (inLeft > 0) {
    char* out = output.data() + used;
    size_t outLeft = output.size() - used;
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    used = output.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: input that cannot be converted
    if (onFailure == OnFailure::kStop) {
      failedAt = static_cast<size_t>(in - input.data());
      break;
    }
    if (output.size() - used < replacement.size()) output.resize(output.size() * 2);
    std::memcpy(output.data() + used, replacement.data(), replacement.size());
    used += replacement.size();
    size_t skip = 1;
    if (onFailure == OnFailure::kReplaceCharacter) {
      const size_t length = Utf8SequenceLength(static_cast<unsigned char>(*in));
      if (length > 1 && length <= inLeft && IsValidUtf8(std::string_view(in, length))) {
        skip = length;
      }
    }
    in += skip;
    inLeft -= skip;
  }
  iconv_close(cd);
  output.resize(used);
  return failedAt;
}

// Checks UTF-8 that arrives in pieces: a character cut by a piece's end is
// held back until the next piece completes it.
class Utf8Stream {
 public:
  bool Take(std::string_view piece) {
    if (!valid_) return false;
    held_.append(piece);
    const size_t cut = CompleteLength(held_);
    valid_ = IsValidUtf8(std::string_view(held_).substr(0, cut));
    held_.erase(0, cut);
    return valid_;
  }
  bool Finish() const { return valid_ && held_.empty(); }

 private:
  // The length up to the start of a last character that is still incomplete.
  static size_t CompleteLength(std::string_view bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= std::min<size_t>(3, n); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[n - back]);
      if ((byte & 0xC0) == 0x80) continue;
      return Utf8SequenceLength(byte) > back ? n - back : n;
    }
    return n;
  }

  std::string held_;
  bool valid_ = true;
};

constexpr size_t kTreeCheckPieceBytes = size_t(1) << 20;

}  // namespace

size_t Utf8CharacterLength(std::string_view text, size_t at) {
  unsigned char low, high;
  const size_t length = Utf8LeadRule(static_cast<unsigned char>(text[at]), low, high);
  if (length == 0 || text.size() - at < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto t = static_cast<unsigned char>(text[at + k]);
    if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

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
    unsigned char low, high;
    const size_t length = Utf8LeadRule(c, low, high);
    if (length == 0) return false;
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

bool IsTreeFileUtf8(const std::string& treeFilePath) {
  CatalogFile file;
  // A file no tree can be loaded from counts as unreadable, like a missing one.
  if (file.Open(treeFilePath) != 0 || file.Size() > kMaxTreeStorageBytes) return true;
  std::unique_ptr<char[]> piece(new char[kTreeCheckPieceBytes]);
  Utf8Stream stream;
  for (;;) {
    const ssize_t got = file.Read(piece.get(), kTreeCheckPieceBytes);
    if (got <= 0) break;  // a read error ends the file here, as it ends the load
    std::string_view bytes(piece.get(), static_cast<size_t>(got));
    const size_t nul = bytes.find('\0');
    if (!stream.Take(bytes.substr(0, nul))) return false;
    if (nul != std::string_view::npos) break;
  }
  return stream.Finish();
}

TextEncoding DetectCatalogEncodingOfFiles(const std::string& treeFilePath,
                                          const std::string& listFilePath) {
  std::string list;
  if (ReadCatalogFilePrefix(listFilePath, kListFileSampleBytes, list) != 0) list.clear();
  return IsTreeFileUtf8(treeFilePath) && IsValidUtf8(list, /*allowTruncatedTail=*/true)
             ? TextEncoding::Utf8
             : TextEncoding::Gb18030;
}

std::string ToUtf8(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return std::string(bytes);
    case TextEncoding::Gb18030: {
      std::string text;
      Convert(bytes, "UTF-8", "GB18030", OnFailure::kReplaceByte, "\xEF\xBF\xBD", text);
      return text;
    }
  }
  return std::string(bytes);
}

std::string FromUtf8(std::string_view utf8, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return std::string(utf8);
    case TextEncoding::Gb18030: {
      std::string bytes;
      Convert(utf8, "GB18030", "UTF-8", OnFailure::kReplaceCharacter, "?", bytes);
      return bytes;
    }
  }
  return std::string(utf8);
}

size_t CharacterCut(std::string_view bytes, TextEncoding encoding, size_t maxBytes) {
  if (bytes.size() <= maxBytes) return bytes.size();
  size_t cut = 0;
  switch (encoding) {
    case TextEncoding::Utf8:
      cut = maxBytes;
      while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
      break;
    case TextEncoding::Gb18030:
      // Characters are one byte below 0x80, four when the second byte is a
      // digit, else two.
      for (size_t next = 0; next <= maxBytes;) {
        cut = next;
        const auto lead = static_cast<unsigned char>(bytes[next]);
        const bool four = lead >= 0x81 && next + 1 < bytes.size() && bytes[next + 1] >= '0' &&
                          bytes[next + 1] <= '9';
        next += lead < 0x81 ? 1 : four ? 4 : 2;
      }
      break;
  }
  return cut;
}

std::string ToUtf8Caption(std::string_view bytes, TextEncoding encoding, size_t maxBytes) {
  if (bytes.size() <= maxBytes) return ToUtf8(bytes, encoding);
  return ToUtf8(bytes.substr(0, CharacterCut(bytes, encoding, maxBytes)), encoding) + "\xE2\x80\xA6";
}

CatalogText ToCatalogText(std::string_view utf8, TextEncoding encoding) {
  CatalogText text;
  switch (encoding) {
    case TextEncoding::Utf8:
      text.bytes.assign(utf8);
      return text;
    case TextEncoding::Gb18030: {
      const size_t failedAt =
          Convert(utf8, "GB18030", "UTF-8", OnFailure::kStop, {}, text.bytes);
      if (failedAt == std::string::npos) return text;
      text.bytes.clear();
      const std::string_view rest = utf8.substr(failedAt);
      const size_t length = Utf8SequenceLength(static_cast<unsigned char>(rest.front()));
      const bool character = length > 0 && length <= rest.size() &&
                             IsValidUtf8(rest.substr(0, length));
      text.unconvertible.assign(rest.substr(0, character ? length : 1));
      return text;
    }
  }
  return text;
}

std::string CharacterName(std::string_view character) {
  char name[16];
  if (character.empty()) return {};
  const auto lead = static_cast<unsigned char>(character.front());
  const size_t length = Utf8SequenceLength(lead);
  if (length == 0 || length != character.size() || !IsValidUtf8(character)) {
    std::snprintf(name, sizeof name, "0x%02X", lead);
    return name;
  }
  uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(character[k]) & 0x3Fu);
  }
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

}  // namespace tallyscope
