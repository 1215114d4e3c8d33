/*
 * Runs the duplicate search and the backup-coverage check on a worker and shows their reports in
 * two tabs. BeginJob asks any earlier job to stop, numbers the new Job, and gives its options a
 * progress callback and a record-facts opener. The job is then handed to workers_.Start as a body
 * plus an ending. EndJob acts only for the job still held in job_, so a replaced job's results are
 * dropped, and progress ticks tagged with an old generation are ignored. Finished reports are kept
 * for the group model, the coverage tree, double-click navigation through showEntry_ and saving as
 * text.
 */
#include "duplicates/ui/duplicates_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "duplicates/copy_report_text.h"
#include "duplicates/record_facts.h"
#include "duplicates/size_bounds.h"
#include "duplicates/ui/copy_group_model.h"
#include "widgets/collection_folder_list.h"
#include "widgets/show_window.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

namespace {

// Where an uncovered entry is shown in the main window.
constexpr int kFolderPathRole = Qt::UserRole + 1;
// Paired with the header path, this holds the entry's name as raw catalog bytes, handed
// unconverted to showEntry_; folders on the way carry neither role.
constexpr int kEntryNameRole = Qt::UserRole + 2;
// Holds a folder's running total of the lowest counts below it, summed while the tree is built.
constexpr int kBytesRole = Qt::UserRole + 3;

// Above this many rows the coverage tree opens only its first levels.
constexpr int kExpandAllRows = 2000;

// Copies the bytes as they are, with no text conversion, so catalog paths stay in their catalog's
// own encoding.
QByteArray Bytes(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

// Amounts in this window use the model's locale format rather than catalog size texts.
QString SizeText(int64_t bytes) { return CopyGroupModel::AmountText(bytes); }

}  // namespace

// One piece of work: what it was given, what it made, and its stop flag.
struct DuplicatesWindow::Job {
  // Copied from generation_ at BeginJob; progress ticks carry it so that ticks from a replaced job
  // can be told apart.
  quint64 generation = 0;
  Tab tab = DuplicatesTab;
  std::vector<std::string> paths;
  std::string treeFile;  // the catalog whose coverage is checked
  tallyscope::CopyOptions options;
  // Written by Stop on the window's side and read by the progress callback on the worker, hence
  // atomic.
  std::atomic<bool> stop{false};
  // Made on the worker; read once its ending runs.
  std::vector<tallyscope::CatalogFiles> catalogs;
  std::vector<std::string> messages;
  std::shared_ptr<tallyscope::DuplicateReport> duplicates;
  std::shared_ptr<tallyscope::CoverageReport> coverage;
  // Set for a coverage run when the checked catalog cannot be found or read; EndJob then shows it
  // instead of results.
  std::string failure;
};

DuplicatesWindow::DuplicatesWindow(ShowEntry showEntry, QWidget* parent)
    : QWidget(parent, Qt::Window),
      showEntry_(std::move(showEntry)) {
  setObjectName(QStringLiteral("duplicatesWindow"));
  setWindowTitle(tr("重复文件和备份覆盖"));
  resize(820, 540);
  chooseCatalog_ = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, tr("选择要检查的目录"), {}, tr("KT文件 (*.KT *.kt)"));
  };
  chooseSaveFile_ = [](QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, tr("保存为文本"), {}, tr("文本文件 (*.txt)"));
  };
  // CreateWidgets has to come first, since it creates folders_, which is then given a chooser and
  // loaded.
  CreateWidgets();
  folders_->SetChooser([](QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, tr("选择目录所在的文件夹"));
  });
  folders_->Load();
  UpdateButtons();
}

// The job's thread is joined as workers_ goes.
DuplicatesWindow::~DuplicatesWindow() { Stop(); }

