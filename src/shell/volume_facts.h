// What the system says about the volume a folder lies on, for the catalog
// record: its label, UUID, file system, source, capacity and free space.
// Everything is best effort: what cannot be found stays empty or -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/mount_table.h"

namespace tallyscope::shell {

struct VolumeFacts {
  std::string label;
  std::string uuid;
  std::string fileSystem;
  std::string source;
  int64_t capacity = -1;
  int64_t freeSpace = -1;
};

// `device` is the folder's st_dev; the last mount of that device is taken.
VolumeFacts ProbeVolume(const std::string& path, uint64_t device);
VolumeFacts ProbeVolume(const std::string& path, uint64_t device,
                        const std::vector<MountEntry>& mounts, const std::string& diskFolder);

}  // namespace tallyscope::shell
