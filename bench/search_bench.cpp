// In-memory search speed, as the find window runs it over its pane's text:
// SearchText (skips lines that cannot be hits), the plain walk over a line
// list, and the streamed walk. The list text has 1,000,000 file lines in
// 10,000 folders; bench/search.sh compares the command with grep on a file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "catalog/line_breaks.h"
#include "find/catalog_search.h"

namespace {

using tallyscope::SearchOptions;

// Built once, on first use, and shared by every benchmark, so generating it never counts toward a
// timing. A folder line precedes every 100th file line (i = 0, 100, …), which gives 10,000
// folders, "Album 0" to "Album 9999". Each file line has nine spaces, a name, eight spaces and a
// size from 1 to 900 KB, ending in CRLF.
const std::string& ListText() {
  static const std::string text = [] {
    const char* stems[] = {"IMG_", "DSC", "report-20", "setup", "track", "install", "notes",
                           "Backup_", "photo", "invoice", "data", "log", "readme", "index"};
    const char* exts[] = {".JPG", ".jpg", ".docx", ".exe", ".mp3", ".msi", ".txt",
                          ".zip", ".png", ".pdf", ".csv", ".log", ".txt", ".html"};
    std::string out;
    unsigned seed = 12345;
    for (int i = 0; i < 1000000; ++i) {
      if (i % 100 == 0) out += "folder:/media/disc/Album " + std::to_string(i / 100) + "\r\n";
      // A linear congruential step that wraps modulo 2^32 and uses a fixed seed, so every run
      // builds the same text. k picks the stem and the extension at the same index, so, for
      // example, k = 12 always gives "readme" with ".txt".
      seed = seed * 69069u + 1u;
      const unsigned k = (seed >> 16) % 14;
      out += "         " + std::string(stems[k]) + std::to_string(seed % 999983) + exts[k] +
             "        " + std::to_string(1 + (seed >> 8) % 900) + "KB\r\n";
    }
    return out;
  }();
  return text;
}

// Every field keeps its default except wildcards.
SearchOptions Options(bool wildcards) {
  SearchOptions options;
  options.wildcards = wildcards;
  return options;
}

// Bytes processed counts the whole text on each iteration, so the throughputs of the different
// searches can be compared directly.
void BM_SearchText(benchmark::State& state, const char* pattern, bool wildcards) {
  const std::string& text = ListText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tallyscope::SearchText(text, pattern, Options(wildcards)));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_SearchLines(benchmark::State& state, const char* pattern, bool wildcards) {
  const std::string& text = ListText();
  // The split happens once, before the loop, so only the walk over the lines is timed.
  const std::vector<std::string_view> lines = tallyscope::SplitSourceLines(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tallyscope::SearchLines(lines, pattern, Options(wildcards)));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The text is fed in chunks of at most 4 MiB (4,194,304 bytes). WholeLinesPrefix trims each chunk
// to whole lines, and the next chunk starts where that prefix ended, so a line cut at a chunk edge
// is read again in full. Its flag is true only when the chunk reaches the end of the text.
void BM_StreamSearch(benchmark::State& state, const char* pattern, bool wildcards) {
  const std::string& text = ListText();
  for (auto _ : state) {
    size_t bytes = 0;
    tallyscope::StreamSearch search(pattern, Options(wildcards),
                                    [&](std::string_view line) { bytes += line.size(); });
    for (size_t at = 0; at < text.size();) {
      const std::string_view rest = std::string_view(text).substr(at, size_t(4) << 20);
      const size_t whole = tallyscope::WholeLinesPrefix(rest, at + rest.size() == text.size());
      search.FeedLines(rest.substr(0, whole));
      at += whole;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The cost of the split alone, to set against BM_SearchLines, which excludes it.
void BM_SplitSourceLines(benchmark::State& state) {
  const std::string& text = ListText();
  for (auto _ : state) benchmark::DoNotOptimize(tallyscope::SplitSourceLines(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK_CAPTURE(BM_SearchText, substring_readme, "readme", false)->Unit(benchmark::kMillisecond);
// None of the generated lines contains "zzz", so this measures a search that finds nothing.
BENCHMARK_CAPTURE(BM_SearchText, substring_none, "zzz", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchText, wildcard_txt, "*.txt", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchText, wildcard_star, "*", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLines, substring_readme, "readme", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLines, wildcard_txt, "*.txt", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamSearch, substring_readme, "readme", false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSourceLines)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
