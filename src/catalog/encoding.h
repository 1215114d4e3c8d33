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

TextEncoding DetectCatalogEncoding(std::string_view treeBytes, std::string_view listSample);

// Reads the tree file whole and a sample of the list file (either may be
// missing: what cannot be read counts as empty).
TextEncoding DetectCatalogEncodingOfFiles(const std::string& treeFilePath,
                                          const std::string& listFilePath);

// For display and printing: catalog bytes to UTF-8 (GB18030 through iconv;
// undecodable bytes become U+FFFD), and back. UTF-8 passes unchanged.
std::string ToUtf8(std::string_view bytes, TextEncoding encoding);
std::string FromUtf8(std::string_view utf8, TextEncoding encoding);

}  // namespace tallyscope
