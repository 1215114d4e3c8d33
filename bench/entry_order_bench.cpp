// Sorting the entry list of a folder of 100,000 files and 1,000 sub-folders
// (the largest folder of listing_bench): by size in either direction, and by
// name downwards (the catalog's order reversed). The main window sorts on its
// own thread when a column header is clicked, so this is a pause the user
// sees.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "browser/entry_order.h"
#include "catalog/size_text.h"

namespace tallyscope {
namespace {

std::vector<EntryRow> LargeFolder() {
  std::mt19937_64 random(20261214);
  std::vector<EntryRow> rows;
  rows.reserve(101000);
  const auto size = [&random] {
    // Sizes spread over every unit: KB, MB and GB texts.
    return FormatSizeText(int64_t(random() % (int64_t{1} << (10 + random() % 26))), ".");
  };
  for (int k = 0; k < 1000; ++k) rows.push_back({"folder" + std::to_string(k), size(), EntryKind::Folder});
  for (int k = 0; k < 100000; ++k) rows.push_back({"file" + std::to_string(k) + ".dat", size(), EntryKind::File});
  return rows;
}

void BM_SortBySize(benchmark::State& state) {
  const std::vector<EntryRow> rows = LargeFolder();
  const bool descending = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EntryOrder(rows, EntrySortKey::Size, descending));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(BM_SortBySize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SortByNameDescending(benchmark::State& state) {
  const std::vector<EntryRow> rows = LargeFolder();
  for (auto _ : state) {
    benchmark::DoNotOptimize(EntryOrder(rows, EntrySortKey::Name, true));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(BM_SortByNameDescending)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallyscope

BENCHMARK_MAIN();
