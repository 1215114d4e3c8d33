// The find window over a list file of a million lines: showing it (the whole
// list file into the pane), one search over the pane and over the whole
// file, and saving the pane as text and as RTF. Runs on the offscreen
// platform. Times are until the pane holds the outcome; stall_ms is the
// longest the event loop went without running a 5 ms timer meanwhile (how
// long the window froze); rss_MB the process's resident set afterwards.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "find/ui/find_window.h"

namespace {

constexpr int kFolders = 100000;  // ten files each: 1,100,000 lines

double ResidentMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  }
  return 0;
}

class Catalog {
 public:
  Catalog() {
    folder_ = std::filesystem::temp_directory_path() /
              ("tallyscope-find-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream tree(TreeFile(), std::ios::binary);
    tree << "disk        1TB\r\n";
    std::ofstream list(folder_ / "disk.kl", std::ios::binary);
    std::string text;
    for (int f = 0; f < kFolders; ++f) {
      text += "folder:/media/disk/photos/" + std::to_string(f / 100) + "/album" +
              std::to_string(f) + "\r\n";
      for (int i = 0; i < 10; ++i) {
        text += "         IMG_" + std::to_string(f * 10 + i) + ".jpg        2.5MB\r\n";
      }
    }
    list << text;
  }
  ~Catalog() { std::filesystem::remove_all(folder_); }
  std::string TreeFile() const { return (folder_ / "disk.KT").string(); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
};

Catalog* catalog = nullptr;

// The longest gap between two ticks of a 5 ms timer while it lives.
class StallMeter {
 public:
  StallMeter() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
    timer_.start(5);
  }
  double LongestMs() const { return static_cast<double>(longest_); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void WaitUntilIdle(FindWindow& form) {
  QElapsedTimer clock;
  clock.start();
  while (!form.findChild<QToolButton*>(QStringLiteral("Button1"))->isEnabled()) {
    if (clock.elapsed() > 600000) std::abort();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

std::unique_ptr<FindWindow> ShownWindow() {
  auto form = std::make_unique<FindWindow>(
      [] { return QString::fromStdString(catalog->TreeFile()); }, QString());
  form->show();
  WaitUntilIdle(*form);
  return form;
}

void Search(FindWindow& form, const char* pattern, bool wholeFile) {
  form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QString::fromUtf8(pattern));
  form.findChild<QCheckBox*>(QStringLiteral("CheckBoxAllinFile"))->setChecked(wholeFile);
  form.findChild<QToolButton*>(QStringLiteral("Button1"))->click();
  WaitUntilIdle(form);
}

void BM_ShowMillionLines(benchmark::State& state) {
  for (auto _ : state) {
    StallMeter stalls;
    auto form = ShownWindow();
    state.PauseTiming();
    state.counters["stall_ms"] = stalls.LongestMs();
    state.counters["rss_MB"] = ResidentMegabytes("VmRSS:");
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowMillionLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()  // the worker thread does most of it
    ->UseRealTime();

// pattern, whole file
void BM_SearchMillionLines(benchmark::State& state) {
  const bool wholeFile = state.range(0) != 0;
  auto form = ShownWindow();
  for (auto _ : state) {
    StallMeter stalls;
    Search(*form, "IMG_12", wholeFile);
    state.PauseTiming();
    state.counters["stall_ms"] = stalls.LongestMs();
    form->close();
    form->show();  // the whole list file again
    WaitUntilIdle(*form);
    state.ResumeTiming();
  }
  state.counters["rss_MB"] = ResidentMegabytes("VmRSS:");
}
BENCHMARK(BM_SearchMillionLines)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// file type: 0 RTF, 2 plain text
void BM_SaveMillionLines(benchmark::State& state) {
  const int fileType = static_cast<int>(state.range(0));
  auto form = ShownWindow();
  const QString target = QString::fromStdString(catalog->Path(fileType == 2 ? "out.txt" : "out.rtf"));
  form->setSaveDialogRunner([&](QFileDialog&) {
    return std::optional<tallyscope::ui::ResultSaveChoice>({target, fileType});
  });
  for (auto _ : state) {
    form->findChild<QToolButton*>(QStringLiteral("Button3"))->click();
  }
  state.counters["rss_MB"] = ResidentMegabytes("VmRSS:");
}
BENCHMARK(BM_SaveMillionLines)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Catalog data;
  catalog = &data;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("peak rss: %.0f MB\n", ResidentMegabytes("VmHWM:"));
  return 0;
}
