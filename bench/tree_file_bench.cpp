// LoadTreeFile on a generated tree file of a million folders.
//
//   tree_file_bench                      the Google Benchmark runs
//   tree_file_bench --generate FILE [N]  writes the tree file used (N lines)
//   tree_file_bench --load FILE          loads FILE once and prints the node
//                                        count, the file size and peak memory
//                                        (VmHWM), for /usr/bin/time -v
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_lines.h"
#include "catalog/size_text.h"
#include "catalog/tree_file.h"

namespace tallyscope {
namespace {

constexpr int kLines = 1000000;

// Folder names as they occur on real disks: words, years, numbered series,
// version folders, a few long and a few Chinese names (UTF-8).
std::string FolderName(std::mt19937_64& random) {
  static const char* const kWords[] = {
      "Documents", "Photos",  "Music",  "src",     "include", "lib",       "Program Files",
      "Backup",    "node_modules", "build", "assets", "images", "Downloads", "Projects",
      "old",       "tmp",     "resources", "icons", "locale",  "test data", "Album",
      "照片",      "资料",    "工作文档", "Season", "Disc",   "Vacation",  "Reports"};
  const auto word = kWords[random() % std::size(kWords)];
  std::string name = word;
  switch (random() % 6) {
    case 0:
      name += " " + std::to_string(1990 + random() % 36);
      break;
    case 1:
      name += "_" + std::to_string(random() % 1000);
      break;
    case 2:
      name = "v" + std::to_string(random() % 10) + "." + std::to_string(random() % 20);
      break;
    case 3:
      name += " - Copy (" + std::to_string(1 + random() % 9) + ")";
      break;
    default:
      break;
  }
  return name;
}

std::string GenerateTreeFile(int lines) {
  std::mt19937_64 random(20040101);
  std::lognormal_distribution<double> sizes(14.0, 4.0);
  std::string text;
  text.reserve(size_t(lines) * 40);
  int depth = 0;
  for (int i = 0; i < lines; ++i) {
    if (i > 0) {
      // Down, level, or back up one or two levels: the depth wanders
      // between 1 and 16 and averages about 9, as on a full disk.
      const int step = int(random() % 20);
      if (step < 7 && depth < 16) {
        ++depth;
      } else if (step >= 14) {
        // Back to the top level only now and then: a disk has a few dozen
        // top folders, not thousands.
        const int floor = random() % 2000 == 0 ? 1 : 2;
        depth = std::max(floor, depth - 1 - int(step == 19));
      } else if (depth == 0) {
        depth = 1;
      }
    }
    text += TreeLine(depth, FolderName(random), FormatSizeText(int64_t(sizes(random)), "."));
    text += kLineBreak;
  }
  return text;
}

// A generated file in the temporary folder, removed at exit.
class TreeFileFixture {
 public:
  TreeFileFixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tree-bench-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    path_ = pattern;
    const std::string text = GenerateTreeFile(kLines);
    bytes_ = text.size();
    SaveBytesAtomically(path_, text);
  }
  ~TreeFileFixture() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  size_t bytes() const { return bytes_; }

 private:
  std::string path_;
  size_t bytes_ = 0;
};

const TreeFileFixture& Fixture() {
  static const TreeFileFixture fixture;
  return fixture;
}

void BM_LoadTreeFile(benchmark::State& state) {
  const TreeFileFixture& file = Fixture();
  for (auto _ : state) {
    CatalogTree tree;
    LoadTreeFile(file.path(), tree);
    benchmark::DoNotOptimize(tree.Size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes()));
  state.counters["lines"] = kLines;
  state.counters["file_MB"] = double(file.bytes()) / 1e6;
}
BENCHMARK(BM_LoadTreeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What opening a catalog costs before the first folder shows: the load and
// the child index a tree view asks for.
void BM_LoadTreeFileAndIndexChildren(benchmark::State& state) {
  const TreeFileFixture& file = Fixture();
  for (auto _ : state) {
    CatalogTree tree;
    LoadTreeFile(file.path(), tree);
    benchmark::DoNotOptimize(tree.Child(0, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes()));
}
BENCHMARK(BM_LoadTreeFileAndIndexChildren)->Unit(benchmark::kMillisecond)->MinTime(2.0);

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace
}  // namespace tallyscope

int main(int argc, char** argv) {
  using namespace tallyscope;
  if (argc >= 3 && std::string(argv[1]) == "--generate") {
    const int lines = argc >= 4 ? std::atoi(argv[3]) : kLines;
    SaveBytesAtomically(argv[2], GenerateTreeFile(lines));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--load") {
    CatalogTree tree;
    LoadTreeFile(argv[2], tree);
    const NodeIndex firstChild = tree.Child(0, 0);  // builds the child index, as a tree view does
    long depths = 0;
    for (NodeIndex node = 0; node < tree.Size(); ++node) depths += tree.Depth(node);
    std::printf("nodes %d, file %zu bytes, mean depth %.1f, children of root %d (first %d), "
                "peak RSS %ld KiB\n",
                tree.Size(), tree.Storage().size(), double(depths) / std::max(1, tree.Size()),
                tree.ChildCount(0), firstChild, PeakResidentKiB());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
