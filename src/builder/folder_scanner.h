// The recursive walk that produces a catalog's lines.
//
// ScanFolder visits a folder of the namespace and everything below it, depth
// first, in the namespace's item order. Per folder it writes one header line
// and the file lines of its files and archives to the list-line sink (in
// order, as it goes) and one tree line, which stays in memory because its
// total is known only when the folder's subtree is done. Paths are POSIX:
// a child's path is its folder's path, '/', and the child's catalog name.
//
// Folders that are never entered (they get their header line and tree line,
// with nothing below): folders reached through a symbolic link, mount points
// of pseudo file systems (/proc, /sys, ...), and with oneFileSystem folders
// on another device than the catalogued folder.
//
// Names may hold any byte but '/' and NUL on Linux. Bytes below 0x20 inside a
// name (after trimming, which removes them at both ends) are written as '?':
// a CR or LF would split the line, and "\nfolder:" would forge a header.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "builder/catalog_build.h"
#include "shell/shell_folder.h"
#include "shell/shell_namespace.h"

namespace tallyscope {

enum class ItemKind { File, Dir, Zip };

// "file", "dir" or "zip".
std::string_view KindText(ItemKind kind);

// One enumerated item of the folder being scanned.
struct TShellItem {
  shell::IdListPtr ItemId;  // relative to the folder
  std::string ParseName;    // last component of the parsing name
  std::string Name;         // as written to the catalog
  ItemKind Kind = ItemKind::File;
  int64_t Size = 0;
  bool IsLink = false;
};

// The name written to the catalog for an item whose parsing name ends in
// `parseName`: trimmed (a name of bytes up to 0x20 only is written as that
// many '?'), bytes below 0x20 replaced by '?', and the extension
// ".zip" (any case) written ".ZIP" for a directory and ".zip" otherwise.
std::string CatalogName(std::string_view parseName, ItemKind kind);

// Which folders the scan leaves unentered besides links.
struct ScanRules {
  bool oneFileSystem = false;
  uint64_t rootDevice = 0;
  std::unordered_set<uint64_t> pseudoDevices;
  // False for a folder that gets its lines but is not entered.
  bool Enters(const shell::FindData& folder) const;
};

// The rules for a scan of the folder on `rootDevice`, from the running
// system's mount table.
ScanRules SystemScanRules(uint64_t rootDevice, bool oneFileSystem);

class FolderScanner {
 public:
  FolderScanner(shell::ShellNamespace& desktop, const std::atomic<bool>& abortScan,
                std::function<void(std::string_view)> appendListLine)
      : desktop_(desktop), abortScan_(abortScan), appendListLine_(std::move(appendListLine)) {}

  ScanRules rules;
  std::function<void(const ScanProgress&)> onProgress;
  // Files left out wherever they lie, by path: the catalog's own temporary
  // files, which are written while the scan runs and gone after it.
  std::vector<std::string> ownFiles;

  // Scans the folder `itemId` of the parent `parentList` and gives its total:
  // the sizes of its files and archives plus the totals of its directories,
  // 0 when it was not enumerated. `size` is -1 for a directory (its tree line
  // then shows the total), else the archive's own size. Throws what the
  // catalogued folder's own call cannot handle; errors below it become
  // messages.
  int64_t ScanFolder(const shell::IdByte* itemId, const shell::IdByte* parentList, int depth,
                     int64_t size, const std::string& path, bool isLink);

  const std::vector<std::string>& TreeLines() const { return treeLines_; }
  std::vector<std::string>& TreeLines() { return treeLines_; }
  const std::vector<BuildMessage>& Messages() const { return messages_; }
  std::vector<BuildMessage>& Messages() { return messages_; }
  const ScanProgress& Progress() const { return progress_; }

 private:
  bool IsOwnFile(std::string_view name, const std::string& parsingName) const;

  shell::ShellNamespace& desktop_;
  const std::atomic<bool>& abortScan_;
  std::function<void(std::string_view)> appendListLine_;
  std::vector<std::string> treeLines_;
  std::vector<BuildMessage> messages_;
  ScanProgress progress_;  // progress_.folders is the folder counter
};

}  // namespace tallyscope
