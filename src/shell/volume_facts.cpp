/*
 * Reports what the system knows about the volume under a path. The mount whose device matches
 * `device` supplies the file system, source, label and UUID, and statvfs on the path supplies
 * capacity and free space. Each part can fail on its own and leave its fields at their defaults.
 */
#include "shell/volume_facts.h"

#include <sys/statvfs.h>

namespace tallyscope::shell {

VolumeFacts ProbeVolume(const std::string& path, uint64_t device) {
  // Reads the live mount table and looks for label and UUID links under /dev/disk.
  return ProbeVolume(path, device, ReadMountTable(), "/dev/disk");
}

VolumeFacts ProbeVolume(const std::string& path, uint64_t device,
                        const std::vector<MountEntry>& mounts, const std::string& diskFolder) {
  VolumeFacts facts;
  const MountEntry* mount = nullptr;
  for (const MountEntry& entry : mounts) {
    if (entry.device == device) mount = &entry;  // the last mount over a point is the one seen
  }
  if (mount != nullptr) {
    facts.fileSystem = mount->fsType;
    facts.source = mount->source;
    facts.label = DiskLinkName(*mount, diskFolder, "by-label");
    facts.uuid = DiskLinkName(*mount, diskFolder, "by-uuid");
  }
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) == 0) {
    // f_blocks and f_bavail count units of f_frsize bytes, and f_bavail is what an unprivileged
    // user may still use.
    facts.capacity = int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize);
    facts.freeSpace = int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
  }
  return facts;
}

}  // namespace tallyscope::shell
