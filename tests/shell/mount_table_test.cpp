/*
 * Tests reading mountinfo text into mount entries, and choosing the name shown for a mounted
 * volume or a plain folder. The fixture lays out by-label and by-uuid symlinks to fake device
 * files under a temporary folder. VolumeOrFolderName is handed that folder, so it can match a
 * mount's source to a label without the real system's devices.
 */
#include "shell/mount_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(ParseMountInfoTest, ReadsPointsTypesAndDevices) {
  // The optional fields before the lone '-' vary in number (one, none, two), yet type and source
  // are still found. The malformed last line gives no entry, leaving three.
  const auto mounts = ParseMountInfo(
      "22 1 0:21 / /proc rw,nosuid shared:5 - proc proc rw\n"
      "30 1 8:1 / /media/My\\040Disc rw - ext4 /dev/sda1 rw\n"
      "31 1 8:2 / /mnt/x rw master:1 shared:2 - vfat /dev/sda2 rw\n"
      "garbage line\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/proc");
  EXPECT_EQ(mounts[0].fsType, "proc");
  // The major:minor field becomes the same device number that makedev builds from those two parts.
  EXPECT_EQ(mounts[0].device, uint64_t(makedev(0, 21)));
  // In mountinfo, \040 stands for a space, and it is decoded in the mount point.
  EXPECT_EQ(mounts[1].mountPoint, "/media/My Disc");
  EXPECT_EQ(mounts[1].source, "/dev/sda1");
  EXPECT_EQ(mounts[2].fsType, "vfat");
  EXPECT_TRUE(IsPseudoFileSystem("proc"));
  EXPECT_TRUE(IsPseudoFileSystem("cgroup2"));
  EXPECT_FALSE(IsPseudoFileSystem("ext4"));
  EXPECT_FALSE(IsPseudoFileSystem("tmpfs"));
}

TEST(DecodeLabelEscapesTest, DecodesHexEscapes) {
  EXPECT_EQ(DecodeLabelEscapes("My\\x20Disc"), "My Disc");
  EXPECT_EQ(DecodeLabelEscapes("\\xe4\\xb8\\xad"), "\xE4\xB8\xAD");
  // An escape with fewer than two hex digits is kept as written.
  EXPECT_EQ(DecodeLabelEscapes("odd\\x2"), "odd\\x2");
}

class VolumeOrFolderNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir_ / "disk").c_str(), 0755);
    for (const char* kind : {"by-label", "by-uuid"}) ::mkdir((dir_ / "disk/" + kind).c_str(), 0755);
    WriteFile(dir_ / "dev/sda1", "");
    WriteFile(dir_ / "dev/sda2", "");
    // The label link's own name holds the escape \x20, which must be decoded to give the space in
    // "DISC 01".
    ASSERT_EQ(::symlink((dir_ / "dev/sda1").c_str(), (dir_ / "disk/by-label/DISC\\x2001").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "dev/sda1").c_str(), (dir_ / "disk/by-uuid/1111").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "dev/sda2").c_str(), (dir_ / "disk/by-uuid/2222").c_str()), 0);
    mounts_ = {{1, "/media/labelled", "ext4", dir_ / "dev/sda1"},
               {2, "/media/unlabelled", "ext4", dir_ / "dev/sda2"},
               {3, "/run/user", "tmpfs", "tmpfs"}};
  }
  std::string Name(const std::string& path) {
    return VolumeOrFolderName(path, mounts_, dir_ / "disk");
  }

  TempDir dir_;
  std::vector<MountEntry> mounts_;
};

TEST_F(VolumeOrFolderNameTest, GivesLabelEmptyTextOrOwnName) {
  EXPECT_EQ(Name("/media/labelled"), "DISC 01");
  EXPECT_EQ(Name("/media/labelled/"), "DISC 01");
  // sda2 has only a uuid link, so a mounted volume without a label gives empty text, not its
  // folder's name.
  EXPECT_EQ(Name("/media/unlabelled"), "");
  EXPECT_EQ(Name("/run/user"), "user");  // no device to hold a label
  // A path that is no mount point gives its last segment, and a trailing slash is ignored.
  EXPECT_EQ(Name("/home/me/Music"), "Music");
  EXPECT_EQ(Name("/home/me/Music/"), "Music");
}

}  // namespace
}  // namespace tallyscope::shell
