#include "shell/storage_medium.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A copy of the parts of /sys that tell a disk's kind: the device numbers
// lead to the disk (or its partition), the disk's queue says whether it
// rotates.
class StorageMediumTest : public ::testing::Test {
 protected:
  void AddDisk(const std::string& name, int major, bool rotational) {
    const std::string disk = sys_ / ("devices/virtual/block/" + name);
    WriteFile(disk + "/queue/rotational", rotational ? "1\n" : "0\n");
    WriteFile(disk + "/" + name + "1/partition", "1\n");
    std::filesystem::create_directories(sys_ / "dev/block");
    std::filesystem::create_directory_symlink(disk, sys_ / ("dev/block/" + std::to_string(major) + ":0"));
    std::filesystem::create_directory_symlink(disk + "/" + name + "1",
                                              sys_ / ("dev/block/" + std::to_string(major) + ":1"));
  }
  TempDir sys_;
};

TEST_F(StorageMediumTest, TellsTheMediumFromTheDiskAndTheFileSystemType) {
  AddDisk("sda", 8, true);
  AddDisk("nvme0n1", 259, false);
  AddDisk("sr0", 11, true);
  const struct {
    int major, minor;
    const char* type;
    StorageMedium medium;
  } cases[] = {
      {8, 0, "ext4", StorageMedium::Rotating},   // the whole disk
      {8, 1, "ext4", StorageMedium::Rotating},   // a partition: its disk's queue
      {259, 1, "xfs", StorageMedium::Solid},
      {11, 0, "iso9660", StorageMedium::Optical},
      {0, 50, "nfs4", StorageMedium::Network},
      {0, 51, "cifs", StorageMedium::Network},
      {0, 52, "fuse.sshfs", StorageMedium::Network},
      {8, 1, "fuseblk", StorageMedium::Rotating},  // a local disk behind FUSE
      {0, 53, "tmpfs", StorageMedium::Solid},      // no block device: nothing to wait on
      {0, 54, "btrfs", StorageMedium::Solid},      // cannot be told
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyMedium(makedev(c.major, c.minor), c.type, sys_.path()), c.medium)
        << c.major << ":" << c.minor << " " << c.type;
  }
}

TEST_F(StorageMediumTest, FewReadsAtOnceWhereTheHeadMoves) {
  EXPECT_LE(LimitsFor(StorageMedium::Rotating).maxThreads, 4);
  EXPECT_TRUE(LimitsFor(StorageMedium::Rotating).inodeOrder);
  EXPECT_TRUE(LimitsFor(StorageMedium::Optical).inodeOrder);
  EXPECT_LT(LimitsFor(StorageMedium::Network).maxThreads, LimitsFor(StorageMedium::Solid).maxThreads);
  EXPECT_GE(LimitsFor(StorageMedium::Solid).maxThreads, 32);
  EXPECT_FALSE(LimitsFor(StorageMedium::Solid).inodeOrder);
}

}  // namespace
}  // namespace tallyscope::shell
