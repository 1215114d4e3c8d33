// A catalog's encoding, and conversion for display only.
//
// Catalogs written here hold names as the file system gives them (UTF-8).
// Catalogs written on Chinese Windows hold GBK bytes. The choice is made once
// per catalog, never per name: short GBK names can look like valid UTF-8, and
// the double-byte rule of the text rules must be on for a whole GB18030
// catalog and off for a whole UTF-8 one.
//
// Rule: a catalog is UTF-8 when its whole tree file and the first
// kListFileSampleBytes of its list file are valid UTF-8; otherwise GB18030.
// (Pure ASCII is UTF-8.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalog/text_rules.h"

namespace tallyscope {

inline constexpr size_t kListFileSampleBytes = 4u << 20;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. A
// sequence cut off at the very end counts as valid when allowTruncatedTail is
// set (a sample taken from the middle of a file).
bool IsValidUtf8(std::string_view bytes, bool allowTruncatedTail = false);

// The length of the valid multi-byte UTF-8 character starting at text[at], by
// the same strict rules, or 0 when the bytes there are not one.
size_t Utf8CharacterLength(std::string_view text, size_t at);

TextEncoding DetectCatalogEncoding(std::string_view treeBytes, std::string_view listSample);

// Whether a tree file is valid UTF-8 up to its first NUL byte (where its text
// ends), read in pieces so that memory stays small for any size. A file that
// cannot be read, or is too large to be a tree file, counts as empty.
bool IsTreeFileUtf8(const std::string& treeFilePath);

// The rule above from the files: the tree file read in pieces, a sample of
// the list file (either may be missing: what cannot be read counts as empty).
TextEncoding DetectCatalogEncodingOfFiles(const std::string& treeFilePath,
                                          const std::string& listFilePath);

// For display and printing: catalog bytes to UTF-8 (GB18030 through iconv;
// each byte that cannot be decoded becomes U+FFFD), and back (each character
// that cannot be encoded becomes '?'). UTF-8 passes unchanged. Linear in the
// input, however damaged.
std::string ToUtf8(std::string_view bytes, TextEncoding encoding);
std::string FromUtf8(std::string_view utf8, TextEncoding encoding);

// For captions, which no name comes near: at most maxBytes of the bytes, cut
// at a character's start, converted, with "…" added when something was cut.
// A damaged catalog's megabyte-long line then costs a window no more to lay
// out than a long name.
inline constexpr size_t kMaxCaptionBytes = 4096;
// Where such a cut falls: the bytes' size when they fit, else the start of
// the character that the byte at maxBytes belongs to (or follows).
size_t CharacterCut(std::string_view bytes, TextEncoding encoding, size_t maxBytes);
std::string ToUtf8Caption(std::string_view bytes, TextEncoding encoding,
                          size_t maxBytes = kMaxCaptionBytes);

// A text that must keep its meaning in the catalog's bytes, such as a search
// pattern, where a '?' put in for a character would be a wildcard: converted
// whole or not at all.
struct CatalogText {
  std::string bytes;
  // Empty when converted; else the first character that the encoding cannot
  // hold (its UTF-8 bytes), or the first byte that is no UTF-8 at all.
  std::string unconvertible;
};
CatalogText ToCatalogText(std::string_view utf8, TextEncoding encoding);

// "U+E82C" for a UTF-8 character, "0xFF" for a byte that is none.
std::string CharacterName(std::string_view character);

}  // namespace tallyscope
