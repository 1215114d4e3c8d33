// Opens one tree file in the main window, offscreen, as a user would, and
// reports how long the window was busy (the open, the listing of the
// catalogued folder and painting the tree and the entries) and the errors it
// showed. bench/bad_inputs.sh runs it on damaged and hostile catalogs under
// /usr/bin/time for their memory.
//
//   open_catalog_uibench TREEFILE
#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTreeView>
#include <cstdio>

#include "browser/ui/main_window.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2 || argv[1][0] == '-') {
    std::puts("open_catalog_uibench TREEFILE: run by bench/bad_inputs.sh");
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
  form.TreeView1->repaint();
  form.ListView1->currentWidget()->repaint();
  QApplication::processEvents();
  const qint64 busy = timer.elapsed();

  std::printf("busy %lld ms, %d nodes, %d rows, errors: %s\n", static_cast<long long>(busy),
              static_cast<int>(form.Tree().Size()), static_cast<int>(form.EntryList.size()),
              errors.isEmpty() ? "none" : qPrintable(errors.join(QStringLiteral(" | "))));
  return 0;
}
