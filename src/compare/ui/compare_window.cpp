/*
 * Lets the user pick an older and a newer catalog, compares them in a worker job, and shows the
 * result as a folder tree beside an entry table. Compare hands the two paths to workers_, whose
 * job fills a shared Outcome. Finish then swaps that comparison into comparison_ and into the
 * folder model, and each folder selected lists its entries through ComparedEntryModel. The
 * only-changed box filters the entry list, and its toggling also filters the folder tree.
 * Activating an entry either selects that entry's folder or hands the entry to entryShower_, and
 * SaveAsText writes out the comparison on show. Dialogs and error messages go through
 * dialogRunner_ and errorReporter_ when these are set.
 */
#include "compare/ui/compare_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "compare/difference_text.h"
#include "compare/ui/compared_entry_model.h"
#include "compare/ui/folder_comparison_model.h"
#include "widgets/catalog_file_dialog.h"
#include "widgets/full_height_rows.h"
#include "widgets/local_path.h"
#include "widgets/modal_dialog.h"
#include "widgets/song_font.h"
#include "widgets/remembered_state.h"
#include "widgets/show_window.h"
#include "widgets/standard_error_box.h"
#include "widgets/worker_jobs.h"

namespace tallyscope::ui {

using tallyscope::CatalogComparison;
using tallyscope::ComparedEntry;
using tallyscope::ComparisonSummary;
using tallyscope::Difference;
using tallyscope::EntryState;
using tallyscope::UnionIndex;

namespace {

// Added and removed counts take folders and files together, changed counts files alone, and the
// sizes are those of folder 0, the folder Finish selects first.
QString SummaryLine(const ComparisonSummary& summary, const CatalogComparison& comparison) {
  if (summary.Same()) return QCoreApplication::translate("CompareWindow", "两个KT文件的内容相同");
  return QCoreApplication::translate("CompareWindow",
                                     "新增 %1 项，删除 %2 项，变化 %3 项；大小 %4 → %5")
      .arg(summary.addedFolders + summary.addedFiles)
      .arg(summary.removedFolders + summary.removedFiles)
      .arg(summary.changedFiles)
      .arg(QString::fromStdString(comparison.OldSize(0)),
           QString::fromStdString(comparison.NewSize(0)));
}

}  // namespace

// The worker job fills this and Finish reads it, sharing it through a shared_ptr; comparison stays
// null when anything threw, and error then holds the message.
struct CompareWindow::Outcome {
  std::unique_ptr<CatalogComparison> comparison;
  ComparisonSummary summary;
  QString error;
};

CompareWindow::CompareWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("compareWindow"));
  setWindowTitle(tr("比较KT文件"));
  setFont(SongFont());
  resize(900, 600);

  auto* files = new QGridLayout;
  // Builds one grid row of label, edit and browse button, and hands the new widgets back through
  // the reference parameters; the label's buddy lets its mnemonic focus the edit.
  auto addFileRow = [&](int row, const QString& caption, QLineEdit*& edit, QToolButton*& browse,
                        const char* editName, const char* buttonName) {
    auto* label = new QLabel(caption);
    edit = new QLineEdit;
    edit->setObjectName(QLatin1String(editName));
    label->setBuddy(edit);
    browse = new QToolButton;
    browse->setObjectName(QLatin1String(buttonName));
    browse->setText(QStringLiteral("..."));
    files->addWidget(label, row, 0);
    files->addWidget(edit, row, 1);
    files->addWidget(browse, row, 2);
  };
  addFileRow(0, tr("旧KT文件(&L)："), olderEdit_, olderBrowseButton_, "olderEdit",
             "olderBrowseButton");
  addFileRow(1, tr("新KT文件(&N)："), newerEdit_, newerBrowseButton_, "newerEdit",
             "newerBrowseButton");

  compareButton_ = new QPushButton(tr("比较(&C)"));
  compareButton_->setObjectName(QStringLiteral("compareButton"));
  onlyChangedBox_ = new QCheckBox(tr("只显示变化(&O)"));
  onlyChangedBox_->setObjectName(QStringLiteral("onlyChangedBox"));
  // Checked from the start; the entry list is filtered by it each time a folder is listed, and
  // toggling it also refilters the folder tree.
  onlyChangedBox_->setChecked(true);
  saveButton_ = new QPushButton(tr("保存为文本(&S)..."));
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  // Finish enables this only once a comparison has been shown.
  saveButton_->setEnabled(false);
  auto* commands = new QHBoxLayout;
  commands->addWidget(compareButton_);
  commands->addWidget(onlyChangedBox_);
  commands->addStretch(1);
  commands->addWidget(saveButton_);

  folderModel_ = new FolderComparisonModel(this);
  entryModel_ = new ComparedEntryModel(this);
  folderView_ = new QTreeView;
  folderView_->setObjectName(QStringLiteral("folderView"));
  folderView_->setModel(folderModel_);
  folderView_->setUniformRowHeights(true);
  folderView_->header()->setStretchLastSection(false);
  folderView_->header()->setSectionResizeMode(FolderComparisonModel::NameColumn,
                                              QHeaderView::Stretch);
  entryView_ = new QTreeView;
  entryView_->setObjectName(QStringLiteral("entryView"));
  entryView_->setModel(entryModel_);
  entryView_->setRootIsDecorated(false);
  entryView_->setUniformRowHeights(true);
  entryView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  entryView_->header()->setStretchLastSection(false);
  entryView_->header()->setSectionResizeMode(ComparedEntryModel::NameColumn, QHeaderView::Stretch);
  KeepRowsFullHeight(*folderView_);
  KeepRowsFullHeight(*entryView_);
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->addWidget(folderView_);
  splitter_->addWidget(entryView_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 1);

  statusBar_ = new QStatusBar;
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setSizeGripEnabled(false);
  summaryLabel_ = new QLabel;
  summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
  statusBar_->addWidget(summaryLabel_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addLayout(files);
  layout->addLayout(commands);
  layout->addWidget(splitter_, 1);
  layout->addWidget(statusBar_);

  // Both dialogs as the main window's: a name typed without an extension
  // gets the default one, and choosing a filter never changes a typed one.
  saveDialog_ = new QFileDialog(this, tr("保存比较的结果在..."));
  saveDialog_->setObjectName(QStringLiteral("saveDialog"));
  saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
  saveDialog_->setOption(QFileDialog::HideNameFilterDetails);
  // An existing file is overwritten without asking.
  saveDialog_->setOption(QFileDialog::DontConfirmOverwrite);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setFileMode(QFileDialog::AnyFile);
  saveDialog_->setNameFilters({tr("文本文件 (*/ *.txt)"), QStringLiteral("*.* (*)")});
  saveDialog_->setDefaultSuffix(QStringLiteral("txt"));

  // Each browse dialog falls back to the other catalog's folder when its own field is empty.
  connect(olderBrowseButton_, &QToolButton::clicked, this,
          [this] { AskForFile(olderEdit_, tr("选择旧的KT文件"), newerEdit_->text()); });
  connect(newerBrowseButton_, &QToolButton::clicked, this,
          [this] { AskForFile(newerEdit_, tr("选择新的KT文件"), olderEdit_->text()); });
  CloseOnEscape(*this);
  // With either field empty the button asks for both files again; with both filled it compares the
  // paths as typed.
  connect(compareButton_, &QPushButton::clicked, this, [this] {
    if (olderEdit_->text().isEmpty() || newerEdit_->text().isEmpty()) {
      AskAndCompare();
    } else {
      Compare(olderEdit_->text(), newerEdit_->text());
    }
  });
  connect(onlyChangedBox_, &QCheckBox::toggled, this, &CompareWindow::SetOnlyChanged);
  connect(saveButton_, &QPushButton::clicked, this, &CompareWindow::SaveAsText);
  // Every change of the current folder, whether by click or by SelectFolder, relists the entry
  // table.
  connect(folderView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ListSelectedFolder(); });
  connect(entryView_, &QTreeView::activated, this, &CompareWindow::EntryActivated);
}

