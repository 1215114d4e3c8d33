// Opening a catalog of a million folders in the main window, offscreen: the
// time of OpenCatalog (load, model reset, root listed), of expanding a folder
// of 999 sub-folders and scrolling to its end, and the memory the open tree
// holds (resident set growth, as a counter).
//
// Tree shape: the root, 1,000 folders below it, 999 folders below each of
// those: 1,000,001 nodes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "browser/ui/main_window.h"
#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"

namespace {

using tallyscope::ui::MainWindow;

constexpr int kTopFolders = 1000;
constexpr int kInnerFolders = 999;

std::string MakeMillionFolderCatalog() {
  char pattern[] = "/tmp/tallyscope-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string tree = dir + "/million.KT";
  std::ofstream out(tree, std::ios::binary);
  out << "Root        953GB\r\n";
  for (int top = 0; top < kTopFolders; ++top) {
    out << "\tFolder" << top << "        976MB\r\n";
    for (int inner = 0; inner < kInnerFolders; ++inner) {
      out << "\t\tSub" << top << "_" << inner << "        1MB\r\n";
    }
  }
  std::ofstream list(dir + "/million.kl", std::ios::binary);
  list << "folder:/Root\r\n         a.txt        1KB\r\n";
  return tree;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// A catalog whose root holds 100,000 files.
std::string MakeWideCatalog(const std::string& dir) {
  const std::string tree = dir + "/wide.KT";
  std::ofstream(tree, std::ios::binary) << "Wide        98MB\r\n";
  std::ofstream list(dir + "/wide.kl", std::ios::binary);
  list << "folder:/Wide\r\n";
  for (int file = 0; file < 100000; ++file) list << "         file" << file << ".txt        1KB\r\n";
  return tree;
}

QTreeView* FolderTree(MainWindow& form) {
  return form.findChild<QTreeView*>(QStringLiteral("folderTree"));
}

tallyscope::ui::FolderTreeModel* TreeModel(MainWindow& form) {
  return qobject_cast<tallyscope::ui::FolderTreeModel*>(FolderTree(form)->model());
}

QTreeView* EntryDetails(MainWindow& form) {
  return form.findChild<QTreeView*>(QStringLiteral("entryDetailsView"));
}

// Nodes of the open tree: the root and every node below it.
int NodeCount(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  int count = model.rowCount(parent);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    if (model.hasChildren(model.index(row, 0, parent))) count += NodeCount(model, model.index(row, 0, parent));
  }
  return count;
}

const std::string& Catalog() {
  static const std::string path = MakeMillionFolderCatalog();
  return path;
}

void BM_OpenMillionFolders(benchmark::State& state) {
  MainWindow form;
  form.SetErrorReporter([](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
  form.resize(800, 600);
  form.show();
  QApplication::processEvents();
  const long before = ResidentKiB();
  for (auto _ : state) {
    form.OpenCatalog(QString::fromStdString(Catalog()));
    QApplication::processEvents();
  }
  state.counters["nodes"] = NodeCount(*TreeModel(form));
  state.counters["tree_MiB"] = static_cast<double>(ResidentKiB() - before) / 1024.0;
}
BENCHMARK(BM_OpenMillionFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExpandAndScrollAFolderOf999(benchmark::State& state) {
  MainWindow form;
  form.resize(800, 600);
  form.show();
  form.OpenCatalog(QString::fromStdString(Catalog()));
  QApplication::processEvents();
  QTreeView* tree = FolderTree(form);
  const QModelIndex root = TreeModel(form)->index(0, 0);
  for (auto _ : state) {
    const QModelIndex at = TreeModel(form)->index(kTopFolders / 2, 0, root);
    tree->expand(at);
    tree->scrollTo(TreeModel(form)->index(kInnerFolders - 1, 0, at));
    tree->repaint();
    tree->collapse(at);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ExpandAndScrollAFolderOf999)->Unit(benchmark::kMillisecond);

// Listing a folder of 100,000 files and painting the details view: the rows
// are virtual, so only the visible ones are asked for.
void BM_ListAFolderOf100000Files(benchmark::State& state) {
  const std::string& million = Catalog();
  const std::string wide = MakeWideCatalog(million.substr(0, million.rfind('/')));
  MainWindow form;
  form.resize(800, 600);
  form.show();
  for (auto _ : state) {
    form.OpenCatalog(QString::fromStdString(wide));
    EntryDetails(form)->repaint();
    QApplication::processEvents();
  }
  state.counters["rows"] = EntryDetails(form)->model()->rowCount();
  std::remove(wide.c_str());
  std::remove((wide.substr(0, wide.size() - 3) + ".kl").c_str());
}
BENCHMARK(BM_ListAFolderOf100000Files)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string& tree = Catalog();
  std::remove(tree.c_str());
  std::remove((tree.substr(0, tree.size() - 3) + ".kl").c_str());
  rmdir(tree.substr(0, tree.rfind('/')).c_str());
  return 0;
}
