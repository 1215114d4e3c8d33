// Opens one tree file in the main window, offscreen, as a user would, and
// reports how long the window was busy (the open, the listing of the
// catalogued folder and painting the tree and the entries) and the errors it
// showed; or, with --find, searches the catalog's whole list file in the find
// window with wildcards and reports the time, the status and the pane's
// first line. bench/bad_inputs.sh runs it on damaged and hostile catalogs
// under /usr/bin/time for their memory.
//
//   open_catalog_uibench TREEFILE
//   open_catalog_uibench --find PATTERN TREEFILE
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

#include "browser/ui/main_window.h"
#include "find/ui/find_window.h"
#include "find/ui/result_pane.h"

namespace {

using tallyscope::ui::MainWindow;
using tallyscope::ui::FindWindow;
using tallyscope::ui::ResultPane;

// The longest time the event loop went without running a 1 ms timer: what
// a user would feel as a frozen window.
class PauseMeter {
 public:
  PauseMeter() {
    last_.start();
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, last_.restart());
    });
    timer_.start();
  }
  qint64 Longest() const { return std::max(longest_, last_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer last_;
  qint64 longest_ = 0;
};

// The find window works on a thread of its own and keeps its start button
// disabled meanwhile.
void WaitWhileBusy(FindWindow& form) {
  auto* start = form.findChild<QToolButton*>(QStringLiteral("startButton"));
  QApplication::processEvents();
  while (!start->isEnabled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

int Find(const QString& pattern, const QString& treeFile) {
  FindWindow form([treeFile] { return treeFile; }, QString());
  QElapsedTimer timer;
  timer.start();
  {
    PauseMeter pauses;
    form.show();
    WaitWhileBusy(form);
    std::printf("load %lld ms (longest pause %lld ms), ", static_cast<long long>(timer.elapsed()),
                static_cast<long long>(pauses.Longest()));
  }
  timer.restart();
  form.findChild<QLineEdit*>(QStringLiteral("patternEdit"))->setText(pattern);
  form.findChild<QCheckBox*>(QStringLiteral("wholeFileBox"))->setChecked(true);
  form.findChild<QCheckBox*>(QStringLiteral("wildcardsBox"))->setChecked(true);
  form.findChild<QToolButton*>(QStringLiteral("startButton"))->click();
  WaitWhileBusy(form);
  std::printf("search %lld ms, %s, pane: %s\n", static_cast<long long>(timer.elapsed()),
              qPrintable(form.findChild<QLabel*>(QStringLiteral("statusPanel"))->text()),
              qPrintable(form.findChild<ResultPane*>(QStringLiteral("resultPane"))
                             ->toPlainText().section(QLatin1Char('\n'), 0, 0).left(60)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--find")) {
    return Find(QString::fromUtf8(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::puts("open_catalog_uibench [--find PATTERN] TREEFILE: run by bench/bad_inputs.sh");
    return 0;
  }
  MainWindow form;
  QStringList errors;
  form.SetErrorReporter([&errors](const QString& message) { errors << message; });
  form.resize(800, 600);
  form.show();
  QApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  form.OpenCatalog(QString::fromLocal8Bit(argv[1]));
  auto* tree = form.findChild<QTreeView*>(QStringLiteral("folderTree"));
  auto* entries = form.findChild<QTreeView*>(QStringLiteral("entryDetailsView"));
  tree->repaint();
  entries->repaint();
  QApplication::processEvents();
  const qint64 busy = timer.elapsed();

  std::printf("busy %lld ms, %d top nodes, %d rows, errors: %s\n", static_cast<long long>(busy),
              tree->model()->rowCount(), entries->model()->rowCount(),
              errors.isEmpty() ? "none" : qPrintable(errors.join(QStringLiteral(" | "))));
  return 0;
}
