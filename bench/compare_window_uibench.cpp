// The compare window on two catalogs of a million files that differ in 1 %,
// offscreen: the time from 比较 to the comparison on show, and the longest
// gap of the event loop meanwhile (the comparison runs on a worker thread,
// so the window must keep answering); then switching 只显示变化 off and on
// again over 100,000 folders.
//
// Shape: 1,000 areas of 100 folders of 10 files; the newer catalog changes
// the size of every 100th file, drops every 300th and adds one after every
// 300th, and adds a folder to every 50th area.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "compare/ui/compare_window.h"

namespace {

using tallyscope::ui::CompareWindow;

constexpr int kAreas = 1000;
constexpr int kFolders = 100;
constexpr int kFiles = 10;

void WriteCatalog(const std::string& base, bool newer) {
  std::ofstream tree(base + ".KT", std::ios::binary);
  std::ofstream list(base + ".kl", std::ios::binary);
  tree << "disk        9GB\r\n";
  list << "folder:/mnt/disk\r\n";
  long file = 0;
  for (int area = 0; area < kAreas; ++area) {
    tree << "\tarea " << area << "        9MB\r\n";
    list << "folder:/mnt/disk/area " << area << "\r\n";
    if (newer && area % 50 == 0) {
      tree << "\t\tfresh        1KB\r\n";
      list << "folder:/mnt/disk/area " << area << "/fresh\r\n         new.txt        1KB\r\n";
    }
    for (int folder = 0; folder < kFolders; ++folder) {
      tree << "\t\tfolder " << folder << "        90KB\r\n";
      list << "folder:/mnt/disk/area " << area << "/folder " << folder << "\r\n";
      for (int k = 0; k < kFiles; ++k, ++file) {
        if (newer && file % 300 == 7) continue;
        list << "         IMG_" << file << ".jpg        "
             << (newer && file % 100 == 3 ? 999 : 1 + file % 900) << "KB\r\n";
        if (newer && file % 300 == 11) list << "         added_" << file << ".txt        1KB\r\n";
      }
    }
  }
}

const std::string& Directory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tallyscope-compare-bench-XXXXXX";
    const std::string made = mkdtemp(pattern);
    WriteCatalog(made + "/old", false);
    WriteCatalog(made + "/new", true);
    return made;
  }();
  return dir;
}

void BM_CompareMillionFiles(benchmark::State& state) {
  const std::string& dir = Directory();
  CompareWindow window;
  window.SetErrorReporter(
      [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
  window.resize(900, 600);
  window.show();
  QApplication::processEvents();
  qint64 longestGap = 0;
  for (auto _ : state) {
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, gap.restart()); });
    QEventLoop loop;
    QObject::connect(&window, &CompareWindow::comparisonFinished, &loop, &QEventLoop::quit);
    gap.start();
    tick.start();
    window.Compare(QString::fromStdString(dir + "/old.KT"),
                   QString::fromStdString(dir + "/new.KT"));
    loop.exec();
    tick.stop();
  }
  state.counters["longest_gap_ms"] = double(longestGap);
}
BENCHMARK(BM_CompareMillionFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToggleOnlyChanged(benchmark::State& state) {
  const std::string& dir = Directory();
  CompareWindow window;
  window.show();
  QEventLoop loop;
  QObject::connect(&window, &CompareWindow::comparisonFinished, &loop, &QEventLoop::quit);
  window.Compare(QString::fromStdString(dir + "/old.KT"), QString::fromStdString(dir + "/new.KT"));
  loop.exec();
  for (auto _ : state) {
    window.findChild<QCheckBox*>(QStringLiteral("onlyChangedBox"))->setChecked(false);
    QApplication::processEvents();
    window.findChild<QCheckBox*>(QStringLiteral("onlyChangedBox"))->setChecked(true);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ToggleOnlyChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Directory(), ignored);
  return 0;
}