// A comparison under way cannot be stopped: workers_ waits for it.
CompareWindow::~CompareWindow() = default;

void CompareWindow::closeEvent(QCloseEvent* event) {
  // A comparison under way finishes and is shown at the next showing.
  event->accept();
}

// When dialogRunner_ is set it alone decides the result; otherwise the dialog must be accepted and
// have a file selected.
bool CompareWindow::RunDialog(QFileDialog& dialog) {
  if (dialogRunner_) return dialogRunner_(dialog);
  return ExecDialog(dialog) && !dialog.selectedFiles().isEmpty();
}

void CompareWindow::ShowError(const QString& message) {
  if (errorReporter_) {
    errorReporter_(message);
  } else {
    ShowStandardErrorBox(this, message);
  }
}

// Returns false and leaves the edit untouched when the dialog is cancelled; otherwise it remembers
// the choice for later dialogs and writes it into the edit.
bool CompareWindow::AskForFile(QLineEdit* edit, const QString& title, const QString& startFile) {
  // A dialog of its own each time, so that no name typed before is left in
  // it: it opens in the folder of the file chosen there before, else where
  // a catalog was last chosen for a comparison, else in the folder of
  // `startFile`, its name field empty.
  QFileDialog dialog(this, title);
  dialog.setObjectName(QStringLiteral("openDialog"));
  ConfigureCatalogFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QString remembered = RememberedState::RememberedFolder(QStringLiteral("compareOpen"));
  if (!edit->text().isEmpty()) {
    dialog.setDirectory(QFileInfo(edit->text()).absolutePath());
  } else if (!remembered.isEmpty()) {
    dialog.setDirectory(remembered);
  } else if (!startFile.isEmpty()) {
    dialog.setDirectory(QFileInfo(startFile).absolutePath());
  } else {
    RememberedState::StartInRememberedFolder(dialog, QStringLiteral("compareOpen"));
  }
  // selectedFiles is checked again because a replaced dialogRunner_ may report success with no
  // file selected.
  if (!RunDialog(dialog) || dialog.selectedFiles().isEmpty()) return false;
  RememberedState::RememberChoice(QStringLiteral("compareOpen"), dialog.selectedFiles().constFirst());
  edit->setText(dialog.selectedFiles().constFirst());
  return true;
}

