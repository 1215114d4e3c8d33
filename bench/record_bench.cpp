// Reading a catalog's record: LoadCatalogRecord (the record parsed and the
// list file checksummed to check the tie) on a catalog made beforehand.
//
//   record_bench CATALOG.KT [RUNS]   loads the record RUNS times (default
//                                    10) and prints the fastest and the
//                                    median time, the entries and the bytes
//                                    per file line
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"

int main(int argc, char** argv) {
  using namespace tallyscope;
  if (argc < 2) {
    std::fputs("usage: record_bench CATALOG.KT [RUNS]\n", stderr);
    return 2;
  }
  const std::string catalog = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  std::vector<double> seconds;
  RecordLoad load;
  for (int run = 0; run < runs; ++run) {
    const auto began = std::chrono::steady_clock::now();
    load = LoadCatalogRecord(catalog);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (!load.Loaded()) {
      std::fprintf(stderr, "record not loaded: %s\n", load.message.c_str());
      return 1;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  struct stat st {};
  ::stat(RecordFilePathFor(catalog).c_str(), &st);
  const double files = double(load.record.files.size());
  std::printf("folders %zu, file lines %zu, record %lld bytes, %.2f bytes per file line\n",
              load.record.folders.size(), load.record.files.size(), (long long)st.st_size,
              files > 0 ? double(st.st_size) / files : 0.0);
  std::printf("load: fastest %.1f ms, median %.1f ms (%d runs)\n", seconds.front() * 1e3,
              seconds[seconds.size() / 2] * 1e3, runs);
  return 0;
}
