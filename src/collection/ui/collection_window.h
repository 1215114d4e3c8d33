// The collection window: one search over every catalog found under the
// folders of the collection, opened from the main window's 文件 menu.
//
// The search runs on a worker thread (see collection/collection_search.h);
// results arrive in batches and are appended to the table while it runs, so
// the window stays usable. Typing pauses briefly and then searches; a new
// pattern, or a changed option, stops the search under way and starts
// another. A double-click shows the hit in the main window: its catalog, its
// folder, the entry selected.
//
// The table holds at most kMaxRows rows; the count in the status bar counts
// every hit.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "find/catalog_search.h"
#include "widgets/worker_jobs.h"

class QAction;
class QCheckBox;
class QMenu;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace tallyscope {
struct EntryFilter;
}

namespace tallyscope::ui {

class CollectionFolderList;
class CollectionResultModel;
class IconRegistry;

class CollectionWindow : public QWidget {
  Q_OBJECT

 public:
  // What a double-click asks of the main window (MainWindow::ShowCatalogEntry).
  using ShowEntry = std::function<void(const QString& treeFile, const QByteArray& folderPath,
                                       const QByteArray& entryName)>;
  // Asks the user for a folder to add; empty when cancelled. Tests replace it.
  using FolderChooser = std::function<QString(QWidget* parent)>;

  static constexpr int kMaxRows = 1000000;

  explicit CollectionWindow(ShowEntry showEntry, QWidget* parent = nullptr);
  ~CollectionWindow() override;

  void SetFolderChooser(FolderChooser chooser);
  // File-type icons in the results from the main window's registry.
  void SetIconRegistry(IconRegistry& registry);

  // A further source searched beside the folders, after them, with the same
  // pattern and options (the shared library). search runs on a worker: it
  // hands over each catalog's rows (row.catalog unused) with the catalog's
  // tree file, stops when the sink returns false, and returns an error
  // message or nothing; failed shows the message on the window's thread.
  // widget, the source's entry, goes below the folders.
  using ExtraSink = std::function<bool(const QString& treeFile, std::vector<struct CollectionRow>&& rows)>;
  struct ExtraSource {
    QWidget* widget = nullptr;
    // Whether the source takes part now (read on the window's thread).
    std::function<bool()> enabled;
    std::function<QString(const std::string& utf8Pattern, const tallyscope::SearchOptions& options,
                          const ExtraSink& sink)>
        search;
    std::function<void(const QString& message)> failed;
  };
  void SetExtraSource(ExtraSource source);
  QStringList Folders() const;
  // The folders' paths as the file system names them (bytes).
  std::vector<std::string> FolderPaths() const;
  bool Busy() const { return static_cast<bool>(job_) || static_cast<bool>(extraStop_); }
  // Starts a search with the pattern and options shown, stopping any other.
  void StartSearch();

 signals:
  // The search has ended, complete or stopped by the user's next pattern.
  void searchFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Job;

  void CreateWidgets();
  void StopJob();
  void OnRows(quint64 generation, const std::shared_ptr<std::vector<struct CollectionRow>>& rows,
              qint64 hits);
  void OnCatalogs(quint64 generation, QStringList treeFiles, QStringList messages);
  void OnSkipped(quint64 generation, QString message);
  // A catalog with hits whose sizes came from its size texts (no record, or
  // one ignored): said once per search in the status bar.
  void OnUnrecorded(quint64 generation, int catalog, QString message);
  // The filter the four boxes ask for; false (and said in the status bar)
  // when one holds no size or date.
  bool ReadFilter(tallyscope::EntryFilter& filter);
  // Whether the extra source is searched this time: it is asked for, and no
  // size or date filter is set, which its rows could not be held to.
  bool ExtraSourceTakesPart() const;
  void OnFinished(quint64 generation);
  void StartExtraSearch();
  void ShowCount();
  void ShowHit(int row);
  // A folder's own listing; for a file, its folder with it selected.
  void OpenHit(int row);
  // The full paths of the selected rows, one a line, to the clipboard.
  void CopySelectedPaths();
  void ShowResultMenu(const QPoint& pos);
  int CurrentRow() const;

  ShowEntry showEntry_;
  std::string cacheDir_;

  QLineEdit* patternEdit_ = nullptr;
  QToolButton* searchButton_ = nullptr;
  QCheckBox* folderNamesBox_ = nullptr;
  QCheckBox* caseBox_ = nullptr;
  QCheckBox* wildcardBox_ = nullptr;
  // Sizes and dates as `search` takes them (10M, 2024-05-01); empty: no test.
  QLineEdit* largerEdit_ = nullptr;
  QLineEdit* smallerEdit_ = nullptr;
  QLineEdit* newerEdit_ = nullptr;
  QLineEdit* olderEdit_ = nullptr;
  QLabel* unrecordedLabel_ = nullptr;
  CollectionFolderList* folders_ = nullptr;
  QTreeView* resultView_ = nullptr;
  QMenu* resultMenu_ = nullptr;
  QAction* openAction_ = nullptr;
  QAction* goToFolderAction_ = nullptr;
  QAction* copyPathAction_ = nullptr;  // Ctrl+Shift+C
  CollectionResultModel* model_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QLabel* skippedLabel_ = nullptr;
  QTimer* typingTimer_ = nullptr;

  quint64 generation_ = 0;
  qint64 hitCount_ = 0;
  QStringList skipped_;
  QStringList unrecorded_;
  bool filterTestsTime_ = false;
  bool filterActive_ = false;
  std::shared_ptr<Job> job_;
  ExtraSource extra_;
  QVBoxLayout* sourcesLayout_ = nullptr;
  // The extra source's search under way: its stop flag.
  std::shared_ptr<std::atomic<bool>> extraStop_;
  // Last, so that its threads are joined before anything they touch goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