void DuplicatesWindow::CreateWidgets() {
  const QFont font = SongFont();
  setFont(font);

  auto* foldersLabel = new QLabel(tr("目录所在的文件夹:"));
  folders_ = new CollectionFolderList;

  auto* evidenceLabel = new QLabel(tr("至少要求:"));
  evidenceBox_ = new QComboBox;
  evidenceBox_->setObjectName(QStringLiteral("evidenceBox"));
  // Items are added weakest first, and each stores its evidence value as item data, which Options
  // reads back.
  for (const tallyscope::Evidence evidence : {tallyscope::Evidence::Weak, tallyscope::Evidence::Likely,
                                              tallyscope::Evidence::Exact, tallyscope::Evidence::Hash}) {
    evidenceBox_->addItem(CopyGroupModel::EvidenceIcon(evidence), CopyGroupModel::EvidenceWord(evidence),
                          int(evidence));
    evidenceBox_->setItemData(evidenceBox_->count() - 1, CopyGroupModel::EvidenceExplained(evidence),
                              Qt::ToolTipRole);
  }
  evidenceLabel->setBuddy(evidenceBox_);
  saveButton_ = new QPushButton(tr("保存为文本..."));
  saveButton_->setObjectName(QStringLiteral("saveButton"));

  // Copies.
  findButton_ = new QPushButton(tr("查找重复文件(&F)"));
  findButton_->setObjectName(QStringLiteral("findButton"));
  groupModel_ = new CopyGroupModel(this);
  groupView_ = new QTreeView;
  groupView_->setObjectName(QStringLiteral("groupView"));
  groupView_->setModel(groupModel_);
  groupView_->setUniformRowHeights(true);
  groupView_->setSortingEnabled(true);
  // Ascending on the wasted column shows the most wasted first, because the model's keys put
  // larger values first.
  groupView_->header()->setSortIndicator(CopyGroupModel::WastedColumn, Qt::AscendingOrder);
  groupView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  groupView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  groupView_->setAllColumnsShowFocus(true);
  groupView_->setColumnWidth(CopyGroupModel::NameColumn, 340);
  groupView_->setColumnWidth(CopyGroupModel::SizeColumn, 70);
  groupView_->setColumnWidth(CopyGroupModel::WastedColumn, 70);
  groupView_->setColumnWidth(CopyGroupModel::EvidenceColumn, 150);
  auto* duplicatesPage = new QWidget;
  auto* duplicatesLayout = new QVBoxLayout(duplicatesPage);
  auto* findRow = new QHBoxLayout;
  findRow->addWidget(findButton_);
  findRow->addStretch(1);
  duplicatesLayout->addLayout(findRow);
  duplicatesLayout->addWidget(groupView_, 1);

  // Coverage.
  auto* catalogLabel = new QLabel(tr("要检查的目录:"));
  catalogEdit_ = new QLineEdit;
  catalogEdit_->setObjectName(QStringLiteral("catalogEdit"));
  catalogEdit_->setPlaceholderText(tr("哪些文件在其他目录中没有副本"));
  catalogLabel->setBuddy(catalogEdit_);
  chooseCatalogButton_ = new QPushButton(tr("浏览..."));
  chooseCatalogButton_->setObjectName(QStringLiteral("chooseCatalogButton"));
  coverageButton_ = new QPushButton(tr("检查(&C)"));
  coverageButton_->setObjectName(QStringLiteral("coverageButton"));
  coverageModel_ = new QStandardItemModel(this);
  coverageModel_->setHorizontalHeaderLabels({tr("没有副本的文件和文件夹"), tr("大小")});
  coverageView_ = new QTreeView;
  coverageView_->setObjectName(QStringLiteral("coverageView"));
  coverageView_->setModel(coverageModel_);
  coverageView_->setUniformRowHeights(true);
  coverageView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  coverageView_->setColumnWidth(0, 520);
  auto* coveragePage = new QWidget;
  auto* coverageLayout = new QVBoxLayout(coveragePage);
  auto* catalogRow = new QHBoxLayout;
  catalogRow->addWidget(catalogLabel);
  catalogRow->addWidget(catalogEdit_, 1);
  catalogRow->addWidget(chooseCatalogButton_);
  catalogRow->addWidget(coverageButton_);
  coverageLayout->addLayout(catalogRow);
  coverageLayout->addWidget(coverageView_, 1);

  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("tabs"));
  tabs_->addTab(duplicatesPage, tr("重复文件"));
  tabs_->addTab(coveragePage, tr("备份覆盖"));

  statusBar_ = new QStatusBar;
  statusBar_->setSizeGripEnabled(true);
  summaryLabel_ = new QLabel;
  summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
  skippedLabel_ = new QLabel;
  skippedLabel_->setObjectName(QStringLiteral("skippedLabel"));
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setMaximumWidth(160);
  progressBar_->hide();
  stopButton_ = new QPushButton(tr("停止"));
  stopButton_->setObjectName(QStringLiteral("stopButton"));
  statusBar_->addWidget(summaryLabel_, 1);
  statusBar_->addPermanentWidget(skippedLabel_);
  statusBar_->addPermanentWidget(progressBar_);
  statusBar_->addPermanentWidget(stopButton_);

  auto* optionsRow = new QHBoxLayout;
  optionsRow->addWidget(evidenceLabel);
  optionsRow->addWidget(evidenceBox_);
  optionsRow->addStretch(1);
  optionsRow->addWidget(saveButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->setSpacing(4);
  layout->addWidget(foldersLabel);
  layout->addWidget(folders_);
  layout->addLayout(optionsRow);
  layout->addWidget(tabs_, 1);
  layout->addWidget(statusBar_);

  CloseOnEscape(*this);
  // Problems with the folder list appear as transient status-bar messages.
  connect(folders_, &CollectionFolderList::problem, statusBar_, &QStatusBar::showMessage);
  connect(findButton_, &QPushButton::clicked, this, &DuplicatesWindow::StartDuplicates);
  connect(chooseCatalogButton_, &QPushButton::clicked, this, &DuplicatesWindow::ChooseCatalog);
  connect(coverageButton_, &QPushButton::clicked, this, &DuplicatesWindow::StartCoverage);
  // Pressing Enter in the path field starts the check, just like the button.
  connect(catalogEdit_, &QLineEdit::returnPressed, this, &DuplicatesWindow::StartCoverage);
  connect(saveButton_, &QPushButton::clicked, this, &DuplicatesWindow::SaveFromDialog);
  connect(stopButton_, &QPushButton::clicked, this, &DuplicatesWindow::Stop);
  // Switching tabs changes which report the save button refers to.
  connect(tabs_, &QTabWidget::currentChanged, this, &DuplicatesWindow::UpdateButtons);
  connect(groupView_, &QTreeView::doubleClicked, this, &DuplicatesWindow::ShowCopy);
  connect(coverageView_, &QTreeView::doubleClicked, this, &DuplicatesWindow::ShowUncovered);
}

