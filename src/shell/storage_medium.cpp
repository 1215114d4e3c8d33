/*
 * Decides which medium is behind a device number, from its file-system type and the block-device
 * attributes in sysfs, and maps each medium to read-ahead limits. Classify checks the network
 * types first. It then resolves the device's sysfs link, climbs from a partition to its disk, and
 * reads the disk's name, its loop backing file and its rotational flag. A loop device is
 * classified again as the device that holds its backing file, with that file system's type looked
 * up in the mount table. Anything that cannot be read falls back to Solid.
 */
#include "shell/storage_medium.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "shell/mount_table.h"

namespace tallyscope::shell {
namespace {

// Empty when the file is missing or unreadable, which the callers treat as no answer.
std::string FirstLine(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool IsNetworkFileSystem(std::string_view type) {
  // FUSE file systems count too: most of them (sshfs, rclone, davfs) reach
  // a server; one on a local disk (fuseblk) is told by its block device.
  for (const std::string_view network :
       {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs", "lustre",
        "gfs2", "ocfs2", "fuse", "davfs"}) {
    if (type == network) return true;
  }
  // Any FUSE subtype such as "fuse.sshfs" counts as network; "fuseblk" matches neither rule and
  // goes on to its block device.
  return type.starts_with("fuse.");
}

// The first entry with that device wins.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, uint64_t device) {
  for (const MountEntry& mount : mounts) {
    if (mount.device == device) return &mount;
  }
  return nullptr;
}

StorageMedium Classify(uint64_t device, std::string_view fsType, const std::string& sys,
                       int depth) {
  if (IsNetworkFileSystem(fsType)) return StorageMedium::Network;
  const std::string block = sys + "/dev/block/" + std::to_string(major(device)) + ":" +
                            std::to_string(minor(device));
  char resolved[PATH_MAX];
  // A file system with no block device behind it has no such link and counts as Solid.
  if (::realpath(block.c_str(), resolved) == nullptr) return StorageMedium::Solid;
  std::string disk = resolved;
  // A partition: the queue is its disk's.
  if (::access((disk + "/partition").c_str(), F_OK) == 0) disk.resize(disk.rfind('/'));
  const std::string name = disk.substr(disk.rfind('/') + 1);
  if (name.starts_with("sr")) return StorageMedium::Optical;
  // depth stops a chain of loop devices at four levels; past that, the loop's own rotational flag
  // decides.
  if (name.starts_with("loop") && depth < 4) {
    const std::string backing = FirstLine(disk + "/loop/backing_file");
    struct stat info {};
    if (!backing.empty() && ::stat(backing.c_str(), &info) == 0) {
      const std::vector<MountEntry> mounts = ReadMountTable();
      const MountEntry* mount = MountOf(mounts, uint64_t(info.st_dev));
      // The backing file's own device is classified, with its type from the mount table, or empty
      // when no mount matches.
      return Classify(uint64_t(info.st_dev), mount != nullptr ? mount->fsType : "", sys, depth + 1);
    }
  }
  // Anything but exactly "1", an unreadable file included, counts as Solid.
  return FirstLine(disk + "/queue/rotational") == "1" ? StorageMedium::Rotating
                                                       : StorageMedium::Solid;
}

}  // namespace

StorageMedium ClassifyMedium(uint64_t device, std::string_view fsType, const std::string& sysFolder) {
  return Classify(device, fsType, sysFolder, 0);
}

StorageMedium MediumOfPath(const std::string& path) {
  struct stat info {};
  // A path that cannot be stat'ed counts as Solid, like a device that cannot be told.
  if (::stat(path.c_str(), &info) != 0) return StorageMedium::Solid;
  const std::vector<MountEntry> mounts = ReadMountTable();
  const MountEntry* mount = MountOf(mounts, uint64_t(info.st_dev));
  return ClassifyMedium(uint64_t(info.st_dev), mount != nullptr ? mount->fsType : "");
}

ReadAheadLimits LimitsFor(StorageMedium medium) {
  switch (medium) {
    case StorageMedium::Solid: return {64, false};
    case StorageMedium::Network: return {32, false};
    case StorageMedium::Rotating: return {4, true};
    case StorageMedium::Optical: return {2, true};
  }
  // Reached only for a value outside the enum; it gives the struct's defaults of 64 reads and no
  // inode order.
  return {};
}

}  // namespace tallyscope::shell
