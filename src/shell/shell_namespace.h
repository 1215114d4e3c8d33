// The top of the namespace (the desktop): binds any folder by its absolute
// item ID list.
//
// An absolute list starts with the computer's entry, then the root "/", then
// one entry per directory, then, for a folder inside an archive, the
// archive's entry and one entry per member folder (an archive inside an
// archive adds its own entry the same way). Binding walks these entries; it
// does not check that a directory still exists (enumerating it does).
//
// Not thread-safe: one scan binds through one namespace at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/file_system_folder.h"
#include "shell/shell_folder.h"

namespace tallyscope::shell {

class ZipArchive;

class ShellNamespace {
 public:
  ShellNamespace();
  ~ShellNamespace();

  // My Computer's absolute list.
  IdListPtr MyComputerIdList() const;

  ShellStatus BindToObject(const IdByte* absoluteList, std::unique_ptr<ShellFolder>& folder);

  // Where file-system folders bound from now on read their listings
  // (nullptr: on the spot). Not owned.
  void SetDirectorySource(DirectorySource* source) { source_ = source; }

 private:
  std::shared_ptr<ZipArchive> CachedArchive(const std::string& key) const;
  void RememberArchive(const std::string& key, std::shared_ptr<ZipArchive> archive);

  DirectorySource* source_ = nullptr;
  // The archives opened last, most recent first: the folders inside one
  // archive are bound one after another.
  std::vector<std::pair<std::string, std::shared_ptr<ZipArchive>>> archives_;
};

}  // namespace tallyscope::shell