void DuplicatesWindow::showEvent(QShowEvent* event) {
  // The folders are the collection search's too: it may have changed them.
  if (!job_) folders_->Load();
  // The reload is skipped while a job runs, so the list stays as the running job read it.
  QWidget::showEvent(event);
}

void DuplicatesWindow::SetFolderChooser(Chooser chooser) { folders_->SetChooser(std::move(chooser)); }

QStringList DuplicatesWindow::Folders() const { return folders_->Names(); }

void DuplicatesWindow::SetCatalog(const QString& treeFile) { catalogEdit_->setText(treeFile); }

QString DuplicatesWindow::Catalog() const { return catalogEdit_->text(); }

void DuplicatesWindow::ChooseCatalog() {
  // With no chooser, or a cancelled dialog, the name is empty and nothing happens; a chosen
  // catalog starts the check at once.
  const QString treeFile = chooseCatalog_ ? chooseCatalog_(this) : QString();
  if (treeFile.isEmpty()) return;
  SetCatalog(treeFile);
  StartCoverage();
}

tallyscope::CopyOptions DuplicatesWindow::Options() const {
  tallyscope::CopyOptions options;
  // Only the evidence is set here. minSize keeps its default of one byte, and BeginJob fills in
  // progress and facts.
  options.evidence = tallyscope::Evidence(evidenceBox_->currentData().toInt());
  return options;
}

