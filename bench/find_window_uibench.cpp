// The find window over a large list file, on the offscreen platform: showing
// it (the whole list file into the pane), a whole-file search and saving the
// results as RTF. Prints one JSON line:
//
//   lines          source lines of the list file in the pane
//   file_mb        the list file's size (MiB)
//   fill_ms        show until the pane holds the whole file and is painted
//   search_ms      whole-file search for the pattern, until the pane shows it
//                  (the pane holds the unchanged list file: searched in place)
//   search_reread_ms  the same search again, the list file read anew
//   save_rtf_ms    saving the pane (the whole file, shown again) as RTF
//   max_freeze_ms  longest gap in the event loop while showing, searching
//                  and saving (a 1 ms timer runs meanwhile)
//   rss_growth_mb  resident memory after the fill less before the showing
//                  (the window shown once without a catalog)
//   peak_growth_mb peak resident memory less before the showing
//   search_peak_growth_mb  the same, taken right after the first search
//   *_cpu_ms       the process's CPU time (all threads) for the same spans
//   max_freeze_in  the step in which the longest gap fell
//   max_busy_ms    the most CPU time the interface thread spent between two
//                  ticks: the part of a freeze that is the window's own work
//                  and not the wait for a processor on a loaded machine
//
//   find_window_uibench [--list-file FILE.kl] [--pattern TEXT]
//
// The tree file is FILE with the extension .kt (or .KT). Without a list file,
// one of 1.1 million lines is generated in the temporary folder.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "find/ui/find_window.h"
#include "find/ui/result_pane.h"

namespace {

using tallyscope::ui::FindWindow;
using tallyscope::ui::ResultPane;

namespace fs = std::filesystem;

double StatusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  }
  return 0;
}

// A generated catalog of `folders` folders of ten files each.
void WriteCatalog(const fs::path& folder, int folders) {
  std::ofstream(folder / "disk.kt", std::ios::binary) << "disk        1TB\r\n";
  std::ofstream list(folder / "disk.kl", std::ios::binary);
  std::string text;
  for (int f = 0; f < folders; ++f) {
    text += "folder:/media/disk/photos/" + std::to_string(f / 100) + "/album" + std::to_string(f) +
            "\r\n";
    for (int i = 0; i < 10; ++i) {
      text += "         IMG_" + std::to_string(f * 10 + i) + ".jpg        2.5MB\r\n";
    }
  }
  list << text;
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between two ticks of a 1 ms timer while it runs, and the
// most CPU time the thread spent between two ticks.
class FreezeMeter {
 public:
  FreezeMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double gap = clock_.nsecsElapsed() / 1e6;
      const double busy = ThreadCpuMs() - threadCpu_;
      if (running_ && gap > longest_) {
        longest_ = gap;
        where_ = phase;
      }
      if (running_) busiest_ = std::max(busiest_, busy);
      threadCpu_ = ThreadCpuMs();
      clock_.restart();
    });
  }
  void Start() {
    running_ = true;
    threadCpu_ = ThreadCpuMs();
    clock_.start();
    timer_.start(1);
  }
  void Stop() {
    running_ = false;
    timer_.stop();
  }
  double LongestMs() const { return longest_; }
  double BusiestMs() const { return busiest_; }
  const char* Where() const { return where_; }
  const char* phase = "";

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  bool running_ = false;
  double longest_ = 0;
  double busiest_ = 0;
  double threadCpu_ = 0;
  const char* where_ = "";
};

double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

template <typename T>
T* Child(FindWindow& form, const char* name) {
  T* child = form.findChild<T*>(QLatin1String(name));
  if (child == nullptr) {
    std::fprintf(stderr, "no %s in the find window\n", name);
    std::exit(2);
  }
  return child;
}

