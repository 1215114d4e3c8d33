// Finding the catalogs of a collection: the tree files under folders the user
// names, with their list files.
//
// Folders are walked depth first, the entries of each folder in byte order of
// their names, so the order is the same on every run and every machine. A
// tree file is any regular file whose extension is ".kt" in any letter case;
// its list file is the same path with the extension ".kl". Symbolic links to
// files are followed, links to folders are not (a link back up would loop),
// and a catalog reached twice through overlapping folders is taken once.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

struct CatalogFiles {
  std::string treeFile;  // as found: the folder given, joined with the names below it
  std::string listFile;
};

struct DiscoveredCatalogs {
  std::vector<CatalogFiles> catalogs;
  // One per path that could not be used: "<path>": <reason>. A tree file
  // without its list file is reported here; damaged catalogs are found when
  // they are searched.
  std::vector<std::string> messages;
};

// Each path is a tree file (taken whatever its extension) or a folder
// searched for tree files.
DiscoveredCatalogs DiscoverCatalogs(const std::vector<std::string>& paths);

// The message for a catalog that is skipped, in the form of the others,
// naming the tree file by its full path.
std::string SkippedCatalogMessage(const std::string& treeFile, const std::string& reason);

}  // namespace tallyscope