void DuplicatesWindow::Stop() {
  if (!job_) return;
  // This only raises the flag. The worker sees it at its next progress call, and the job stays
  // current until its ending, so EndJob still reports it as stopped.
  job_->stop = true;
}

std::shared_ptr<DuplicatesWindow::Job> DuplicatesWindow::BeginJob(const QString& busyText) {
  // The earlier job is asked to stop but not waited for; replacing job_ turns its ending into a
  // no-op.
  Stop();
  auto job = std::make_shared<Job>();
  job->generation = ++generation_;
  job->paths = folders_->Paths();
  job->options = Options();
  const quint64 generation = job->generation;
  // Captures the flag's address instead of the job, which would otherwise own itself through its
  // own options. The job outlives the callback because the worker's lambdas hold it.
  job->options.progress = [this, stop = &job->stop, generation](size_t done, size_t total) {
    // Each tick is posted together with its generation. Returning false makes FindDuplicates or
    // CheckCoverage stop.
    workers_.Post([this, generation, done, total] { OnProgress(generation, qint64(done), qint64(total)); });
    return !stop->load();
  };
  // A catalog whose record is ignored adds its message to the job, and those messages are listed
  // when the job ends.
  job->options.facts = tallyscope::RecordFactsOpener(
      [messages = &job->messages](const std::string& message) { messages->push_back(message); });
  job_ = job;
  statusBar_->clearMessage();
  summaryLabel_->setText(busyText);
  skippedLabel_->clear();
  skippedLabel_->setToolTip({});
  // A range of 0 to 0 shows a busy bar until the first tick brings a total.
  progressBar_->setRange(0, 0);
  progressBar_->show();
  UpdateButtons();
  return job;
}

void DuplicatesWindow::StartDuplicates() {
  tabs_->setCurrentIndex(DuplicatesTab);
  // With no folders there is nothing to search, but workFinished is still emitted so that anyone
  // waiting on it gets a signal.
  if (folders_->Count() == 0) {
    summaryLabel_->setText(tr("请先添加目录所在的文件夹"));
    emit workFinished();
    return;
  }
  const std::shared_ptr<Job> job = BeginJob(tr("正在查找重复文件..."));
  job->tab = DuplicatesTab;
  workers_.Start(
      [job] {
        // Runs on the worker. Discovery messages come first, then the report, and the catalogs
        // move into the job only after FindDuplicates has used them.
        tallyscope::DiscoveredCatalogs found = tallyscope::DiscoverCatalogs(job->paths);
        job->messages.insert(job->messages.end(), found.messages.begin(), found.messages.end());
        job->duplicates = std::make_shared<tallyscope::DuplicateReport>(
            tallyscope::FindDuplicates(found.catalogs, job->options));
        job->catalogs = std::move(found.catalogs);
      },
      [this, job] { EndJob(job); });
}

void DuplicatesWindow::StartCoverage() {
  tabs_->setCurrentIndex(CoverageTab);
  const QString treeFile = catalogEdit_->text().trimmed();
  if (treeFile.isEmpty()) {
    summaryLabel_->setText(tr("请先选择要检查的目录"));
    emit workFinished();
    return;
  }
  if (folders_->Count() == 0) {
    summaryLabel_->setText(tr("请先添加目录所在的文件夹"));
    emit workFinished();
    return;
  }
  const std::shared_ptr<Job> job = BeginJob(tr("正在检查备份覆盖..."));
  job->tab = CoverageTab;
  // The path is encoded to file-system bytes, the same form DiscoverCatalogs gets for the folders.
  job->treeFile = QFile::encodeName(treeFile).toStdString();
  workers_.Start(
      [job] {
        const tallyscope::DiscoveredCatalogs self = tallyscope::DiscoverCatalogs({job->treeFile});
        // The single path must yield exactly one catalog. Otherwise the first discovery message,
        // or a plain one, becomes the failure and no report is made.
        if (self.catalogs.size() != 1) {
          job->failure = self.messages.empty() ? "\"" + job->treeFile + "\": " + "no catalog"
                                               : self.messages.front();
          return;
        }
        tallyscope::DiscoveredCatalogs found = tallyscope::DiscoverCatalogs(job->paths);
        job->messages.insert(job->messages.end(), found.messages.begin(), found.messages.end());
        // CheckCoverage itself leaves the checked catalog out of the others, so it may also appear
        // among the discovered catalogs.
        job->coverage = std::make_shared<tallyscope::CoverageReport>(
            tallyscope::CheckCoverage(self.catalogs.front(), found.catalogs, job->options));
        // A checked catalog that cannot be read leaves its reason in failure, and the catalogs it
        // skipped join the job's messages on the worker.
        job->failure = job->coverage->failure;
        for (const tallyscope::CatalogProblem& problem : job->coverage->skipped) {
          job->messages.push_back(problem.message);
        }
        job->catalogs = std::move(found.catalogs);
      },
      [this, job] { EndJob(job); });
}