void WaitUntilIdle(FindWindow& form) {
  QToolButton* start = Child<QToolButton>(form, "startButton");
  QElapsedTimer clock;
  clock.start();
  while (!start->isEnabled()) {
    if (clock.elapsed() > 600000) std::abort();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

int SourceLines(ResultPane& pane) {
  const int count = pane.lineCount();
  return count > 0 && pane.lineText(count - 1).isEmpty() ? count - 1 : count;
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::string listFile;
  std::string pattern = "jpg";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--list-file") == 0) listFile = argv[++i];
    else if (std::strcmp(argv[i], "--pattern") == 0) pattern = argv[++i];
  }
  fs::path scratch = fs::temp_directory_path() / ("tallyscope-find-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  fs::path treeFile;
  if (listFile.empty()) {
    WriteCatalog(scratch, 100000);
    treeFile = scratch / "disk.kt";
    listFile = (scratch / "disk.kl").string();
  } else {
    treeFile = fs::path(listFile).replace_extension(".kt");
    if (!fs::exists(treeFile) && fs::exists(fs::path(listFile).replace_extension(".KT"))) {
      treeFile = fs::path(listFile).replace_extension(".KT");
    }
  }
  const double fileMb = double(fs::file_size(listFile)) / (1024.0 * 1024.0);

  // The baseline is the window shown once without a catalog, so that what
  // any first showing and paint loads (code, fonts, glyphs) is in it.
  bool catalogOpened = false;
  FindWindow form(
      [&] { return catalogOpened ? QString::fromStdString(treeFile.string()) : QString(); },
      QString());
  ResultPane* pane = Child<ResultPane>(form, "resultPane");
  form.show();
  form.repaint();
  form.close();
  catalogOpened = true;
  QCoreApplication::processEvents();
  const double rssBefore = StatusMegabytes("VmRSS:");
  FreezeMeter freezes;
  freezes.Start();

  QElapsedTimer clock;
  clock.start();
  double cpu = CpuMs();
  freezes.phase = "show";
  form.show();
  WaitUntilIdle(form);
  pane->viewport()->repaint();
  const double fillMs = clock.nsecsElapsed() / 1e6;
  const double fillCpuMs = CpuMs() - cpu;
  const int lines = SourceLines(*pane);
  const double rssGrowth = StatusMegabytes("VmRSS:") - rssBefore;

  // Scrolling to the end and back costs a paint each.
  pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
  pane->viewport()->repaint();
  pane->verticalScrollBar()->setValue(0);

  Child<QLineEdit>(form, "patternEdit")->setText(QString::fromStdString(pattern));
  Child<QCheckBox>(form, "wholeFileBox")->setChecked(true);
  freezes.phase = "search";
  clock.restart();
  cpu = CpuMs();
  Child<QToolButton>(form, "startButton")->click();
  WaitUntilIdle(form);
  pane->viewport()->repaint();
  const double searchMs = clock.nsecsElapsed() / 1e6;
  const double searchCpuMs = CpuMs() - cpu;
  const int hits = SourceLines(*pane);
  const double searchPeakGrowth = StatusMegabytes("VmHWM:") - rssBefore;
  // Again, now that the pane holds results: the list file is read anew.
  clock.restart();
  Child<QToolButton>(form, "startButton")->click();
  WaitUntilIdle(form);
  pane->viewport()->repaint();
  const double rereadMs = clock.nsecsElapsed() / 1e6;

  // The whole file again, saved as RTF.
  freezes.phase = "show again";
  form.close();
  form.show();
  WaitUntilIdle(form);
  freezes.phase = "save";
  const QString target = QString::fromStdString((scratch / "results.rtf").string());
  form.SetSaveDialogRunner([&target](QFileDialog&) {
    return std::optional<tallyscope::ui::ResultSaveChoice>({target, 0});
  });
  clock.restart();
  cpu = CpuMs();
  Child<QToolButton>(form, "saveButton")->click();
  WaitUntilIdle(form);
  const double saveRtfMs = clock.nsecsElapsed() / 1e6;
  const double saveRtfCpuMs = CpuMs() - cpu;
  freezes.Stop();
  const double rtfMb = double(fs::file_size(target.toStdString())) / (1024.0 * 1024.0);

  std::printf(
      "{\"lines\": %d, \"file_mb\": %.1f, \"fill_ms\": %.0f, \"max_freeze_ms\": %.1f, "
      "\"search_ms\": %.0f, \"save_rtf_ms\": %.0f, \"rss_growth_mb\": %.1f, "
      "\"peak_growth_mb\": %.1f, \"pattern\": \"%s\", \"result_lines\": %d, \"rtf_mb\": %.1f, "
      "\"fill_cpu_ms\": %.0f, \"search_cpu_ms\": %.0f, \"save_rtf_cpu_ms\": %.0f, "
      "\"max_freeze_in\": \"%s\", \"max_busy_ms\": %.1f, \"search_reread_ms\": %.0f, "
      "\"search_peak_growth_mb\": %.1f}\n",
      lines, fileMb, fillMs, freezes.LongestMs(), searchMs, saveRtfMs, rssGrowth,
      StatusMegabytes("VmHWM:") - rssBefore, pattern.c_str(), hits, rtfMb, fillCpuMs, searchCpuMs,
      saveRtfCpuMs, freezes.Where(), freezes.BusiestMs(), rereadMs, searchPeakGrowth);
  form.close();
  fs::remove_all(scratch);
  return 0;
}
