// The folders of the collection, chosen once in the collection window and
// remembered between runs in a small file of our own, one folder per line
// (UTF-8, as the file system names them). The main window keeps no settings.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

// $XDG_CONFIG_HOME/tallyscope/collection-folders, or the same below
// ~/.config (xdg_folders.h).
std::string DefaultCollectionFoldersFile();

// A missing or unreadable file gives no folders; empty lines are ignored.
std::vector<std::string> LoadCollectionFolders(const std::string& file);

// Creates the folder that holds the file when needed and replaces the file
// atomically; throws CatalogError when it cannot.
void SaveCollectionFolders(const std::string& file, const std::vector<std::string>& folders);

}  // namespace tallyscope
