/*
 * Turns raw item names into text a catalog line can hold, and applies the archive-extension rules.
 * ReplaceUnwritableBytes does the byte cleaning that CatalogName and CatalogPathText share, and
 * CatalogName also recases archive extensions by item kind. HasArchiveExtension filters by
 * extension length and the letter after the dot before the list lookup, and a static_assert keeps
 * that filter from rejecting any listed extension.
 */
#include "catalog/catalog_names.h"

#include "catalog/encoding.h"

namespace tallyscope {
void ReplaceUnwritableBytes(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20) text[i] = '?';
      ++i;
      continue;
    }
    // When Utf8CharacterLength gives 0, only this byte becomes '?' and the next byte is judged on
    // its own.
    const size_t length = Utf8CharacterLength(text, i);
    if (length == 0) {
      text[i++] = '?';
    } else {
      i += length;
    }
  }
}

std::string CatalogName(std::string_view raw, ItemKind kind) {
  std::string name(Trim(raw));
  if (name.empty()) name.assign(raw.size(), '?');
  ReplaceUnwritableBytes(name);
  // The extension comes from raw, not from the cleaned name. A plain file is recased only for
  // .zip, which goes to small letters; a directory's archive extension goes to capitals and an
  // archive's to small letters.
  const std::string_view extension = Trim(Extension(raw, kLocalPaths));
  if (HasArchiveExtension(extension) && (kind != ItemKind::File || HasZipExtension(extension))) {
    std::string written(extension);
    for (char& c : written) {
      if (kind != ItemKind::Directory) {
        c = FoldAscii(c);
      } else if (c >= 'a' && c <= 'z') {
        c = char(c - 32);
      }
    }
    name = ChangeExtension(name, written, kLocalPaths);
  }
  return name;
}

std::string_view CatalogName(std::string_view raw, ItemKind kind, std::string& scratch) {
  // Fast path: no edge byte at or below 0x20 (so nothing to trim), no extension to recase, and
  // valid UTF-8 without controls returns raw with no copy.
  bool plain = !raw.empty() && static_cast<unsigned char>(raw.front()) > 0x20 &&
               static_cast<unsigned char>(raw.back()) > 0x20 &&
               // A file's name is looked at only for ".zip" (the cheap test first).
               !((kind != ItemKind::File || HasZipExtension(raw)) && HasArchiveExtension(raw));
  for (size_t i = 0; plain && i < raw.size();) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      plain = c >= 0x20;
      ++i;
    } else {
      const size_t length = Utf8CharacterLength(raw, i);
      plain = length != 0;
      i += length;
    }
  }
  if (plain) return raw;
  scratch = CatalogName(raw, kind);
  return scratch;
}

std::string CatalogPathText(std::string_view path) {
  std::string text(path);
  ReplaceUnwritableBytes(text);
  return text;
}

bool HasZipExtension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && FoldAscii(tail[1]) == 'z' && FoldAscii(tail[2]) == 'i' &&
         FoldAscii(tail[3]) == 'p';
}

namespace {

bool IsArchiveExtension(std::string_view extension, bool exactCase) {
  for (const std::string_view known : kArchiveExtensions) {
    if (extension.size() != known.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < known.size(); ++i) {
      same = (exactCase ? extension[i] : FoldAscii(extension[i])) == known[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

namespace {

constexpr std::string_view kArchiveExtensionStarts = "z7rtgbxlic";

constexpr bool MayBeArchiveExtension(std::string_view extension) {
  // The extension includes its dot, so sizes 3 to 5 span ".gz" to ".tbz2", and index 1 is the
  // first letter after the dot.
  return extension.size() >= 3 && extension.size() <= 5 &&
         kArchiveExtensionStarts.find(FoldAscii(extension[1])) != std::string_view::npos;
}

constexpr bool EveryArchiveExtensionPassesTheFirstLook() {
  for (const std::string_view known : kArchiveExtensions) {
    if (!MayBeArchiveExtension(known)) return false;
  }
  return true;
}
static_assert(EveryArchiveExtensionPassesTheFirstLook());

}  // namespace

bool HasArchiveExtension(std::string_view name) {
  // Asked of every file a scan meets: most extensions are told apart by
  // their length or their first letter before the list is gone through.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  return MayBeArchiveExtension(extension) && IsArchiveExtension(extension, false);
}

bool IsArchiveName(std::string_view name, const CatalogFlavour& flavour) {
  const std::string_view extension = Trim(Extension(name, flavour));
  // Only lower-case ".zip" counts in every catalog. POSIX-flavoured ones also accept the other
  // extensions in their exact listed case, so ".7Z" stays a folder.
  if (extension == ".zip") return true;
  return flavour.paths == PathFlavour::Posix && IsArchiveExtension(extension, true);
}

}  // namespace tallyscope
