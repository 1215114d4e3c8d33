// The folders of the collection, chosen once in the collection window and
// remembered between runs in a small file of our own. The main window keeps
// no settings.
//
// A folder is kept as the bytes the file system names it by, whatever its
// encoding, one per line after a first line that says so ("# tallyscope
// collection folders, escaped"). A backslash, and every byte a line-based
// text cannot carry or shows badly (the control bytes, CR and LF among them,
// and DEL), is written as "\\" or "\xNN". A file without that first line is
// read as older versions wrote it: one folder per line, as is.
//
// The file is small by nature; a larger one is damaged or not ours, and only
// its first kMaxCollectionFoldersBytes and kMaxCollectionFolders are used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

inline constexpr size_t kMaxCollectionFoldersBytes = size_t(1) << 20;  // 1 MB
inline constexpr size_t kMaxCollectionFolders = 10000;

// $XDG_CONFIG_HOME/tallyscope/collection-folders, or the same below
// ~/.config (xdg_folders.h).
std::string DefaultCollectionFoldersFile();

// A missing or unreadable file gives no folders; empty lines are ignored.
// When the file goes beyond the bounds, `message` (if given) says what was
// left out; otherwise it is cleared.
std::vector<std::string> LoadCollectionFolders(const std::string& file,
                                               std::string* message = nullptr);

// Creates the folder that holds the file when needed and replaces the file
// atomically; throws CatalogError when it cannot.
void SaveCollectionFolders(const std::string& file, const std::vector<std::string>& folders);

// The file's bytes for the folders, and the folders of such bytes (read
// within the bounds above; `message` as for LoadCollectionFolders).
std::string CollectionFoldersText(const std::vector<std::string>& folders);
std::vector<std::string> ParseCollectionFolders(std::string_view bytes, bool cutShort,
                                                const std::string& file, std::string* message);

}  // namespace tallyscope