void DuplicatesWindow::OnProgress(quint64 generation, qint64 done, qint64 total) {
  // Ignores ticks from replaced jobs and ticks that carry no total.
  if (!job_ || job_->generation != generation || total <= 0) return;
  // The maximum is capped to fit an int, and done is never shown past total.
  progressBar_->setRange(0, int(std::min<qint64>(total, 1 << 30)));
  progressBar_->setValue(int(std::min(done, total)));
}

void DuplicatesWindow::EndJob(const std::shared_ptr<Job>& job) {
  if (job_ != job) return;  // a later job has taken its place
  // Cleared first, so that UpdateButtons and showEvent see no job running.
  job_.reset();
  progressBar_->hide();
  // A stop counts whether it came from the window's flag or from either report. A stopped job
  // shows neither results nor messages, since its report holds nothing else.
  const bool stopped = job->stop || (job->duplicates && job->duplicates->stopped) ||
                       (job->coverage && job->coverage->stopped);
  if (stopped) {
    summaryLabel_->setText(tr("已停止"));
  } else if (!job->failure.empty()) {
    summaryLabel_->setText(QString::fromStdString(job->failure));
  } else if (job->tab == DuplicatesTab) {
    ShowDuplicates(job);
  } else {
    ShowCoverage(job);
  }
  if (!stopped) {
    QStringList messages;
    for (const std::string& message : job->messages) messages.push_back(QString::fromStdString(message));
    // Catalogs skipped by a duplicates run are added here; a coverage run added its own on the
    // worker.
    if (job->duplicates) {
      for (const tallyscope::CatalogProblem& problem : job->duplicates->skipped) {
        messages.push_back(QString::fromStdString(problem.message));
      }
    }
    ShowMessages(messages);
  }
  UpdateButtons();
  emit workFinished();
}

void DuplicatesWindow::ShowMessages(const QStringList& messages) {
  // An empty list leaves the label as BeginJob cleared it.
  if (messages.isEmpty()) return;
  skippedLabel_->setText(tr("%n 条消息", nullptr, int(messages.size())));
  skippedLabel_->setToolTip(messages.join(QLatin1Char('\n')));
}

void DuplicatesWindow::ShowDuplicates(const std::shared_ptr<Job>& job) {
  duplicates_ = job->duplicates;
  // The catalogs are kept beside the report for SaveText's WriteDuplicatesText.
  duplicateCatalogs_ = job->catalogs;
  QStringList treeFiles;
  for (const tallyscope::CatalogFiles& catalog : duplicateCatalogs_) {
    treeFiles.push_back(QFile::decodeName(Bytes(catalog.treeFile)));
  }
  groupModel_->SetReport(duplicates_, treeFiles);
  const QHeaderView* header = groupView_->header();
  // SetReport resets the model to report order, so the header's current sort is applied again.
  groupModel_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
  // The largest group open: what a copy looks like is seen at once.
  if (groupModel_->rowCount() > 0) groupView_->expand(groupModel_->index(0, 0));
  // When totals.atLeast is set, the wasted amount is shown as a minimum.
  const tallyscope::DuplicateTotals totals = tallyscope::TotalsOf(*duplicates_);
  QString text = tr("%1 组, %2 个文件, 第一份以外的副本占用 %3")
                     .arg(duplicates_->groups.size())
                     .arg(totals.files)
                     .arg((totals.atLeast ? tr("至少 ") : QString()) + SizeText(totals.wasted));
  // This is said only when catalogs were found; an empty result with none needs no reason.
  if (!duplicates_->evidenceAvailable && !duplicateCatalogs_.empty()) {
    text += tr(" (没有目录具备所要求的依据)");
  }
  summaryLabel_->setText(text);
}

