// The compare window: two catalogs of one disk, an older and a newer one, as
// one tree of folders marked added, removed, changed or unchanged, with the
// selected folder's entries beside it and both sizes of each.
//
// Comparing reads both list files, a second or so for catalogs of a million
// files, so it runs on a worker thread and the window stays usable; the
// interface thread only swaps the finished comparison in. Listing a folder
// reads its two sections and runs on the interface thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "compare/catalog_comparison.h"
#include "widgets/worker_jobs.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolButton;
class QTreeView;

namespace tallyscope::ui {
class ComparedEntryModel;
class FolderComparisonModel;

class CompareWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows the main window's entry: tree file, the folder's header path and
  // the entry's name, both in the catalog's bytes.
  using EntryShower = std::function<void(const QString& treeFile, const QByteArray& folderPath,
                                         const QByteArray& entryName)>;
  // Runs a file dialog; true when the user confirmed a file. Tests replace it.
  using DialogRunner = std::function<bool(QFileDialog& dialog)>;
  using ErrorReporter = std::function<void(const QString& message)>;

  explicit CompareWindow(QWidget* parent = nullptr);
  ~CompareWindow() override;

  void SetEntryShower(EntryShower shower) { entryShower_ = std::move(shower); }
  void SetDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }

  // Asks for the older tree file, then the newer one (each dialog in the
  // folder of the file given before, or of `startFile`), and compares them;
  // a cancelled dialog changes nothing.
  void AskAndCompare(const QString& startFile = {});
  // Starts comparing; nothing when a comparison is under way.
  void Compare(const QString& olderTreeFile, const QString& newerTreeFile);
  bool Busy() const { return workers_.Busy(); }
  // The comparison on show, or nullptr.
  const tallyscope::CatalogComparison* Comparison() const { return comparison_.get(); }

  // Asks for a file name and writes the comparison as `tallyscope-cli diff`
  // prints it.
  void SaveAsText();
  void SelectFolder(tallyscope::UnionIndex folder);

 signals:
  // A comparison has ended, shown or failed.
  void comparisonFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Outcome;

  bool AskForFile(QLineEdit* edit, const QString& title, const QString& startFile);
  void Finish(std::shared_ptr<Outcome> outcome);
  void ListSelectedFolder();
  static void FitColumns(QTreeView& view);
  void EntryActivated(const QModelIndex& index);
  void SetOnlyChanged(bool onlyChanged);
  void ShowError(const QString& message);
  bool RunDialog(QFileDialog& dialog);

  QLineEdit* olderEdit_ = nullptr;
  QLineEdit* newerEdit_ = nullptr;
  QToolButton* olderBrowseButton_ = nullptr;
  QToolButton* newerBrowseButton_ = nullptr;
  QPushButton* compareButton_ = nullptr;
  QCheckBox* onlyChangedBox_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTreeView* folderView_ = nullptr;
  QTreeView* entryView_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  FolderComparisonModel* folderModel_ = nullptr;
  ComparedEntryModel* entryModel_ = nullptr;

  std::unique_ptr<tallyscope::CatalogComparison> comparison_;
  tallyscope::ComparisonSummary summary_;
  EntryShower entryShower_;
  DialogRunner dialogRunner_;
  ErrorReporter errorReporter_;
  // Last, so that its thread is joined before anything it touches goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
