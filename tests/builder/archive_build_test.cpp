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

// One ustar member of `size` zero bytes, then the end of the archive.
std::string TarOfZeros(const std::string& name, size_t size) {
  std::string header(512, '\0');
  name.copy(header.data(), 100);
  std::snprintf(header.data() + 100, 8, "%07o", 0644);
  std::snprintf(header.data() + 108, 8, "%07o", 0);
  std::snprintf(header.data() + 116, 8, "%07o", 0);
  std::snprintf(header.data() + 124, 12, "%011zo", size);
  std::snprintf(header.data() + 136, 12, "%011o", 0);
  header[156] = '0';
  std::string("ustar\0" "00", 8).copy(header.data() + 257, 8);
  std::fill(header.begin() + 148, header.begin() + 156, ' ');
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  std::string tar = header;
  tar.append((size + 511) / 512 * 512, '\0');
  tar.append(1024, '\0');
  return tar;
}

class ArchiveBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir_ / "disk").c_str(), 0755);
    std::string tar;
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin"}) {
      if (!tar.empty()) tar.resize(tar.size() - 1024);
      tar += TarOfZeros(name, 4u << 20);
    }
    testing::WriteFile(dir_ / "disk/big.tar", tar);
    size_ = tar.size();
  }
  TempDir dir_;
  uint64_t size_ = 0;
};

TEST_F(ArchiveBuildTest, ProgressNamesTheArchiveAndItsBytes) {
  CatalogBuild build;
  std::vector<ScanProgress> seen;
  build.onProgress = [&](const ScanProgress& progress) {
    if (progress.archiveSize > 0) seen.push_back(progress);
  };
  const BuildResult result = build.Run(dir_ / "disk", dir_ / "c.KT", {});
  ASSERT_GE(seen.size(), 2u);  // every 8 MiB of 24
  for (const ScanProgress& progress : seen) {
    EXPECT_EQ(progress.currentFolder, dir_ / "disk/big.tar");
    EXPECT_EQ(progress.archiveSize, size_);
    EXPECT_GT(progress.archiveRead, 0u);
    EXPECT_LE(progress.archiveRead, size_);
  }
  EXPECT_TRUE(result.messages.empty());
  EXPECT_NE(testing::ReadFile(dir_ / "c.kl").find("folder:" + dir_ / "disk/big.tar\r\n"
                                                  "         a.bin        4MB\r\n"
                                                  "         b.bin        4MB\r\n"
                                                  "         c.bin        4MB\r\n"
                                                  "         d.bin        4MB\r\n"
                                                  "         e.bin        4MB\r\n"
                                                  "         f.bin        4MB\r\n"),
            std::string::npos);
}

TEST_F(ArchiveBuildTest, StoppingTheScanStopsTheReading) {
  CatalogBuild build;
  int reports = 0;
  build.onProgress = [&](const ScanProgress& progress) {
    if (progress.archiveSize > 0) {
      ++reports;
      build.AbortScan = true;
    }
  };
  const BuildResult result = build.Run(dir_ / "disk", dir_ / "c.KT", {});
  EXPECT_TRUE(result.aborted);
  // Read on, the archive would report again after another 8 MiB.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(testing::ReadFile(dir_ / "c.kl").find("f.bin"), std::string::npos);
}

TEST_F(ArchiveBuildTest, WithoutArchivesTheArchiveIsAFile) {
  CatalogBuild build;
  BuildOptions options;
  options.enterArchives = false;
  build.Run(dir_ / "disk", dir_ / "c.KT", options);
  EXPECT_EQ(testing::ReadFile(dir_ / "c.kl"), "folder:" + dir_ / "disk\r\n"
                                              "         big.tar        24MB\r\n");
}

}  // namespace
}  // namespace tallyscope
