// Byte-level text rules shared by every reader and writer of catalogs.
//
// Catalog text is bytes: nothing here transcodes. Two properties of a catalog
// change how its paths are cut apart:
//  - its path flavour: catalogs written on Windows separate components with
//    '\' and ':'; catalogs written here use '/' only, and '\' and ':' are
//    ordinary bytes of names ("Re: notes.txt" is one name);
//  - its encoding: in GB18030 (GBK) text a '\' can be the trail byte of a
//    double-byte character (嘰 is 0x87 0x5C) and is then no separator. In
//    UTF-8 no ASCII byte is ever part of a multi-byte character.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

enum class PathFlavour { Windows, Posix };
enum class TextEncoding { Utf8, Gb18030 };

struct CatalogFlavour {
  PathFlavour paths = PathFlavour::Windows;
  TextEncoding encoding = TextEncoding::Utf8;

  // The byte that joins a folder's path and a child's name.
  char Separator() const { return paths == PathFlavour::Posix ? '/' : '\\'; }
};

// The flavour of local file-system paths on this machine.
inline constexpr CatalogFlavour kLocalPaths{PathFlavour::Posix, TextEncoding::Utf8};

// '/' when the path (of a catalog's first header line) begins with '/'.
PathFlavour PathFlavourOf(std::string_view firstHeaderPath);

// Removes leading and trailing bytes of value 0x20 or less.
std::string_view Trim(std::string_view text);

// The one case fold of catalogs: A-Z to a-z, every other byte as it is
// (names and patterns are bytes in any code page; folding more would change
// the trail bytes of double-byte characters).
constexpr char FoldAscii(char byte) { return byte >= 'A' && byte <= 'Z' ? char(byte + 32) : byte; }
constexpr unsigned char FoldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

// Folds A-Z to a-z and nothing else.
std::string LowerAscii(std::string_view text);
void LowerAsciiInPlace(std::string& text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Position of the last separator byte of the flavour, or npos. Trail bytes of
// double-byte characters are skipped in GB18030 text.
size_t LastSeparatorPos(std::string_view text, const CatalogFlavour& flavour);

// The text after the last separator; the whole text when there is none.
std::string_view LastComponent(std::string_view text, const CatalogFlavour& flavour);

// From the last '.' after the last separator to the end, dot included; empty
// when there is no such dot.
std::string_view Extension(std::string_view text, const CatalogFlavour& flavour);

// Replaces the extension, or appends the new one when there is none.
std::string ChangeExtension(std::string_view text, std::string_view newExtension,
                            const CatalogFlavour& flavour);

// Replaces the first occurrence of two separators in a row by one.
std::string CollapseFirstDoubleSeparator(std::string text, char separator);
// The same with the catalog's separator, skipping the trail bytes of
// double-byte characters in GB18030 text: in the GBK path "D:\嘰\子" the
// bytes 87 5C 5C are a character and a separator, not two separators.
std::string CollapseFirstDoubleSeparator(std::string text, const CatalogFlavour& flavour);

// The list file of a tree file on this machine: its extension becomes ".kl".
std::string ListFilePathFor(std::string_view treeFilePath);

}  // namespace tallyscope
