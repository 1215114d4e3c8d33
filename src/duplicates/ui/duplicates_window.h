// The copies window, opened from the main window's 文件 menu: over the
// folders of the collection (the collection search's own folders), which
// files and folders are held more than once, and which files of one chosen
// catalog have no copy anywhere else.
//
// The work runs on a worker thread with progress and a stop button; a
// double-click shows the copy, or the file without one, in the main window;
// saving writes the text tallyscope-cli dupes or coverage writes.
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

#include "collection/catalog_discovery.h"
#include "duplicates/duplicates.h"
#include "widgets/worker_jobs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QStatusBar;
class QTabWidget;
class QTreeView;

namespace tallyscope::ui {

class CollectionFolderList;
class CopyGroupModel;

class DuplicatesWindow : public QWidget {
  Q_OBJECT

 public:
  using ShowEntry = std::function<void(const QString& treeFile, const QByteArray& folderPath,
                                       const QByteArray& entryName)>;
  // Dialogs the tests replace: a folder to add, a catalog to check, a file
  // to save to; empty when cancelled.
  using Chooser = std::function<QString(QWidget* parent)>;

  enum Tab { DuplicatesTab, CoverageTab };

  explicit DuplicatesWindow(ShowEntry showEntry, QWidget* parent = nullptr);
  ~DuplicatesWindow() override;

  void SetFolderChooser(Chooser chooser);
  void SetCatalogChooser(Chooser chooser) { chooseCatalog_ = std::move(chooser); }
  void SetSaveChooser(Chooser chooser) { chooseSaveFile_ = std::move(chooser); }
  void SetCatalog(const QString& treeFile);
  QString Catalog() const;

  QStringList Folders() const;
  bool Busy() const { return static_cast<bool>(job_); }
  // Starts the work of the tab on show, stopping any under way.
  void StartDuplicates();
  void StartCoverage();
  void Stop();
  // Writes the tab's results as the command line's text; false (with a
  // message in the status bar) when the file cannot be written.
  bool SaveText(const QString& fileName);

 signals:
  // The work has ended: done, stopped or failed.
  void workFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Job;

  void CreateWidgets();
  void ChooseCatalog();
  void SaveFromDialog();
  tallyscope::CopyOptions Options() const;
  std::shared_ptr<Job> BeginJob(const QString& busyText);
  void OnProgress(quint64 generation, qint64 done, qint64 total);
  void EndJob(const std::shared_ptr<Job>& job);
  void ShowDuplicates(const std::shared_ptr<Job>& job);
  void ShowCoverage(const std::shared_ptr<Job>& job);
  void ShowMessages(const QStringList& messages);
  void ShowCopy(const QModelIndex& index);
  void ShowUncovered(const QModelIndex& index);
  void UpdateButtons();

  ShowEntry showEntry_;
  Chooser chooseCatalog_;
  Chooser chooseSaveFile_;

  CollectionFolderList* folders_ = nullptr;
  QComboBox* evidenceBox_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton* findButton_ = nullptr;
  QTreeView* groupView_ = nullptr;
  CopyGroupModel* groupModel_ = nullptr;
  QLineEdit* catalogEdit_ = nullptr;
  QPushButton* chooseCatalogButton_ = nullptr;
  QPushButton* coverageButton_ = nullptr;
  QTreeView* coverageView_ = nullptr;
  QStandardItemModel* coverageModel_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QLabel* skippedLabel_ = nullptr;

  // What each tab shows, for saving.
  std::shared_ptr<const tallyscope::DuplicateReport> duplicates_;
  std::vector<tallyscope::CatalogFiles> duplicateCatalogs_;
  std::shared_ptr<const tallyscope::CoverageReport> coverage_;
  QString coverageTreeFile_;

  quint64 generation_ = 0;
  std::shared_ptr<Job> job_;
  // Last, so that its threads are joined before anything they touch goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
