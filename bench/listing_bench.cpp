// Listing speed on a large catalog: 5,000,000 file lines in 255,101 folders
// (one folder of 100,000 files in the middle, the rest 19 or 1,500 each).
//
// The first listing of the last folder reads the whole list file; it is
// measured beside `LC_ALL=C grep -F -m1 -n` finding that folder's header in
// the same file, in the same run (same page cache). A second listing goes
// through the header index learnt by the first.
//
// The catalog is generated in $TMPDIR (about 260 MB) and removed at exit;
// with TALLYSCOPE_BENCH_DIR set it is generated there once and kept.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "browser/folder_listing.h"
#include "catalog/catalog_lines.h"
#include "catalog/size_text.h"
#include "catalog/tree_file.h"

extern char** environ;

namespace tallyscope {
namespace {

constexpr CatalogFlavour kPosix{PathFlavour::Posix, TextEncoding::Utf8};

struct Catalog {
  std::string dir;
  std::string treeFile;
  std::string listFile;
  CatalogTree tree;
  NodeIndex bigFolder = kNoNode;
  NodeIndex middleLeaf = kNoNode;
  NodeIndex lastFolder = kNoNode;
  std::string lastHeader;
  static constexpr uint64_t kFileLines = 5000000;
  uint64_t listBytes = 0;

  bool keep = false;

  Catalog() {
    if (const char* kept = std::getenv("TALLYSCOPE_BENCH_DIR"); kept != nullptr && *kept != 0) {
      dir = kept;
      keep = true;
      std::filesystem::create_directories(dir);
    } else {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/tallyscope-bench-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      dir = pattern;
    }
    treeFile = dir + "/photos.KT";
    listFile = dir + "/photos.kl";
    if (!keep || !std::filesystem::exists(listFile) || !std::filesystem::exists(treeFile)) Generate();
    LoadTreeFile(treeFile, tree);
    listBytes = std::filesystem::file_size(listFile);
    // Nodes in pre-order: a collection spans 1 + 50 * 51 nodes, an album 51.
    auto album = [](int c, int a) { return 1 + c * (1 + 50 * 51) + 1 + a * 51; };
    bigFolder = album(50, 0);
    middleLeaf = album(50, 25) + 1 + 25;
    lastFolder = album(99, 49) + 1 + 49;
    lastHeader = "folder:/media/disk/Photos/Collection 99/Album 4999/Disc 49";
  }
  ~Catalog() {
    if (!keep) std::filesystem::remove_all(dir);
  }

  void Generate() {
    static const char* const kExtensions[] = {".jpg", ".JPG", ".png", ".txt", ".mp3",
                                              ".zip", ".doc", ".pdf", "",     ".cpp"};
    std::string tree, list;
    list.reserve(300u << 20);
    NodeIndex nodes = 0;
    uint64_t fileNumber = 0;
    auto files = [&](int count) {
      for (int k = 0; k < count; ++k, ++fileNumber) {
        const std::string name = "IMG_" + std::to_string(20040000 + fileNumber % 997) + "_" +
                                 std::to_string(fileNumber) + kExtensions[fileNumber % 10];
        list += FileLine(name, FormatSizeText(int64_t(fileNumber % 5000000) * 997, "."));
        list += kLineBreak;
      }
    };
    auto folder = [&](int depth, const std::string& name, const std::string& path) {
      tree += TreeLine(depth, name, "0KB");
      tree += kLineBreak;
      list += HeaderLine(path);
      list += kLineBreak;
      return nodes++;
    };
    const std::string root = "/media/disk/Photos";
    folder(0, "Photos", root);
    files(10);
    for (int c = 0; c < 100; ++c) {
      const std::string collection = "Collection " + std::to_string(c);
      folder(1, collection, root + "/" + collection);
      files(c == 0 ? 1490 : 1500);
      for (int a = 0; a < 50; ++a) {
        const std::string album = "Album " + std::to_string(c * 50 + a);
        folder(2, album, root + "/" + collection + "/" + album);
        if (c == 50 && a == 0) files(100000);
        for (int d = 0; d < 50; ++d) {
          const std::string disc = "Disc " + std::to_string(d);
          folder(3, disc, root + "/" + collection + "/" + album + "/" + disc);
          files(19);
        }
      }
    }
    Write(treeFile, tree);
    Write(listFile, list);
  }

  static void Write(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      throw std::runtime_error("cannot write " + path);
    }
  }
};

Catalog& TheCatalog() {
  static Catalog catalog;
  return catalog;
}

void CheckListing(benchmark::State& state, const FolderListing& listing, size_t expectedFiles) {
  if (listing.ioError || size_t(listing.FileCount()) != expectedFiles) {
    state.SkipWithError("wrong listing");
  }
}

void BM_GrepFindsLastHeader(benchmark::State& state) {
  Catalog& c = TheCatalog();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string pattern = c.lastHeader;
  char lcAll[] = "LC_ALL=C";
  char* env[] = {lcAll, nullptr};
  char grep[] = "grep", f[] = "-F", m1[] = "-m1", n[] = "-n";
  char* argv[] = {grep, f, m1, n, pattern.data(), c.listFile.data(), nullptr};
  // The process's own CPU time leaves grep out; its rusage gives grep's, to
  // compare with the listings' CPU time when the machine is busy.
  double grepCpuSeconds = 0;
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, env) != 0) {
      state.SkipWithError("cannot start grep");
      break;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("grep failed");
    grepCpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  state.counters["grep_cpu_ms"] =
      benchmark::Counter(grepCpuSeconds * 1000, benchmark::Counter::kAvgIterations);
  posix_spawn_file_actions_destroy(&actions);
  state.counters["list_MB"] = double(c.listBytes) / (1 << 20);
  state.counters["file_lines"] = double(Catalog::kFileLines);
}
BENCHMARK(BM_GrepFindsLastHeader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first listing, without an index: what every listing costs when the
// window keeps none.
void BM_ListLastFolderPlain(benchmark::State& state) {
  Catalog& c = TheCatalog();
  for (auto _ : state) {
    const FolderListing listing = ListFolder(c.tree, c.lastFolder, c.listFile, kPosix);
    CheckListing(state, listing, 19);
  }
}
BENCHMARK(BM_ListLastFolderPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first listing with a fresh index, which it fills on the way.
void BM_ListLastFolderFirstIndexed(benchmark::State& state) {
  Catalog& c = TheCatalog();
  size_t indexBytes = 0;
  for (auto _ : state) {
    ListFileIndex index;
    const FolderListing listing =
        ListFolder(c.tree, c.lastFolder, c.listFile, kPosix, &index);
    CheckListing(state, listing, 19);
    indexBytes = index.MemoryBytes();
  }
  state.counters["index_MB"] = double(indexBytes) / (1 << 20);
}
BENCHMARK(BM_ListLastFolderFirstIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();

// Later listings through the index learnt by a first listing of the last folder.
void BM_SecondListing(benchmark::State& state) {
  Catalog& c = TheCatalog();
  ListFileIndex index;
  ListFolder(c.tree, c.lastFolder, c.listFile, kPosix, &index);
  const NodeIndex nodes[] = {0, c.middleLeaf, c.bigFolder, c.lastFolder};
  const size_t files[] = {10, 19, 100000, 19};
  const auto which = size_t(state.range(0));
  for (auto _ : state) {
    const FolderListing listing =
        ListFolder(c.tree, nodes[which], c.listFile, kPosix, &index);
    CheckListing(state, listing, files[which]);
  }
}
BENCHMARK(BM_SecondListing)
    ->ArgName("root0_leaf1_big2_last3")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tallyscope

BENCHMARK_MAIN();
