// Reading a large archive while a catalog is built: progress names the
// archive and its bytes, and stopping the scan stops the reading too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder/catalog_build.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::TempDir;

// One ustar member of `size` bytes that no compression shrinks, then the end
// of the archive.
std::string TarOfNoise(const std::string& name, size_t size) {
  // A ustar header is one 512-byte block. Numeric fields are zero-padded octal text: mode at 100,
  // uid 108, gid 116, size 124, mtime 136. The type flag '0' at 156 marks a regular file.
  std::string header(512, '\0');
  name.copy(header.data(), 100);
  std::snprintf(header.data() + 100, 8, "%07o", 0644);
  std::snprintf(header.data() + 108, 8, "%07o", 0);
  std::snprintf(header.data() + 116, 8, "%07o", 0);
  std::snprintf(header.data() + 124, 12, "%011zo", size);
  std::snprintf(header.data() + 136, 12, "%011o", 0);
  header[156] = '0';
  std::string("ustar\0" "00", 8).copy(header.data() + 257, 8);
  // The checksum is summed with its own eight bytes counted as spaces. It is then written over
  // them as six octal digits.
  std::fill(header.begin() + 148, header.begin() + 156, ' ');
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  std::string tar = header;
  // Xorshift bytes, seeded from the size and the name length. The data does not compress, so the
  // gzip variant stays close to the plain size.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ size ^ name.size();
  // The data is padded with zeros to a whole number of 512-byte blocks. The two zero blocks that
  // follow end the archive.
  for (size_t i = 0; i < (size + 511) / 512 * 512; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    tar.push_back(i < size ? char(state) : '\0');
  }
  tar.append(1024, '\0');
  return tar;
}

// A plain tar is read by one thread, seeking past members; a compressed one
// is decompressed by a second thread while the first takes it apart.
class ArchiveBuildTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ::mkdir((dir_ / "disk").c_str(), 0755);
    std::string tar;
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin"}) {
      // Each TarOfNoise result ends with the 1024-byte end marker. Cutting the previous one off
      // joins the members into a single archive.
      if (!tar.empty()) tar.resize(tar.size() - 1024);
      // Six members of 4 MiB each make 24 MiB of data.
      tar += TarOfNoise(name, 4u << 20);
    }
    testing::WriteFile(dir_ / "disk/big.tar", tar);
    if (GetParam()) {
      // gzip replaces big.tar with big.tar.gz in place, so the scan sees only the compressed file.
      if (std::system(("gzip -1 '" + dir_ / "disk/big.tar" + "'").c_str()) != 0) {
        GTEST_SKIP() << "gzip is not installed";
      }
      name_ = "big.tar.gz";
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "disk/" + name_).c_str(), &st), 0);
    // The expected archiveSize is the size on disk, compressed or plain.
    size_ = uint64_t(st.st_size);
  }
  std::string name_ = "big.tar";
  TempDir dir_;
  uint64_t size_ = 0;
};

TEST_P(ArchiveBuildTest, ProgressNamesTheArchiveAndItsBytes) {
  CatalogBuild build;
  std::vector<ScanProgress> seen;
  build.onProgress = [&](const ScanProgress& progress) {
    // Only reports made while reading an archive are kept. Those carry a non-zero archiveSize.
    if (progress.archiveSize > 0) seen.push_back(progress);
  };
  const BuildResult result = build.Run(dir_ / "disk", dir_ / "c.KT", {});
  ASSERT_GE(seen.size(), 2u);  // every 8 MiB of 24
  for (const ScanProgress& progress : seen) {
    EXPECT_EQ(progress.currentFolder, dir_ / "disk/" + name_);
    EXPECT_EQ(progress.archiveSize, size_);
    EXPECT_GT(progress.archiveRead, 0u);
    EXPECT_LE(progress.archiveRead, size_);
  }
  EXPECT_TRUE(result.messages.empty());
  EXPECT_NE(testing::ReadFile(dir_ / "c.kl").find("folder:" + dir_ / "disk/" + name_ + "\r\n"
                                                  "         a.bin        4MB\r\n"
                                                  "         b.bin        4MB\r\n"
                                                  "         c.bin        4MB\r\n"
                                                  "         d.bin        4MB\r\n"
                                                  "         e.bin        4MB\r\n"
                                                  "         f.bin        4MB\r\n"),
            std::string::npos);
}

TEST_P(ArchiveBuildTest, StoppingTheScanStopsTheReading) {
  CatalogBuild build;
  int reports = 0;
  build.onProgress = [&](const ScanProgress& progress) {
    if (progress.archiveSize > 0) {
      ++reports;
      // Aborting at the first archive report. Reading on would give another report.
      build.AbortScan = true;
    }
  };
  const BuildResult result = build.Run(dir_ / "disk", dir_ / "c.KT", {});
  EXPECT_TRUE(result.aborted);
  // Read on, the archive would report again after another 8 MiB.
  EXPECT_EQ(reports, 1);
  // f.bin is the last member, far past the point of the abort, so it must not reach the list.
  EXPECT_EQ(testing::ReadFile(dir_ / "c.kl").find("f.bin"), std::string::npos);
}

TEST_P(ArchiveBuildTest, WithoutArchivesTheArchiveIsAFile) {
  CatalogBuild build;
  BuildOptions options;
  options.enterArchives = false;
  build.Run(dir_ / "disk", dir_ / "c.KT", options);
  EXPECT_EQ(testing::ReadFile(dir_ / "c.kl"),
            "folder:" + dir_ / "disk\r\n" + "         " + name_ + "        24MB\r\n");
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, ArchiveBuildTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Gzip" : "Plain"; });

}  // namespace
}  // namespace tallyscope
