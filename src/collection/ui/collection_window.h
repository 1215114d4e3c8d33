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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/worker_jobs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeView;

namespace tallyscope::ui {

class CollectionResultModel;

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
  QStringList Folders() const;
  // The folders' paths as the file system names them (bytes).
  std::vector<std::string> FolderPaths() const;
  bool Busy() const { return static_cast<bool>(job_); }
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
  void LoadFolders();
  void AddFolderItem(const std::string& folder);
  void SaveFolders();
  void AddFolder();
  void RemoveFolder();
  void StopJob();
  void OnRows(quint64 generation, const std::shared_ptr<std::vector<struct CollectionRow>>& rows,
              qint64 hits);
  void OnCatalogs(quint64 generation, QStringList treeFiles, QStringList messages);
  void OnSkipped(quint64 generation, QString message);
  void OnFinished(quint64 generation);
  void ShowCount();
  void ShowHit(int row);

  ShowEntry showEntry_;
  FolderChooser chooseFolder_;
  std::string foldersFile_;
  std::string cacheDir_;

  QLineEdit* patternEdit_ = nullptr;
  QToolButton* searchButton_ = nullptr;
  QCheckBox* folderNamesBox_ = nullptr;
  QCheckBox* caseBox_ = nullptr;
  QCheckBox* wildcardBox_ = nullptr;
  QListWidget* folderList_ = nullptr;
  QPushButton* addFolderButton_ = nullptr;
  QPushButton* removeFolderButton_ = nullptr;
  QTreeView* resultView_ = nullptr;
  CollectionResultModel* model_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QLabel* skippedLabel_ = nullptr;
  QTimer* typingTimer_ = nullptr;

  quint64 generation_ = 0;
  qint64 hitCount_ = 0;
  QStringList skipped_;
  std::shared_ptr<Job> job_;
  // Last, so that its threads are joined before anything they touch goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
