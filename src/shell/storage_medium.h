// What kind of medium holds a file system, and how many directory reads a
// scan should keep in flight on it.
//
// A disk with a moving head or an optical drive serves one request at a time
// and loses most of its time seeking: a few reads at once let it order them,
// more only make it seek; on such media a folder's items are stat'ed in
// inode order. A solid-state disk serves dozens at once. A network file
// system answers many at once too, but its server is shared: capped lower.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyscope::shell {

enum class StorageMedium { Solid, Rotating, Optical, Network };

// `device`: st_dev of the file system, `fsType` its type in the mount table.
// `sysFolder` is "/sys" but for tests. A loop device counts as the medium
// of the file behind it; what cannot be told counts as Solid.
StorageMedium ClassifyMedium(uint64_t device, std::string_view fsType,
                             const std::string& sysFolder = "/sys");
// The same for the file system holding `path` (from the mount table).
StorageMedium MediumOfPath(const std::string& path);

struct ReadAheadLimits {
  int maxThreads = 64;      // reads in flight while the scan waits on them
  bool inodeOrder = false;  // stat a folder's items in inode order
};
ReadAheadLimits LimitsFor(StorageMedium medium);

}  // namespace tallyscope::shell
