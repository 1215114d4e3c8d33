// Folders of the file system, and the computer whose one item is "/".
//
// Items come from readdir and lstat only: nothing is ever opened but the
// directory being listed, so FIFOs, sockets and devices are plain files of
// their lstat size. A regular file whose name ends in ".zip" (any case) is a
// folder without the directory attribute, damaged or not. A symbolic link
// carries SFGAO_LINK; a link to a directory is a directory item (which the
// scanner never enters), any other link a file of the link's own size.
#pragma once

#include <string>
#include <vector>

#include "shell/shell_folder.h"

namespace tallyscope::shell {

// open(path, flags), also for paths longer than PATH_MAX.
int OpenPath(const std::string& path, int flags);

// Lists one directory: 0, or the errno of opening or reading it.
int ListDirectory(const std::string& path, uint32_t flags, std::vector<IdListPtr>& items);

// Where directory listings come from: read on the spot, or read ahead by
// other threads (directory_prefetcher.h). Must give what ListDirectory gives.
class DirectorySource {
 public:
  virtual ~DirectorySource() = default;
  virtual int List(const std::string& path, uint32_t flags, std::vector<IdListPtr>& items) = 0;
};

// An enumeration over items already read.
class ListedItems : public EnumIdList {
 public:
  explicit ListedItems(std::vector<IdListPtr> items) : items_(std::move(items)) {}
  bool Next(IdListPtr& item) override;

 private:
  std::vector<IdListPtr> items_;
  size_t next_ = 0;
};

class FileSystemFolder : public ShellFolder {
 public:
  // `source` may be nullptr: directories are then read on the spot.
  FileSystemFolder(std::string path, DirectorySource* source)
      : path_(std::move(path)), source_(source) {}

  ShellStatus EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) override;
  // For parsing: the full path; else the item's own name.
  bool GetDisplayNameOf(const IdByte* item, uint32_t flags, StrRet& name) const override;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  DirectorySource* source_;
};

// My Computer: one item, the root "/".
class ComputerFolder : public ShellFolder {
 public:
  ShellStatus EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) override;
  bool GetDisplayNameOf(const IdByte* item, uint32_t flags, StrRet& name) const override;
};

// The system's text for an errno.
std::string ErrnoText(int errnum);

}  // namespace tallyscope::shell
