#include "builder/folder_scanner.h"

#include <sys/stat.h>

#include <algorithm>

#include "catalog/catalog_lines.h"
#include "catalog/size_text.h"
#include "catalog/text_rules.h"
#include "shell/mount_table.h"
#include "shell/shell_names.h"

namespace tallyscope {
namespace {

using shell::IdByte;
using shell::IdListPtr;

std::string WithSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + '/';
}

}  // namespace

std::string_view KindText(ItemKind kind) {
  switch (kind) {
    case ItemKind::File:
      return "file";
    case ItemKind::Dir:
      return "dir";
    case ItemKind::Zip:
      return "zip";
  }
  return "file";
}

std::string CatalogName(std::string_view parseName, ItemKind kind) {
  std::string name(Trim(parseName));
  // A name of blanks and control bytes only would trim to nothing, and a
  // folder without a name would take its parent's path as its own.
  if (name.empty()) name.assign(parseName.size(), '?');
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  const std::string extension = LowerAscii(Trim(Extension(parseName, kLocalPaths)));
  if (extension == ".zip") {
    name = ChangeExtension(name, kind == ItemKind::Dir ? ".ZIP" : ".zip", kLocalPaths);
  }
  return name;
}

bool ScanRules::Enters(const shell::FindData& folder) const {
  if (!folder.onFileSystem || !(folder.dwFileAttributes & shell::FILE_ATTRIBUTE_DIRECTORY)) {
    return true;
  }
  if (pseudoDevices.count(folder.device) != 0) return false;
  return !oneFileSystem || folder.device == rootDevice;
}

ScanRules SystemScanRules(uint64_t rootDevice, bool oneFileSystem) {
  ScanRules rules;
  rules.rootDevice = rootDevice;
  rules.oneFileSystem = oneFileSystem;
  for (const shell::MountEntry& mount : shell::ReadMountTable()) {
    if (shell::IsPseudoFileSystem(mount.fsType)) rules.pseudoDevices.insert(mount.device);
  }
  return rules;
}

bool FolderScanner::IsOwnFile(std::string_view name, const std::string& parsingName) const {
  for (const std::string& own : ownFiles) {
    // Only a name that matches costs a look at the file itself.
    if (LastComponent(own, kLocalPaths) != name) continue;
    struct stat item {}, file {};
    if (::lstat(parsingName.c_str(), &item) == 0 && ::lstat(own.c_str(), &file) == 0 &&
        item.st_dev == file.st_dev && item.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

int64_t FolderScanner::ScanFolder(const IdByte* itemId, const IdByte* parentList, int depth,
                                  int64_t size, const std::string& path, bool isLink) {
  if (abortScan_.load(std::memory_order_relaxed)) return 0;

  int64_t total = 0;
  const size_t lineNumber = ++progress_.folders;
  if (onProgress) {
    progress_.currentFolder = path;
    onProgress(progress_);
  }
  std::string_view name = LastComponent(path, kLocalPaths);
  if (name.empty()) name = path;
  const std::string ownName(name);
  appendListLine_(HeaderLine(path));
  const std::string prefix = WithSlash(path);
  treeLines_.push_back(TreeLine(depth, ownName, FormatSizeText(size > -1 ? size : 0)));

  if (isLink) return 0;
  // The catalogued folder may be reached through a link: its own device is
  // the rules' root device.
  shell::FindData found;
  if (depth == 0 ? rules.pseudoDevices.count(rules.rootDevice) != 0
                 : shell::ItemFindData(itemId, found) && !rules.Enters(found)) {
    return 0;
  }

  IdListPtr absolute(shell::AppendIdList(parentList, itemId));
  if (!absolute) throw std::bad_alloc();
  std::unique_ptr<shell::ShellFolder> folder;
  std::unique_ptr<shell::EnumIdList> enumeration;
  shell::ShellStatus status = desktop_.BindToObject(absolute.get(), folder);
  if (status.ok()) status = folder->EnumObjects(shell::kEnumerateAll, enumeration);
  if (!status.ok()) {
    messages_.push_back({path, ": " + status.message});
    return 0;
  }

  std::vector<TShellItem> items;
  IdListPtr id;
  while (enumeration->Next(id)) {
    TShellItem item;
    std::string parsing = shell::ItemDisplayName(*folder, id.get(), /*forParsing=*/true);
    std::string_view parseName = shell::CutAtNul(parsing);
    if (parseName.find("//") != std::string_view::npos) continue;
    if (parseName.size() > 1 && parseName.back() == '/') parseName.remove_suffix(1);
    item.ParseName = std::string(LastComponent(parseName, kLocalPaths));
    if (!ownFiles.empty() && IsOwnFile(item.ParseName, std::string(parseName))) continue;
    item.IsLink = shell::IsLinkItem(*folder, id.get());
    shell::FindData data;
    // An item without find data is a file of size 0.
    if (shell::GetDataFromIdList(*folder, id.get(), data)) item.Size = data.size;
    if (shell::IsFolderItem(*folder, id.get())) {
      item.Kind = (data.dwFileAttributes & shell::FILE_ATTRIBUTE_DIRECTORY) ? ItemKind::Dir
                                                                            : ItemKind::Zip;
    }
    item.Name = CatalogName(item.ParseName, item.Kind);
    item.ItemId = std::move(id);
    items.push_back(std::move(item));
  }
  enumeration.reset();
  if (std::string notice = folder->Notice(); !notice.empty()) {
    messages_.push_back({path, ": " + notice});
  }

  try {
    const shell::ShellFolder& scanShellFolder = *folder;
    const auto before = [&](const TShellItem& a, const TShellItem& b) {
      return scanShellFolder.CompareIDs(0, a.ItemId.get(), b.ItemId.get()) < 0;
    };
    // Listings read ahead arrive sorted already.
    if (!std::is_sorted(items.begin(), items.end(), before)) {
      std::sort(items.begin(), items.end(), before);
    }
  } catch (const std::exception&) {
    messages_.push_back({prefix, " sort error"});
  }
  folder.reset();

  for (const TShellItem& item : items) {
    if (item.Kind == ItemKind::Dir) continue;
    appendListLine_(FileLine(item.Name, FormatSizeText(item.Size)));
    total += item.Size;
    ++progress_.files;
    progress_.bytes += item.Size;
  }

  for (const TShellItem& item : items) {
    try {
      switch (item.Kind) {
        case ItemKind::File:
          break;
        case ItemKind::Zip:
          ScanFolder(item.ItemId.get(), absolute.get(), depth + 1, item.Size, prefix + item.Name,
                     item.IsLink);
          break;
        case ItemKind::Dir:
          total += ScanFolder(item.ItemId.get(), absolute.get(), depth + 1, -1, prefix + item.Name,
                              item.IsLink);
          break;
      }
    } catch (const std::exception&) {
      messages_.push_back({prefix, " tree error"});
    }
  }

  if (size == -1) treeLines_[lineNumber - 1] = TreeLine(depth, ownName, FormatSizeText(total));
  return total;
}

}  // namespace tallyscope
