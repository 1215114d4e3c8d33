/*
 * Expands the user's paths into catalogs. A Walker appends to one DiscoveredCatalogs. AddPath
 * stats each given path, walks folders recursively in sorted name order, and adds files as tree
 * files. A tree file is kept only if its list file exists and is not a folder. A set of (device,
 * inode) pairs keeps a catalog reached twice from being added again. Any path that fails adds a
 * message instead of a catalog.
 */
#include "collection/catalog_discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "catalog/catalog_file.h"
#include "catalog/error_text.h"
#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

class Walker {
 public:
  explicit Walker(DiscoveredCatalogs& found) : found_(found) {}

  void AddPath(const std::string& path) {
    struct stat info {};
    // stat, not lstat: a path given directly is followed even when it is a link to a folder.
    if (::stat(path.c_str(), &info) != 0) {
      found_.messages.push_back(SkippedCatalogMessage(path, SystemErrorText(errno)));
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      WalkFolder(path);
    } else {
      AddTreeFile(path, info);
    }
  }

 private:
  void WalkFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      found_.messages.push_back(SkippedCatalogMessage(folder, SystemErrorText(errno)));
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // A plain file without a tree file's name is neither searched nor
      // walked: not worth a stat (beside every tree file lies its list file).
      if (entry->d_type == DT_REG && !IsTreeFileName(name)) continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
    // std::string compares as unsigned bytes: byte order of the names.
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    for (const std::string& name : names) {
      const std::string path = prefix + name;
      struct stat info {};
      // lstat reports a link to a folder as a link, so that link is never walked.
      if (::lstat(path.c_str(), &info) != 0) continue;  // gone meanwhile
      if (S_ISDIR(info.st_mode)) {
        WalkFolder(path);
        continue;
      }
      if (!IsTreeFileName(name)) continue;
      // After this stat, `info` describes the link's target. Duplicates are therefore detected by
      // the target's identity.
      if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) continue;  // dangling
      if (S_ISREG(info.st_mode)) AddTreeFile(path, info);
    }
  }

  static bool IsTreeFileName(std::string_view name) {
    return EqualsIgnoreAsciiCase(Extension(name, kLocalPaths), ".kt");
  }

  void AddTreeFile(const std::string& path, const struct stat& info) {
    // Identity is the device and inode pair. The same file given twice, or reached through a link,
    // is added only once.
    if (!seen_.insert({info.st_dev, info.st_ino}).second) return;
    std::string list = ListFilePathFor(path);
    struct stat listInfo {};
    if (::stat(list.c_str(), &listInfo) != 0 || S_ISDIR(listInfo.st_mode)) {
      // When stat succeeds on a folder, errno says nothing, so EISDIR is used. When stat fails,
      // listInfo stays zeroed, S_ISDIR is false, and the stat error is reported.
      const int error = S_ISDIR(listInfo.st_mode) ? EISDIR : errno;
      found_.messages.push_back(SkippedCatalogMessage(path, CatalogFileErrorMessage(list, error)));
      return;
    }
    found_.catalogs.push_back({path, std::move(list)});
  }

  DiscoveredCatalogs& found_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace

DiscoveredCatalogs DiscoverCatalogs(const std::vector<std::string>& paths) {
  DiscoveredCatalogs found;
  Walker walker(found);
  for (const std::string& path : paths) walker.AddPath(path);
  return found;
}

std::string SkippedCatalogMessage(const std::string& treeFile, const std::string& reason) {
  return "\"" + AbsolutePath(treeFile) + "\": " + reason;
}

}  // namespace tallyscope
