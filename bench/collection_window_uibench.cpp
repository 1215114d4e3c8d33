// The collection window over the benchmark collection (bench/collection.sh
// generates it; COLLECTION_DIR names it, /tmp/collection-bench by default):
// a search whose hits fill the table, and a pattern typed key by key, each
// key replacing the search under way. Runs on the offscreen platform with a
// cache of its own (the first iteration builds the indexes). Times are until
// the search has finished; stall_ms is the longest the event loop went
// without running a 5 ms timer meanwhile (how long the window froze); rss_MB
// the process's peak resident set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "collection/collection_folders.h"
#include "collection/ui/collection_window.h"

namespace {

using tallyscope::ui::CollectionWindow;

double ResidentMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  }
  return 0;
}

class StallMeter {
 public:
  StallMeter() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    timer_.start(5);
  }
  double LongestMs() const { return static_cast<double>(longest_); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void WaitUntilIdle(CollectionWindow& window) {
  QElapsedTimer clock;
  clock.start();
  while (window.Busy()) {
    if (clock.elapsed() > 600000) std::abort();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

std::unique_ptr<CollectionWindow> window;

void Search(const char* pattern) {
  window->findChild<QLineEdit*>(QStringLiteral("patternEdit"))->setText(QString::fromUtf8(pattern));
  window->StartSearch();
  WaitUntilIdle(*window);
}

// The floor: the same meter over an idle window, for as long as a search of
// the common word takes, shows what the machine's load alone costs.
void BM_IdleFloor(benchmark::State& state) {
  for (auto _ : state) {
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.counters["stall_ms"] = stalls.LongestMs();
  }
}
BENCHMARK(BM_IdleFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchCommonWord(benchmark::State& state) {
  for (auto _ : state) {
    StallMeter stalls;
    Search("holiday");
    state.counters["stall_ms"] = stalls.LongestMs();
  }
  state.counters["rss_MB"] = ResidentMegabytes("VmHWM:");
}
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchSelective(benchmark::State& state) {
  for (auto _ : state) {
    StallMeter stalls;
    Search("XNeedleX");
    state.counters["stall_ms"] = stalls.LongestMs();
  }
}
BENCHMARK(BM_SearchSelective)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every key starts a search and stops the one before.
void BM_TypeKeyByKey(benchmark::State& state) {
  for (auto _ : state) {
    StallMeter stalls;
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("patternEdit"));
    const std::string word = "photo_2";
    for (size_t k = 1; k <= word.size(); ++k) {
      edit->setText(QString::fromStdString(word.substr(0, k)));
      window->StartSearch();
      QCoreApplication::processEvents();
    }
    WaitUntilIdle(*window);
    state.counters["stall_ms"] = stalls.LongestMs();
  }
}
BENCHMARK(BM_TypeKeyByKey)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const char* dir = std::getenv("COLLECTION_DIR");
  const std::string collection = dir != nullptr ? dir : "/tmp/collection-bench";
  if (!std::filesystem::is_directory(collection)) {
    std::fprintf(stderr, "no collection at %s: bench/collection.sh generates it\n", collection.c_str());
    return 0;
  }
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("tallyscope-collection-uibench-" + std::to_string(::getpid()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / "cache").string()));
  tallyscope::SaveCollectionFolders((home / "config/tallyscope/collection-folders").string(), {collection});
  QApplication app(argc, argv);
  window = std::make_unique<CollectionWindow>(nullptr);
  window->show();
  Search("XNeedleX");  // builds the indexes
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  window.reset();
  std::filesystem::remove_all(home);
  return 0;
}