void CompareWindow::AskAndCompare(const QString& startFile) {
  if (Busy()) return;
  // Each cancel stops the sequence here; the newer dialog starts from the older file just chosen.
  if (!AskForFile(olderEdit_, tr("选择旧的KT文件"), startFile)) return;
  if (!AskForFile(newerEdit_, tr("选择新的KT文件"), olderEdit_->text())) return;
  Compare(olderEdit_->text(), newerEdit_->text());
}

void CompareWindow::Compare(const QString& olderTreeFile, const QString& newerTreeFile) {
  if (Busy()) return;
  // The fields show the compared files even when the call comes from outside the window.
  olderEdit_->setText(olderTreeFile);
  newerEdit_->setText(newerTreeFile);
  // Stays disabled until Finish, so the button cannot start a second run; Busy guards the other
  // ways in.
  compareButton_->setEnabled(false);
  summaryLabel_->setText(tr("正在比较……"));
  auto outcome = std::make_shared<Outcome>();
  workers_.Start(
      [outcome, older = LocalPath(olderTreeFile), newer = LocalPath(newerTreeFile)] {
        try {
          auto comparison = std::make_unique<CatalogComparison>();
          comparison->Open(older, newer);
          outcome->summary = comparison->Run([](const Difference&) {});
          // Moved in only after Run has returned, so a non-null comparison in the outcome means
          // success.
          outcome->comparison = std::move(comparison);
        } catch (const std::exception& error) {
          outcome->error = QString::fromUtf8(error.what());
        }
      },
      [this, outcome] { Finish(outcome); });
}

void CompareWindow::Finish(std::shared_ptr<Outcome> outcome) {
  compareButton_->setEnabled(true);
  // On failure the label drops the progress text and goes back to the summary of the comparison
  // still shown, or to empty when there is none.
  if (!outcome->comparison) {
    summaryLabel_->setText(comparison_ ? SummaryLine(summary_, *comparison_) : QString());
    ShowError(outcome->error);
    emit comparisonFinished();
    return;
  }
  // Both models let go of the old comparison before the move below destroys it, since the folder
  // model is given a raw pointer to it.
  entryModel_->Clear();
  folderModel_->SetComparison(nullptr);
  comparison_ = std::move(outcome->comparison);
  summary_ = outcome->summary;
  folderModel_->SetComparison(comparison_.get());
  saveButton_->setEnabled(true);
  summaryLabel_->setText(SummaryLine(summary_, *comparison_));
  folderView_->expand(folderModel_->index(0, 0));
  // Selecting folder 0 fires currentChanged, which lists its entries.
  SelectFolder(0);
  FitColumns(*folderView_);
  emit comparisonFinished();
}

