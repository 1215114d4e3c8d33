// Names as a catalog writes them, and the archive rule readers apply to them.
//
// A catalog line holds one name between fixed delimiters, so a name must not
// carry what would break a line: bytes below 0x20 (a CR or LF would split the
// line, and "\nfolder:" would forge a header) are written as '?'. Catalogs
// written here are UTF-8 from the first byte to the last, so a byte that is not
// part of a valid UTF-8 character is written as '?' too: one Latin-1 name from
// an old disk must not turn the whole catalog into GB18030 for its readers.
// The folder is still entered through its real bytes; only the text changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/text_rules.h"

namespace tallyscope {

// What the scan found, as far as the name rules care.
enum class ItemKind : uint8_t {
  File,       // a plain file
  Directory,  // a folder of the file system or inside an archive
  Archive,    // a file entered like a folder (an archive or a disc image)
};

// Replaces, in place, every byte below 0x20 and every byte that is not part
// of a valid UTF-8 character with '?'. Valid UTF-8 text without control bytes
// is left exactly as it is.
void ReplaceUnwritableBytes(std::string& text);

// The name written for an item whose own name is `raw`: trimmed (a name of
// bytes up to 0x20 only is written as that many '?', so that its folder keeps
// a path of its own), unwritable bytes as '?', and an archive extension
// (HasArchiveExtension) in any case written in capitals for a directory
// (".ZIP", ".7Z", ".ISO") and in small letters for an archive; a plain file's
// ".zip" in any case is written ".zip", other plain files' names as they are.
std::string CatalogName(std::string_view raw, ItemKind kind);
// The same without a copy for the usual name, which is written as it is:
// gives `raw` itself, or the rewritten name kept in `scratch`.
std::string_view CatalogName(std::string_view raw, ItemKind kind, std::string& scratch);

// The catalogued folder's path as its header line carries it: unwritable
// bytes as '?', nothing else changed.
std::string CatalogPathText(std::string_view path);

// Whether the name ends in ".zip" in any case.
bool HasZipExtension(std::string_view name);

// Whether the builder enters a file of this name as an archive: its extension
// is, in any case, one of kArchiveExtensions. Compound extensions need no
// entry of their own: ".tar.gz" ends in ".gz".
bool HasArchiveExtension(std::string_view name);
inline constexpr std::string_view kArchiveExtensions[] = {
    ".zip", ".7z",  ".rar", ".tar", ".tgz",  ".tbz", ".tbz2", ".txz", ".tzst", ".gz",
    ".bz2", ".xz",  ".zst", ".lz4", ".iso",  ".cpio", ".cab", ".xar",
};

// How readers tell an archive from a folder in a catalog: by the case of the
// name's extension, trimmed. ".zip" exactly is an archive in every catalog
// (a folder named *.zip is written with ".ZIP"). In catalogs with '/' paths,
// which only this program writes, the other archive extensions written in
// small letters are archives too (a folder named *.7z is written ".7Z");
// Windows-written catalogs hold ZIP archives only, and a folder of theirs
// named *.iso stays a folder.
bool IsArchiveName(std::string_view name, const CatalogFlavour& flavour);

}  // namespace tallyscope
