// The find window's result pane holding one 16 MB line (with a few short
// lines around it), on the offscreen platform: each step a user can take on
// that line, timed until the pane has painted again. Prints one JSON line of
// milliseconds per step (wall and the thread's CPU time) and the slowest
// step; each should stay under 100 ms.
//
//   result_pane_long_line_uibench [--megabytes N] [--cjk]
//
// --cjk fills the line with three-byte characters instead of ASCII.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "find/line_index.h"
#include "find/ui/result_pane.h"

namespace {

// Reads the calling thread's CPU clock in milliseconds, so a step's CPU figure counts only work
// done on the GUI thread and leaves out time spent waiting.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Events as the window system delivers them (press and release).
void Key(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
  // sendEvent delivers synchronously, so the pane has handled both key events before the step
  // stops its clock.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&widget, &release);
}

// The release carries no held buttons, since none is still down after it; with twice, a
// MouseButtonDblClick follows the first press and release pair.
void Click(QWidget* widget, QPoint at, bool twice = false) {
  const QPointF local(at);
  const QPointF global(widget->mapToGlobal(at));
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  if (twice) {
    QMouseEvent event(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is only a default; a platform already set in the environment is kept.
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  size_t megabytes = 16;
  bool cjk = false;
  for (int i = 1; i < argc; ++i) {
    // The value after --megabytes is read with atoi, so a non-number gives 0 and an empty long
    // line.
    if (std::strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc) megabytes = size_t(std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--cjk") == 0) cjk = true;
  }
  std::string line;
  const std::string unit = cjk ? "\xe6\x96\x87" : "a";
  // megabytes << 20 is the byte limit, and the loop below appends whole units only while they fit.
  // With --cjk the unit is three bytes, so 16 MB (16,777,216 bytes) gives 5,592,405 units, or
  // 16,777,215 bytes.
  line.reserve(megabytes << 20);
  while (line.size() + unit.size() <= (megabytes << 20)) line += unit;
  // Three CRLF-ended lines: a folder line, the long line as the second row, and a short file line.
  auto bytes = std::make_shared<const std::string>("folder:/media/disk\r\n" + line +
                                                   "\r\n         b.jpg        1KB\r\n");
  auto index = std::make_shared<const tallyscope::LineIndex>(tallyscope::LineIndex::Of(*bytes));

  ResultPane pane;
  pane.resize(900, 600);
  pane.show();
  pane.setFocus();
  QApplication::processEvents();

  // Steps in the order run, each with its wall time and its CPU time in milliseconds.
  std::vector<std::pair<const char*, std::pair<double, double>>> steps;
  // The forced repaint and processEvents make each measurement include painting and any queued
  // updates, not just the handling of the input.
  const auto step = [&](const char* name, const std::function<void()>& action) {
    QElapsedTimer clock;
    const double cpu = ThreadCpuMs();
    clock.start();
    action();
    pane.repaint();
    QApplication::processEvents();
    steps.push_back({name, {clock.nsecsElapsed() / 1e6, ThreadCpuMs() - cpu}});
  };
  // One text row's height: clicks at y = row + row / 2 land in the middle of the second row, the
  // long line; with row = 17 that is y = 25.
  const int row = QFontMetrics(pane.font()).height();
  step("load", [&] { (void)pane.setLines(tallyscope::PaneLines(bytes, index), tallyscope::TextEncoding::Utf8); });
  step("click_line_start", [&] { Click(pane.viewport(), QPoint(5, row + row / 2)); });
  // x = 880 is near the right edge of the 900-pixel-wide pane, far into the long line.
  step("click_far_right", [&] { Click(pane.viewport(), QPoint(880, row + row / 2)); });
  step("end_key", [&] { Key(pane, Qt::Key_End); });
  step("scroll_right", [&] { pane.horizontalScrollBar()->setValue(pane.horizontalScrollBar()->maximum()); });
  step("home_key", [&] { Key(pane, Qt::Key_Home); });
  // Passing the text "x" makes this an insertion; the backspace step then removes it again.
  step("type", [&] { Key(pane, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); });
  step("backspace", [&] { Key(pane, Qt::Key_Backspace); });
  step("shift_down", [&] { Key(pane, Qt::Key_Down, Qt::ShiftModifier); });
  // Select all, copy, then paste over the selection replaces the whole text with itself, which
  // gives undo and redo a full-text change to reverse.
  step("select_all", [&] { Key(pane, Qt::Key_A, Qt::ControlModifier); });
  step("copy", [&] { Key(pane, Qt::Key_C, Qt::ControlModifier); });
  step("paste_over_all", [&] { Key(pane, Qt::Key_V, Qt::ControlModifier); });
  step("undo", [&] { Key(pane, Qt::Key_Z, Qt::ControlModifier); });
  step("redo", [&] { Key(pane, Qt::Key_Y, Qt::ControlModifier); });
  step("page_down", [&] { Key(pane, Qt::Key_PageDown); });
  step("double_click", [&] { Click(pane.viewport(), QPoint(40, row + row / 2), true); });

  // Only a strictly greater time replaces the slowest, so on a tie the earlier step is reported.
  double slowest = 0;
  const char* slowestStep = "";
  // Each step name is the prefix of two keys, for example "load_ms" and "load_cpu_ms".
  std::printf("{\"line_mb\": %zu, \"cjk\": %s", megabytes, cjk ? "true" : "false");
  for (const auto& [name, times] : steps) {
    std::printf(", \"%s_ms\": %.1f, \"%s_cpu_ms\": %.1f", name, times.first, name, times.second);
    if (times.first > slowest) {
      slowest = times.first;
      slowestStep = name;
    }
  }
  std::printf(", \"slowest_ms\": %.1f, \"slowest_step\": \"%s\"}\n", slowest, slowestStep);
  return 0;
}