// A tree by the uncovered entries' paths: folders on the way are made as
// they are first met, and count the bytes below them.
void DuplicatesWindow::ShowCoverage(const std::shared_ptr<Job>& job) {
  coverage_ = job->coverage;
  coverageTreeFile_ = QFile::decodeName(Bytes(job->treeFile));
  const tallyscope::CoverageReport& report = *coverage_;
  // Removing all rows also discards the folder items built by the previous check.
  coverageModel_->removeRows(0, coverageModel_->rowCount());
  const QChar separator = QLatin1Char(report.flavour.Separator());
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  QHash<QString, QStandardItem*> folders;
  int rows = 0;
  for (const tallyscope::UncoveredEntry& entry : report.uncovered) {
    const QString path = QString::fromStdString(tallyscope::PathText(entry.fullPath, report.flavour));
    // Splitting an absolute path gives an empty first part, which is replaced by the separator so
    // that the root gets a row. A folder's trailing separator gives an empty last part, which is
    // dropped. For example, the folder "/a/b/" splits to "", "a", "b", "" and ends as "/", "a",
    // "b".
    QStringList parts = path.split(separator);
    if (entry.folder && parts.size() > 1 && parts.back().isEmpty()) parts.removeLast();
    if (!parts.isEmpty() && parts.front().isEmpty()) parts.front() = separator;
    const int64_t bytes = [&] {
      // Each entry adds the lowest count its size text allows, and an unreadable text adds
      // nothing, so folder totals are lower bounds.
      const std::optional<tallyscope::SizeBounds> bounds = tallyscope::SizeTextBounds(entry.sizeText);
      return bounds ? bounds->lowest : int64_t(0);
    }();
    QStandardItem* parent = coverageModel_->invisibleRootItem();
    QString prefix;
    // Every part but the last is a folder on the way. folders is keyed by the joined prefix, so a
    // later entry under the same folder reuses its row and adds to its total.
    for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
      prefix += parts[k];
      prefix += separator;
      // A reference into the hash: a new key starts as null and is filled right below.
      QStandardItem*& folder = folders[prefix];
      if (folder == nullptr) {
        folder = new QStandardItem(folderIcon, parts[k]);
        folder->setData(qlonglong(0), kBytesRole);
        // A folder row gets an empty size cell, which is filled once all the entries are in.
        parent->appendRow({folder, new QStandardItem});
        ++rows;
      }
      folder->setData(folder->data(kBytesRole).toLongLong() + bytes, kBytesRole);
      parent = folder;
    }
    auto* item = new QStandardItem(entry.folder ? folderIcon : fileIcon, parts.value(parts.size() - 1));
    // The header path and the name are stored as raw bytes for ShowUncovered, with nameAt clamped
    // to the path's length.
    item->setData(Bytes(entry.fullPath.substr(0, entry.headerSize)), kFolderPathRole);
    item->setData(Bytes(entry.fullPath.substr(std::min(entry.nameAt, entry.fullPath.size()))), kEntryNameRole);
    item->setToolTip(entry.folder ? tr("整个文件夹都没有副本") : path);
    auto* size = new QStandardItem(QString::fromStdString(entry.sizeText).trimmed());
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    parent->appendRow({item, size});
    ++rows;
  }
  // The folders on the way show what lies below them, at least.
  for (QStandardItem* folder : std::as_const(folders)) {
    // A top-level folder has no parent item, so its size cell is a child of the invisible root.
    QStandardItem* parent = folder->parent() ? folder->parent() : coverageModel_->invisibleRootItem();
    QStandardItem* size = parent->child(folder->row(), 1);
    size->setText(SizeText(folder->data(kBytesRole).toLongLong()));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // rows counts folder rows and entry rows alike.
  if (rows <= kExpandAllRows) {
    coverageView_->expandAll();
  } else {
    coverageView_->expandToDepth(2);
  }
  // One flag covers both amounts: if any count was a lower bound, both are shown as minimums.
  const QString atLeast = report.exactBytes ? QString() : tr("至少 ");
  summaryLabel_->setText(tr("有副本: %1 个文件, %2; 没有副本: %3 个文件, %4")
                             .arg(report.coveredFiles)
                             .arg(atLeast + SizeText(report.coveredBytes))
                             .arg(report.uncoveredFiles)
                             .arg(atLeast + SizeText(report.uncoveredBytes)));
}

