/*
 * Reads the mount table from /proc/self/mountinfo and names the volume a folder is on.
 * ParseMountInfo turns each line into a MountEntry with its device number, mount point, type and
 * source, undoing octal escapes. VolumeOrFolderName finds the last mount whose point equals the
 * path, and FindVolumeLabel then searches the disk link folders, by-label first, for a link that
 * leads to that mount. A link in by-label gives the label, a link elsewhere shows a device without
 * one, and no link at all leaves the folder's own name.
 */
#include "shell/mount_table.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "catalog/text_rules.h"

namespace tallyscope::shell {
namespace {

std::string DecodeOctal(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      // \ooo becomes one byte, the first digit limited to 0-3 so the value stays below 256:
      // "my\040disk" gives "my disk", since 4 * 8 = 32 is a space.
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Runs of spaces separate fields; leading or trailing spaces make no empty field.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a character that is not a hex digit.
  return -1;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(::realpath(path.c_str(), nullptr), &free);
  // Empty when the path cannot be resolved; the buffer that realpath allocates is released with
  // free.
  return real ? std::string(real.get()) : std::string();
}

// Whether a link of the folder leads to the mount's device (by its device
// number, or by the mount's source path).
bool LeadsTo(const std::string& link, const MountEntry& mount, const std::string& realSource) {
  struct stat st {};
  // stat follows the link to its target.
  if (::stat(link.c_str(), &st) != 0) return false;
  // A block device matches by device number; otherwise the link's resolved path must equal the
  // mount's resolved source, which is empty for sources that are not paths.
  if (S_ISBLK(st.st_mode) && uint64_t(st.st_rdev) == mount.device) return true;
  return !realSource.empty() && RealPath(link) == realSource;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> fields = Fields(text.substr(start, end - start));
    start = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Short lines, or lines with nothing after the dash, are skipped: for "25 1 8:2 / / rw
    // shared:1 - ext4 /dev/sda2 rw" the dash is field 7, giving type ext4 and source /dev/sda2.
    if (fields.size() < 7 || dash + 2 >= fields.size()) continue;
    unsigned major = 0, minor = 0;
    // A third field that is not major:minor skips the line; "8:2" gives makedev(8, 2).
    if (std::sscanf(std::string(fields[2]).c_str(), "%u:%u", &major, &minor) != 2) continue;
    MountEntry mount;
    mount.device = uint64_t(makedev(major, minor));
    mount.mountPoint = DecodeOctal(fields[4]);
    mount.fsType = std::string(fields[dash + 1]);
    mount.source = DecodeOctal(fields[dash + 2]);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<MountEntry> ReadMountTable() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  // A table that cannot be opened gives no mounts, and so no labels.
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return ParseMountInfo(text.str());
}

bool IsPseudoFileSystem(std::string_view fsType) {
  static constexpr std::array<std::string_view, 18> kPseudo = {
      "proc",    "sysfs",    "devtmpfs",   "devpts",  "cgroup",    "cgroup2",
      "debugfs", "tracefs",  "securityfs", "pstore",  "bpf",       "configfs",
      "fusectl", "mqueue",   "hugetlbfs",  "autofs",  "binfmt_misc", "efivarfs"};
  for (const std::string_view pseudo : kPseudo) {
    // Only an exact match counts: a type such as "fuse.sshfs" is not in the list.
    if (fsType == pseudo) return true;
  }
  return false;
}

std::string DecodeLabelEscapes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexValue(name[i + 2]) >= 0 &&
        HexValue(name[i + 3]) >= 0) {
      // \xHH with two hex digits of either case becomes one byte: "My\x20Disk" gives "My Disk",
      // since 2 * 16 + 0 = 32.
      out += char(HexValue(name[i + 2]) * 16 + HexValue(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

bool FindVolumeLabel(const MountEntry& mount, const std::string& diskFolder, std::string& label,
                     bool& hasDevice) {
  hasDevice = false;
  // Only a source that is a path is resolved; any other source matches by device number alone.
  const std::string realSource = mount.source.starts_with('/') ? RealPath(mount.source) : "";
  // Folders are tried in this order, and the search stops at the first folder holding a link to
  // the mount.
  for (const char* kind : {"by-label", "by-uuid", "by-partuuid", "by-id", "by-path"}) {
    const std::string folder = diskFolder + "/" + kind;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
      // Skips ".", ".." and every other name starting with a dot.
      if (entry->d_name[0] == '.') continue;
      if (!LeadsTo(folder + "/" + entry->d_name, mount, realSource)) continue;
      found = true;
      if (std::string_view(kind) == "by-label") label = DecodeLabelEscapes(entry->d_name);
      break;
    }
    ::closedir(dir);
    if (found && std::string_view(kind) == "by-label") {
      hasDevice = true;
      return true;
    }
    // Found outside by-label: the mount has a device but no label, which the caller turns into an
    // empty name.
    if (found) {
      hasDevice = true;
      return false;
    }
  }
  return false;
}

std::string DiskLinkName(const MountEntry& mount, const std::string& diskFolder,
                         std::string_view kind) {
  // Follows the same matching rules as FindVolumeLabel in one folder: the decoded name of the
  // first matching link, or empty when the folder or such a link is missing.
  const std::string realSource = mount.source.starts_with('/') ? RealPath(mount.source) : "";
  const std::string folder = diskFolder + "/" + std::string(kind);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string name;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (!LeadsTo(folder + "/" + entry->d_name, mount, realSource)) continue;
    name = DecodeLabelEscapes(entry->d_name);
    break;
  }
  ::closedir(dir);
  return name;
}

std::string VolumeOrFolderName(std::string_view path) {
  // Reads the current mount table on each call and looks under /dev/disk.
  return VolumeOrFolderName(path, ReadMountTable(), "/dev/disk");
}

std::string VolumeOrFolderName(std::string_view path, const std::vector<MountEntry>& mounts,
                               const std::string& diskFolder) {
  std::string_view folder = path;
  // One trailing slash is dropped, but "/" stays: "/mnt/usb/" matches the mount point "/mnt/usb".
  if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const MountEntry* mount = nullptr;
  for (const MountEntry& entry : mounts) {
    if (entry.mountPoint == folder) mount = &entry;  // the last mount over a point is the one seen
  }
  const std::string ownName(LastComponent(folder, kLocalPaths));
  // A folder that is no mount point is named by its last component.
  if (mount == nullptr) return ownName;
  std::string label;
  bool hasDevice = false;
  if (FindVolumeLabel(*mount, diskFolder, label, hasDevice)) return label;
  // A mount with a by-uuid link but no by-label link gives an empty name; a mount with no link at
  // all gives the folder's own name.
  return hasDevice ? std::string() : ownName;
}

}  // namespace tallyscope::shell