void CompareWindow::SelectFolder(UnionIndex folder) {
  // When IndexOf gives an invalid index, for example for a folder the only-changed filter hides,
  // nothing is selected.
  const QModelIndex index = folderModel_->IndexOf(folder);
  if (!index.isValid()) return;
  // Every ancestor is expanded, walking upwards, so that the row can be made current and scrolled
  // to.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) folderView_->expand(up);
  folderView_->setCurrentIndex(index);
  folderView_->scrollTo(index);
}

// Names take what is left; the other columns are as wide as their content
// (the rows on screen), so that "811.68GB → 812.01GB" is never cut.
void CompareWindow::FitColumns(QTreeView& view) {
  // Column 0 is set to stretch in both views, so the loop starts at 1.
  for (int column = 1; column < view.model()->columnCount(); ++column) view.resizeColumnToContents(column);
}

void CompareWindow::ListSelectedFolder() {
  const UnionIndex folder = FolderComparisonModel::FolderOf(folderView_->currentIndex());
  // With no comparison, or no current folder, the table is left empty.
  if (!comparison_ || folder == tallyscope::kNoUnionFolder) {
    entryModel_->Clear();
    return;
  }
  // Entries reads the folder's sections from both list files and can throw; on an error the table
  // is cleared rather than left showing the previous folder.
  try {
    entryModel_->SetEntries(comparison_->Entries(folder), onlyChangedBox_->isChecked());
    FitColumns(*entryView_);
  } catch (const std::exception& error) {
    entryModel_->Clear();
    ShowError(QString::fromUtf8(error.what()));
  }
}

void CompareWindow::SetOnlyChanged(bool onlyChanged) {
  // Read before the folder model is refiltered, so the same folder can be looked for afterwards.
  UnionIndex folder = FolderComparisonModel::FolderOf(folderView_->currentIndex());
  folderModel_->SetOnlyChanged(onlyChanged);
  if (!comparison_) return;
  // The folder stays selected, or its nearest ancestor that still shows.
  while (folder > 0 && !folderModel_->IndexOf(folder).isValid())
    folder = comparison_->Parent(folder);
  // The top row is expanded again after refiltering; a negative folder falls back to folder 0.
  folderView_->expand(folderModel_->index(0, 0));
  SelectFolder(folder < 0 ? 0 : folder);
  // Called directly so the entry table is refiltered with the new box state even when the current
  // folder stays the same.
  ListSelectedFolder();
}

void CompareWindow::EntryActivated(const QModelIndex& index) {
  if (!comparison_ || !index.isValid()) return;
  const ComparedEntry& entry = entryModel_->Entry(index.row());
  // A node other than kNoUnionFolder marks an entry that has a folder of its own in the union
  // tree.
  if (entry.node != tallyscope::kNoUnionFolder) {
    // Folders and archives open in the folder tree, as in the main window.
    if (!folderModel_->IndexOf(entry.node).isValid()) onlyChangedBox_->setChecked(false);
    SelectFolder(entry.node);
    return;
  }
  if (!entryShower_) return;
  const UnionIndex folder = FolderComparisonModel::FolderOf(folderView_->currentIndex());
  // Removed entries are shown from the older catalog and all other states from the newer one.
  const bool newer = entry.state != EntryState::Removed;
  try {
    // The folder path and tree file both belong to the chosen catalog, and are passed on as bytes
    // together with the entry's catalog name.
    const std::string path = comparison_->CatalogFolderPath(folder, newer);
    const std::string& treeFile = newer ? comparison_->NewTreeFile() : comparison_->OldTreeFile();
    entryShower_(FromLocalPath(treeFile), QByteArray::fromStdString(path),
                 QByteArray::fromStdString(entry.catalogName));
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  }
}

void CompareWindow::SaveAsText() {
  // There is nothing to save without a comparison, and nothing is saved while a new one runs.
  if (!comparison_ || Busy()) return;
  RememberedState::StartInRememberedFolder(*saveDialog_, QStringLiteral("compareSave"));
  if (!RunDialog(*saveDialog_) || saveDialog_->selectedFiles().isEmpty()) return;
  const QString fileName = saveDialog_->selectedFiles().constFirst();
  RememberedState::RememberChoice(QStringLiteral("compareSave"), fileName);
  try {
    tallyscope::SaveDifferences(*comparison_, LocalPath(fileName));
    // The confirmation stays in the status bar for 5000 ms.
    statusBar_->showMessage(tr("已保存到 %1").arg(fileName), 5000);
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  }
}

}  // namespace tallyscope::ui