void DuplicatesWindow::ShowCopy(const QModelIndex& index) {
  const CopyMember* member = groupModel_->Member(index);
  // Only copy rows navigate; a group row, or a missing showEntry_, does nothing.
  if (member == nullptr || !showEntry_) return;
  // The path is cut at headerSize for the listing folder and at nameAt for the name, with nameAt
  // clamped to the path's length.
  showEntry_(groupModel_->TreeFile(member->catalog), Bytes(member->fullPath.substr(0, member->headerSize)),
             Bytes(member->fullPath.substr(std::min(member->nameAt, member->fullPath.size()))));
}

void DuplicatesWindow::ShowUncovered(const QModelIndex& index) {
  // A double click on the size cell acts like one on the name. Folder rows on the way carry no
  // path role and are ignored.
  const QModelIndex first = index.siblingAtColumn(0);
  const QVariant folderPath = coverageModel_->data(first, kFolderPathRole);
  if (!folderPath.isValid() || !showEntry_) return;
  showEntry_(coverageTreeFile_, folderPath.toByteArray(), coverageModel_->data(first, kEntryNameRole).toByteArray());
}

void DuplicatesWindow::UpdateButtons() {
  const bool busy = static_cast<bool>(job_);
  stopButton_->setEnabled(busy);
  stopButton_->setVisible(busy);
  // Save is offered only when the current tab has a finished report.
  const bool shown = tabs_->currentIndex() == DuplicatesTab ? duplicates_ != nullptr : coverage_ != nullptr;
  saveButton_->setEnabled(shown);
}

void DuplicatesWindow::SaveFromDialog() {
  const QString fileName = chooseSaveFile_ ? chooseSaveFile_(this) : QString();
  if (!fileName.isEmpty()) SaveText(fileName);
}

bool DuplicatesWindow::SaveText(const QString& fileName) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves any earlier file as it was.
  QSaveFile file(fileName);
  bool written = file.open(QIODevice::WriteOnly);
  const tallyscope::TextSink write = [&file](std::string_view piece) {
    // A short write counts as a failure, and the writers report it back.
    return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
  };
  if (written) {
    if (tabs_->currentIndex() == DuplicatesTab && duplicates_) {
      written = tallyscope::WriteDuplicatesText(*duplicates_, duplicateCatalogs_, write);
    } else if (tabs_->currentIndex() == CoverageTab && coverage_) {
      written = tallyscope::WriteCoverageText(*coverage_, write);
    } else {
      // A tab with no report writes nothing and counts as a failure.
      written = false;
    }
  }
  // Commit is attempted only when every piece was written.
  written = written && file.commit();
  if (!written) {
    statusBar_->showMessage(tr("不能保存 \"%1\": %2").arg(fileName, file.errorString()), 8000);
    // Discards the temporary file so that no partial text remains.
    file.cancelWriting();
  } else {
    statusBar_->showMessage(tr("已保存到 \"%1\"").arg(fileName), 5000);
  }
  return written;
}

}  // namespace tallyscope::ui
