// The system's mount table (/proc/self/mountinfo) and the volume labels that
// the system publishes in /dev/disk/by-label.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope::shell {

struct MountEntry {
  uint64_t device = 0;  // st_dev of the mounted file system (major:minor)
  std::string mountPoint;
  std::string fsType;
  std::string source;
};

// Lines of mountinfo, with the octal escapes of paths (\040) decoded. Lines
// that do not parse are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The running system's table; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable();

// File systems that hold no files of the user: kernel interfaces and
// automount points. A scan does not enter them.
bool IsPseudoFileSystem(std::string_view fsType);

// Decodes the \xNN escapes of the names in /dev/disk/by-label ("My\x20Disc").
std::string DecodeLabelEscapes(std::string_view name);

// The label of the mounted file system, from the links of `byLabelFolder`
// that lead to its device. Returns false when no link leads there; `hasDevice`
// then tells whether the device is known to the system's disk links at all
// (a device with no label) or not (a label that cannot be found).
bool FindVolumeLabel(const MountEntry& mount, const std::string& diskFolder, std::string& label,
                     bool& hasDevice);

// The name (escapes decoded) of the first link in `diskFolder`/`kind` (such
// as "by-uuid") that leads to the mounted file system's device; empty when
// none does.
std::string DiskLinkName(const MountEntry& mount, const std::string& diskFolder,
                         std::string_view kind);

// The default catalog name of a folder: for a mount point, its volume label
// (the empty text for a volume without label; the folder's own name when the
// label cannot be found); for any other folder, its last component. One
// trailing '/' is ignored.
std::string VolumeOrFolderName(std::string_view path);
std::string VolumeOrFolderName(std::string_view path, const std::vector<MountEntry>& mounts,
                               const std::string& diskFolder);

}  // namespace tallyscope::shell
