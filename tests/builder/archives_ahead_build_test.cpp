// On a slow medium the read-ahead workers open the archives for the scan;
// what the catalog says of them must not change: the same lines and the same
// messages as a scan that opens every archive itself, for real archives,
// nested ones, damaged ones and files that only carry an archive's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "builder/catalog_build.h"
#include "builder/zip_maker.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::MakeZip;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::ZipBytes;

// A ustar archive of the given members (a name ending in '/' is a folder).
std::string Tar(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string tar;
  for (const auto& [name, bytes] : members) {
    std::string header(512, '\0');
    name.copy(header.data(), 100);
    const bool folder = name.back() == '/';
    std::snprintf(header.data() + 100, 8, "%07o", folder ? 0755 : 0644);
    std::snprintf(header.data() + 108, 8, "%07o", 0);
    std::snprintf(header.data() + 116, 8, "%07o", 0);
    std::snprintf(header.data() + 124, 12, "%011zo", bytes.size());
    std::snprintf(header.data() + 136, 12, "%011o", 1700000000);
    header[156] = folder ? '5' : '0';
    std::string("ustar\0" "00", 8).copy(header.data() + 257, 8);
    std::fill(header.begin() + 148, header.begin() + 156, ' ');
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    tar += header;
    tar += bytes;
    tar.append((512 - bytes.size() % 512) % 512, '\0');
  }
  tar.append(1024, '\0');
  return tar;
}

void Sparse(const std::string& path, off_t size) {
  WriteFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// Every kind of file with an archive's name, in a folder whose sub-folder
// the scan enters first (the workers open the archives meanwhile).
void MakeArchives(const std::string& folder) {
  WriteFile(folder + "/sub/s.txt", "s");
  const std::string tar = Tar({{"f.txt", "123"},
                               {"z/", ""},
                               {"z/inner.zip", ZipBytes({{"n.txt", "nn"}})},
                               {"z/deeper.tar", Tar({{"y.txt", "yy"}})}});
  WriteFile(folder + "/plain.tar", tar);
  MakeZip(folder + "/real.zip", {{"in/x.txt", "x"},
                                 {"nested.zip", ZipBytes({{"n.txt", "nn"}})},
                                 {"t.tar", tar}});
  // Compressed with gzip where it is installed; the rest stands without it.
  const std::string packed = folder + "/packed.tar.gz";
  if (std::system(("gzip -c '" + folder + "/plain.tar' > '" + packed + "' 2>/dev/null").c_str()) != 0) {
    ::unlink(packed.c_str());
  }
  WriteFile(folder + "/cut.tar", tar.substr(0, 700));
  WriteFile(folder + "/cut.zip", ReadFile(folder + "/real.zip").substr(0, 200));
  WriteFile(folder + "/broken.zip", "definitely not an archive");
  WriteFile(folder + "/empty.tar", "");
  WriteFile(folder + "/text.xz", "plain text, no xz in sight");
  Sparse(folder + "/zeros.gz", 3 << 20);
  Sparse(folder + "/zeros.iso", 300 << 10);
  Sparse(folder + "/huge.7z", off_t(5) << 30);
  WriteFile(folder + "/dir.zip/in.txt", "a folder with an archive's name");
  ASSERT_EQ(::symlink("real.zip", (folder + "/link.zip").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder + "/pipe.gz").c_str(), 0644), 0);
}

class ArchivesAheadBuildTest : public ::testing::Test {
 protected:
  struct Catalog {
    std::string tree, list;
    std::vector<std::string> messages;
  };
  Catalog Build(const BuildOptions& options) {
    const BuildResult result = build_.Run(dir_.path(), out_ / "cat.KT", options);
    Catalog catalog{ReadFile(out_ / "cat.KT"), ReadFile(out_ / "cat.kl"), {}};
    for (const BuildMessage& message : result.messages) {
      catalog.messages.push_back(BuildMessageText(message));
    }
    return catalog;
  }

  TempDir dir_;
  TempDir out_;
  CatalogBuild build_;
};

TEST_F(ArchivesAheadBuildTest, ArchivesOpenedAheadGiveTheSameCatalog) {
  for (const char* folder : {"a", "b/c", "b/d/e"}) MakeArchives(dir_ / folder);
  // One folder of many archives, more than one worker opens at once.
  for (int i = 0; i < 40; ++i) {
    const std::string name = dir_ / ("many/n" + std::to_string(i));
    if (i % 4 == 0) {
      MakeZip(name + ".zip", {{"m" + std::to_string(i) + ".txt", std::string(size_t(i), 'm')}});
    } else {
      Sparse(name + (i % 3 == 0 ? ".iso" : ".gz"), off_t(i) << 16);
    }
  }

  for (const bool enterArchives : {true, false}) {
    BuildOptions alone;
    alone.readAheadThreads = 0;
    alone.enterArchives = enterArchives;
    const Catalog direct = Build(alone);

    // Every read waits on the medium: the workers grow, and open archives.
    std::mutex mutex;
    size_t archivesOpenedAhead = 0;
    BuildOptions ahead;
    ahead.readAheadThreads = 2;
    ahead.maxReadAheadThreads = 8;
    ahead.enterArchives = enterArchives;
    ahead.beforeReadingAhead = [&](const std::string& path) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        std::lock_guard lock(mutex);
        ++archivesOpenedAhead;
      }
      for (int i = 0; i < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    };
    const Catalog read = Build(ahead);
    EXPECT_EQ(read.tree, direct.tree) << enterArchives;
    EXPECT_EQ(read.list, direct.list) << enterArchives;
    EXPECT_EQ(read.messages, direct.messages) << enterArchives;
    if (enterArchives) {
      EXPECT_GT(archivesOpenedAhead, 0u);
      // The fixture is what it means to be: archives entered, damage reported.
      EXPECT_NE(direct.list.find("/a/real.zip/nested.zip\r\n"), std::string::npos);
      EXPECT_NE(direct.list.find("/b/c/plain.tar/z/deeper.tar\r\n"), std::string::npos);
      EXPECT_GE(direct.messages.size(), 6u);
    } else {
      EXPECT_EQ(archivesOpenedAhead, 0u);
    }
  }
}

// Stopping the scan (取消, closing the window) does not wait for an archive
// whose opening hangs on the medium: the build ends, marked partial, and the
// worker is left behind.
TEST_F(ArchivesAheadBuildTest, StoppingDoesNotWaitForAnArchiveStuckOnTheMedium) {
  for (const char* folder : {"a", "b"}) MakeArchives(dir_ / folder);
  struct Held {
    std::atomic<bool> begun{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
  };
  // Owned by the workers too: the one left behind still holds it.
  auto held = std::make_shared<Held>();
  BuildOptions options;
  options.readAheadThreads = 2;
  options.maxReadAheadThreads = 8;
  options.beforeReadingAhead = [held](const std::string& path) {
    for (int i = 0; i < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || held->begun.exchange(true)) {
      return;
    }
    // The first archive opened ahead hangs until the test lets go.
    for (int i = 0; i < 60000 && !held->release; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held->returned = true;
  };
  std::thread user([this, held] {
    for (int i = 0; i < 20000 && !held->begun; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    build_.AbortScan = true;
  });
  const BuildResult result = build_.Run(dir_.path(), out_ / "cat.KT", options);
  user.join();
  EXPECT_TRUE(held->begun);
  EXPECT_TRUE(result.aborted);
  EXPECT_FALSE(held->returned);
  held->release = true;
  while (!held->returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace tallyscope
