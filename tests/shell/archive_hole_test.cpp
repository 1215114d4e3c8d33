// Files with archive names that hold only a hole (sparse, never written) are
// read without asking the file for each block: what they give must be what
// the same zeros give when written out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/archive_folder.h"
#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

std::string Describe(const FolderStatus& status, Folder* folder) {
  std::string text = std::to_string(status.code) + " " + status.message + "\n";
  if (folder == nullptr) return text;
  Listing listing;
  const FolderStatus listed = folder->List("", listing);
  text += "listed " + std::to_string(listed.code) + " " + listed.message + "\n";
  for (size_t i = 0; i < listing.Count(); ++i) {
    text += std::string(listing.Name(i)) + " " + std::to_string(int(listing.Kind(i))) + " " +
            std::to_string(listing.Size(i)) + "\n";
  }
  for (const std::string& notice : folder->Notices()) text += "notice " + notice + "\n";
  return text;
}

std::string Open(const std::string& path, const std::string& name) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open";
  std::unique_ptr<Folder> child;
  const FolderStatus status = OpenArchiveFd(fd, name, path, {}, child);
  return Describe(status, child.get());
}

// A folder where a file made by ftruncate is all hole, or "" if neither the
// temporary folder nor /dev/shm makes one.
std::string FolderWithHoles(const std::string& preferred) {
  for (std::string folder : {preferred, std::string("/dev/shm")}) {
    const std::string probe = folder + "/hole-probe";
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    const bool hole = ::ftruncate(fd, 1 << 20) == 0 && ::lseek(fd, 0, SEEK_DATA) < 0 && errno == ENXIO;
    ::close(fd);
    ::unlink(probe.c_str());
    if (hole) return folder;
  }
  return "";
}

TEST(ArchiveHoleTest, AHoleReadsAsTheZerosWrittenOut) {
  testing::TempDir dir;
  std::string holes = FolderWithHoles(dir.path());
  if (holes.empty()) GTEST_SKIP() << "no file system here keeps files sparse";
  if (holes != dir.path()) {
    char pattern[] = "/dev/shm/tallyscope-hole-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no folder in /dev/shm";
    holes = pattern;
  }
  // Sizes about the blocks read (16 KiB), a tar header (512 bytes), where a
  // disc image's descriptors begin (32 KiB) and a ZIP's end record search.
  const std::vector<size_t> sizes = {1,     100,   511,   512,    513,        1024,      16383,
                                     16384, 16385, 32768, 40000,  34816 + 1,  65536 + 7, 200000,
                                     (1 << 20) + 3};
  for (const std::string name : {"x.gz", "x.tar", "x.iso", "x.7z", "x.tar.xz", "x.cab"}) {
    for (const size_t size : sizes) {
      SCOPED_TRACE(name + " " + std::to_string(size));
      const std::string sparse = holes + "/sparse-" + name;
      const std::string dense = dir / ("dense-" + name);
      int fd = ::open(sparse.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
      ::close(fd);
      fd = ::open(dense.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      const std::string zeros(size, '\0');
      ASSERT_EQ(::write(fd, zeros.data(), zeros.size()), ssize_t(size));
      ::close(fd);
      EXPECT_EQ(Open(sparse, name), Open(dense, name));
      ::unlink(sparse.c_str());
    }
  }
  if (holes != dir.path()) ::rmdir(holes.c_str());
}

}  // namespace
}  // namespace tallyscope::shell
