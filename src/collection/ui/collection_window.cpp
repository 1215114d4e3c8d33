/*
 * A top-level window that searches every catalog found in a list of folders for a name pattern,
 * with optional size and date filters, and shows the hits in a CollectionResultModel table. Each
 * search raises generation_. The job's callbacks run on a worker thread, turn hits into rows
 * there, and post them through workers_ to the UI thread, where handlers drop anything from an
 * earlier generation. When the folder job ends, an optional extra source may search next and
 * append its rows under catalogs of its own. The last step to finish resorts the table, updates
 * the count and emits searchFinished.
 */
#include "collection/ui/collection_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "catalog/folder_paths.h"
#include "collection/catalog_discovery.h"
#include "collection/collection_search.h"
#include "collection/collection_search_job.h"
#include "collection/name_index.h"
#include "collection/ui/collection_result_model.h"
#include "find/catalog_search.h"
#include "find/entry_filter.h"
#include "widgets/collection_folder_list.h"
#include "widgets/modal_dialog.h"
#include "widgets/remembered_state.h"
#include "widgets/found_count_text.h"
#include "widgets/show_window.h"
#include "widgets/standard_error_box.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

namespace {

// The typing timer is restarted by every edit, so a search starts this long after the last
// keystroke.
constexpr int kTypingPauseMs = 250;

// Copies exactly size() bytes, embedded zero bytes included.
QByteArray Bytes(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

}  // namespace

// One search: the job on the worker and the batch it is making there. Posts
// of a job that is no longer the current one are dropped.
struct CollectionWindow::Job {
  // The job's row limit is the window's kMaxRows, the same limit the extra source uses to decide
  // how many of its rows to keep.
  Job(quint64 generation, std::vector<std::string> paths, std::string pattern,
      tallyscope::CollectionSearchOptions options)
      : generation(generation), search(std::move(paths), std::move(pattern), std::move(options),
                                       tallyscope::CollectionJobLimits{.maxRows = kMaxRows}) {}
  const quint64 generation;
  tallyscope::CollectionSearchJob search;
  // Held by shared pointer so that send can swap in an empty vector and post the filled one to the
  // UI thread without copying its rows.
  std::shared_ptr<std::vector<CollectionRow>> pending = std::make_shared<std::vector<CollectionRow>>();
  // Comparing each hit's folder with the previous one lets consecutive hits of a folder share one
  // QByteArray: 1000 hits in one folder cost one copy of its path.
  QByteArray lastFolder;  // worker only: rows of one folder share its bytes
};

CollectionWindow::CollectionWindow(ShowEntry showEntry, QWidget* parent)
    : QWidget(parent, Qt::Window),
      showEntry_(std::move(showEntry)),
      cacheDir_(tallyscope::DefaultCacheDir()) {
  setObjectName(QStringLiteral("collectionWindow"));
  setWindowTitle(tr("在所有目录中查找"));
  resize(760, 480);
  CreateWidgets();
  // A non-native dialog that lists folders only and opens in the last folder chosen. Cancelling
  // returns an empty string, and a choice is stored for next time.
  folders_->SetChooser([](QWidget* parent) {
    QFileDialog dialog(parent, QCoreApplication::translate("tallyscope::ui::CollectionWindow", "选择目录所在的文件夹"));
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    RememberedState::StartInRememberedFolder(dialog, QStringLiteral("collectionFolder"));
    if (!ExecDialog(dialog)) return QString();
    const QString folder = dialog.selectedFiles().value(0);
    RememberedState::RememberChoice(QStringLiteral("collectionFolder"), folder);
    return folder;
  });
  // Loads the saved folder list after the chooser is set.
  folders_->Load();
}

// The jobs' threads are joined as workers_ goes.
CollectionWindow::~CollectionWindow() { StopJob(); }

void CollectionWindow::CreateWidgets() {
  const QFont font = SongFont();
  auto* prompt = new QLabel(tr("请输入要查找的内容:"));
  prompt->setFont(font);
  patternEdit_ = new QLineEdit;
  patternEdit_->setObjectName(QStringLiteral("patternEdit"));
  patternEdit_->setFont(font);
  searchButton_ = new QToolButton;
  searchButton_->setObjectName(QStringLiteral("searchButton"));
  searchButton_->setText(tr("开始查找"));
  searchButton_->setFont(font);
  searchButton_->setAutoRaise(true);

  folderNamesBox_ = new QCheckBox(tr("搜索文件夹名"));
  folderNamesBox_->setObjectName(QStringLiteral("folderNamesBox"));
  folderNamesBox_->setChecked(true);
  caseBox_ = new QCheckBox(tr("区分大小写"));
  wildcardBox_ = new QCheckBox(tr("使用通配符(*?)"));
  wildcardBox_->setToolTip(tr("如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*"));
  for (QCheckBox* box : {folderNamesBox_, caseBox_, wildcardBox_}) box->setFont(font);

  // All four filter boxes share one font, a clear button and a width cap; only the object name and
  // the example differ.
  const auto makeFilterEdit = [&](const char* name, const QString& example) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(example);
    edit->setFont(font);
    edit->setClearButtonEnabled(true);
    edit->setMaximumWidth(120);
    return edit;
  };
  largerEdit_ = makeFilterEdit("largerEdit", tr("如 10M"));
  smallerEdit_ = makeFilterEdit("smallerEdit", tr("如 1.5G"));
  newerEdit_ = makeFilterEdit("newerEdit", tr("如 2024-05-01"));
  olderEdit_ = makeFilterEdit("olderEdit", tr("如 2023-12-31"));
  const QString sizeHint = tr("字节数, 或带 k、M、G、T (1024 进制)");
  const QString dateHint = tr("YYYY-MM-DD[ HH:MM[:SS]] (本地时间), 或 @秒数");
  largerEdit_->setToolTip(sizeHint);
  smallerEdit_->setToolTip(sizeHint);
  newerEdit_->setToolTip(dateHint);
  olderEdit_->setToolTip(dateHint);

  auto* foldersLabel = new QLabel(tr("目录所在的文件夹:"));
  foldersLabel->setFont(font);
  folders_ = new CollectionFolderList;
  folders_->setFont(font);

  model_ = new CollectionResultModel(this);
  // A flat tree view: unlike a table, it keeps no header section per row,
  // so appending a batch of thousands of rows costs next to nothing.
  resultView_ = new QTreeView;
  resultView_->setObjectName(QStringLiteral("resultView"));
  resultView_->setModel(model_);
  resultView_->setRootIsDecorated(false);
  resultView_->setItemsExpandable(false);
  resultView_->setUniformRowHeights(true);
  resultView_->setSortingEnabled(true);
  // Starts with no column marked as sorted.
  resultView_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  resultView_->header()->setStretchLastSection(true);
  resultView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  resultView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultView_->setWordWrap(false);
  resultView_->setAllColumnsShowFocus(true);
  resultView_->setColumnWidth(CollectionResultModel::NameColumn, 230);
  resultView_->setColumnWidth(CollectionResultModel::SizeColumn, 80);
  resultView_->setColumnWidth(CollectionResultModel::FolderColumn, 300);
  resultView_->setFont(font);
  resultView_->setContextMenuPolicy(Qt::CustomContextMenu);
  resultMenu_ = new QMenu(this);
  resultMenu_->setObjectName(QStringLiteral("resultMenu"));
  resultMenu_->setFont(font);
  openAction_ = resultMenu_->addAction(tr("打开(&O)"));
  openAction_->setObjectName(QStringLiteral("openAction"));
  goToFolderAction_ = resultMenu_->addAction(tr("转到文件夹(&G)"));
  goToFolderAction_->setObjectName(QStringLiteral("goToFolderAction"));
  resultMenu_->addSeparator();
  copyPathAction_ = resultMenu_->addAction(tr("复制完整路径"));
  copyPathAction_->setObjectName(QStringLiteral("copyPathAction"));
  copyPathAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  // The shortcut works in the table without the menu.
  copyPathAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  resultView_->addAction(copyPathAction_);

  statusBar_ = new QStatusBar;
  statusBar_->setSizeGripEnabled(true);
  countLabel_ = new QLabel;
  countLabel_->setObjectName(QStringLiteral("countLabel"));
  skippedLabel_ = new QLabel;
  skippedLabel_->setObjectName(QStringLiteral("skippedLabel"));
  for (QLabel* label : {countLabel_, skippedLabel_}) label->setFont(font);
  unrecordedLabel_ = new QLabel;
  unrecordedLabel_->setObjectName(QStringLiteral("unrecordedLabel"));
  unrecordedLabel_->setFont(font);
  statusBar_->addWidget(countLabel_, 1);
  statusBar_->addPermanentWidget(unrecordedLabel_);
  statusBar_->addPermanentWidget(skippedLabel_);

  // Single-shot, so a burst of edits leads to one search.
  typingTimer_ = new QTimer(this);
  typingTimer_->setSingleShot(true);
  typingTimer_->setInterval(kTypingPauseMs);

  auto* patternRow = new QHBoxLayout;
  patternRow->addWidget(prompt);
  patternRow->addWidget(patternEdit_, 1);
  patternRow->addWidget(searchButton_);
  auto* optionsRow = new QHBoxLayout;
  optionsRow->addWidget(folderNamesBox_);
  optionsRow->addWidget(caseBox_);
  optionsRow->addWidget(wildcardBox_);
  optionsRow->addStretch(1);
  auto* filterRow = new QHBoxLayout;
  const std::pair<QString, QLineEdit*> filterBoxes[] = {
      {tr("大于:"), largerEdit_}, {tr("小于:"), smallerEdit_},
      {tr("晚于:"), newerEdit_}, {tr("早于:"), olderEdit_}};
  for (const auto& [caption, edit] : filterBoxes) {
    auto* label = new QLabel(caption);
    label->setFont(font);
    label->setBuddy(edit);
    filterRow->addWidget(label);
    filterRow->addWidget(edit);
  }
  filterRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->setSpacing(4);
  layout->addLayout(patternRow);
  layout->addLayout(optionsRow);
  layout->addLayout(filterRow);
  layout->addWidget(foldersLabel);
  layout->addWidget(folders_);
  sourcesLayout_ = new QVBoxLayout;
  sourcesLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(sourcesLayout_);
  layout->addWidget(resultView_, 1);
  layout->addWidget(statusBar_);

  // Each edit restarts the pause; Return and the button search at once, and StartSearch stops any
  // pending timer.
  connect(patternEdit_, &QLineEdit::textEdited, typingTimer_, qOverload<>(&QTimer::start));
  connect(typingTimer_, &QTimer::timeout, this, &CollectionWindow::StartSearch);
  connect(patternEdit_, &QLineEdit::returnPressed, this, &CollectionWindow::StartSearch);
  CloseOnEscape(*this);
  connect(searchButton_, &QToolButton::clicked, this, &CollectionWindow::StartSearch);
  // Changing an option reruns only a search that has a pattern.
  for (QCheckBox* box : {folderNamesBox_, caseBox_, wildcardBox_}) {
    connect(box, &QCheckBox::toggled, this, [this] {
      if (!patternEdit_->text().isEmpty()) StartSearch();
    });
  }
  // textChanged also fires when the text is set in code. A filter change searches again only when
  // StartSearch would search, that is with a pattern or with wildcards on.
  for (QLineEdit* edit : {largerEdit_, smallerEdit_, newerEdit_, olderEdit_}) {
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (!patternEdit_->text().isEmpty() || wildcardBox_->isChecked()) typingTimer_->start();
    });
    connect(edit, &QLineEdit::returnPressed, this, &CollectionWindow::StartSearch);
  }
  connect(folders_, &CollectionFolderList::changed, this, [this] {
    if (!patternEdit_->text().isEmpty()) StartSearch();
  });
  // Problems with the folder list appear as transient status bar messages.
  connect(folders_, &CollectionFolderList::problem, statusBar_, &QStatusBar::showMessage);
  connect(resultView_, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& index) { ShowHit(index.row()); });
  connect(resultView_, &QWidget::customContextMenuRequested, this, &CollectionWindow::ShowResultMenu);
  // The current row is the one ShowResultMenu made current, or the keyboard's current row.
  connect(openAction_, &QAction::triggered, this, [this] { OpenHit(CurrentRow()); });
  connect(goToFolderAction_, &QAction::triggered, this, [this] { ShowHit(CurrentRow()); });
  connect(copyPathAction_, &QAction::triggered, this, &CollectionWindow::CopySelectedPaths);
}

void CollectionWindow::SetIconRegistry(IconRegistry& registry) { model_->SetIconRegistry(&registry); }

// The copies window keeps its folders in the same file.
void CollectionWindow::showEvent(QShowEvent* event) {
  // Skipped while a search runs, so the list shown matches the folders being searched.
  if (!job_) folders_->Load();
  QWidget::showEvent(event);
}

void CollectionWindow::SetFolderChooser(FolderChooser chooser) { folders_->SetChooser(std::move(chooser)); }

void CollectionWindow::SetExtraSource(ExtraSource source) {
  extra_ = std::move(source);
  // The source's widget, if any, goes below the folder list and above the results.
  if (extra_.widget != nullptr) sourcesLayout_->addWidget(extra_.widget);
}

QStringList CollectionWindow::Folders() const { return folders_->Names(); }

std::vector<std::string> CollectionWindow::FolderPaths() const { return folders_->Paths(); }

// Sets the extra search's stop flag, which its worker reads before each batch, and drops the
// window's handle so that search's ending no longer matches. Releasing job_ makes the old job's
// OnFinished return early; the job object itself lives on in the worker's lambdas.
void CollectionWindow::StopJob() {
  if (extraStop_) {
    *extraStop_ = true;
    extraStop_.reset();
  }
  if (!job_) return;
  job_->search.Stop();
  job_.reset();
}

// The order matters: the old job is stopped and the generation raised before anything is cleared,
// so posts still queued from the old search are dropped and cannot refill the emptied table.
void CollectionWindow::StartSearch() {
  typingTimer_->stop();
  StopJob();
  ++generation_;
  model_->Clear();
  hitCount_ = 0;
  skipped_.clear();
  skippedLabel_->clear();
  skippedLabel_->setToolTip({});
  unrecorded_.clear();
  unrecordedLabel_->clear();
  unrecordedLabel_->setToolTip({});

  const QString pattern = patternEdit_->text();
  tallyscope::CollectionSearchOptions options;
  options.match.folderNames = folderNamesBox_->isChecked();
  options.match.caseSensitive = caseBox_->isChecked();
  options.match.wildcards = wildcardBox_->isChecked();
  options.cacheDir = cacheDir_;
  tallyscope::EntryFilter filter;
  // On a bad filter, ReadFilter has already put the mistake in the count label; the search ends
  // without running.
  if (!ReadFilter(filter)) {
    emit searchFinished();
    return;
  }
  filterTestsTime_ = filter.TestsTime();
  filterActive_ = filter.Active();
  std::vector<std::string> paths = FolderPaths();
  // The extra source joins only when no size or date filter is set.
  const bool extra = ExtraSourceTakesPart();
  // The library's rows carry no exact sizes or dates to test.
  if (filterActive_ && extra_.search && extra_.enabled && extra_.enabled()) {
    statusBar_->showMessage(tr("设了大小或日期条件时不查找目录库"));
  }
  // With no folders but an active extra source, the folder job is skipped. SetCatalogs({}) empties
  // the catalog list, so AddCatalog numbers the source's catalogs from 0.
  if (paths.empty() && extra && (!pattern.isEmpty() || options.match.wildcards)) {
    countLabel_->setText(tr("正在查找..."));
    model_->SetCatalogs({});
    StartExtraSearch();
    return;
  }
  if (paths.empty()) {
    countLabel_->setText(tr("请先添加目录所在的文件夹"));
    emit searchFinished();
    return;
  }
  // An empty pattern without wildcards matches nothing, so the count is shown at once, which at
  // this point is zero.
  if (pattern.isEmpty() && !options.match.wildcards) {  // finds nothing
    ShowCount();
    emit searchFinished();
    return;
  }
  countLabel_->setText(tr("正在查找..."));

  // Shared between job_ and the worker's lambdas, so it outlives StopJob until its ending has run.
  auto job = std::make_shared<Job>(generation_, std::move(paths), pattern.toStdString(), options);
  job->search.SetFilter(filter);
  job_ = job;
  // Captured by value in every callback, so each post carries the generation of the search that
  // made it.
  const quint64 generation = generation_;
  tallyscope::CollectionSearchJob::Receiver receiver;
  // Runs on the worker. Tree file names are decoded with the file-system encoding before they
  // reach the UI thread.
  receiver.catalogs = [this, generation](const tallyscope::DiscoveredCatalogs& found) {
    QStringList treeFiles;
    for (const tallyscope::CatalogFiles& catalog : found.catalogs) {
      treeFiles.push_back(QFile::decodeName(QByteArray::fromStdString(catalog.treeFile)));
    }
    QStringList messages;
    for (const std::string& message : found.messages) messages.push_back(QString::fromStdString(message));
    workers_.Post([this, generation, treeFiles, messages] { OnCatalogs(generation, treeFiles, messages); });
  };
  // Runs on the worker with the job's raw pointer. Only the first rows hits of the chunk are
  // converted, which may be fewer than the chunk holds.
  receiver.collect = [job = job.get()](const tallyscope::HitChunk& chunk, size_t rows) {
    const bool gb18030 = chunk.flavour.encoding == tallyscope::TextEncoding::Gb18030;
    for (size_t k = 0; k < rows; ++k) {
      const tallyscope::CollectionHit& hit = chunk.hits[k];
      CollectionRow row;
      row.name = Bytes(hit.name);
      row.sizeText = Bytes(hit.sizeText);
      if (job->lastFolder.size() != qsizetype(hit.folderPath.size()) ||
          std::memcmp(job->lastFolder.constData(), hit.folderPath.data(), hit.folderPath.size()) != 0) {
        job->lastFolder = Bytes(hit.folderPath);
      }
      row.folderPath = job->lastFolder;
      // A file's entry name equals its name, so the row shares the name's bytes instead of holding
      // a second copy.
      row.entryName = hit.entryName == hit.name ? row.name : Bytes(hit.entryName);
      // The key is read from the same Latin-1 text that the size column shows.
      row.sizeKey = CollectionResultModel::SizeKey(QString::fromLatin1(row.sizeText));
      row.catalog = int(chunk.catalog);
      row.isFolder = hit.isFolder;
      row.gb18030 = gb18030;
      row.posix = chunk.flavour.paths == tallyscope::PathFlavour::Posix;
      job->pending->push_back(std::move(row));
    }
  };
  // Swaps the filled batch out for a fresh one, so later collect calls fill a new vector while
  // this batch waits in the post.
  receiver.send = [this, job = job.get(), generation](int64_t hits) {
    auto rows = std::exchange(job->pending, std::make_shared<std::vector<CollectionRow>>());
    workers_.Post([this, job, generation, rows, hits] {
      // Called before OnRows checks the generation, so a batch from an earlier search is still
      // reported as taken.
      job->search.BatchTaken();
      OnRows(generation, rows, hits);
    });
  };
  receiver.skipped = [this, generation](const std::string& message) {
    const QString text = QString::fromStdString(message);
    workers_.Post([this, generation, text] { OnSkipped(generation, text); });
  };
  // A catalog whose record loaded is filtered normally and is not reported; the others are listed
  // as unrecorded.
  receiver.filtered = [this, generation](size_t catalog, const tallyscope::HitFilterOutcome& outcome) {
    if (outcome.record == tallyscope::RecordState::Loaded) return;
    const QString message = ErrorMessageText(outcome.message);
    workers_.Post([this, generation, catalog, message] { OnUnrecorded(generation, int(catalog), message); });
  };
  // The job lives until its ending has run, after its last post.
  workers_.Start([job, receiver] { job->search.Run(receiver); },
                 [this, job] { OnFinished(job->generation); });
}

// Discovery messages are listed with the skipped catalogs.
void CollectionWindow::OnCatalogs(quint64 generation, QStringList treeFiles, QStringList messages) {
  if (generation != generation_) return;
  model_->SetCatalogs(std::move(treeFiles));
  for (const QString& message : messages) OnSkipped(generation, message);
}

// hits can exceed the rows in the batch once the row limit is reached; the count keeps all of
// them, while the table gets only the rows.
void CollectionWindow::OnRows(quint64 generation, const std::shared_ptr<std::vector<CollectionRow>>& rows,
                              qint64 hits) {
  if (generation != generation_) return;
  hitCount_ += hits;
  model_->Append(std::move(*rows));
  ShowCount();
}

void CollectionWindow::OnSkipped(quint64 generation, QString message) {
  if (generation != generation_) return;
  skipped_.push_back(message);
  // %n picks the plural form from the number of skipped catalogs.
  skippedLabel_->setText(tr("跳过%n个目录", nullptr, int(skipped_.size())));
  skippedLabel_->setToolTip(skipped_.join(QLatin1Char('\n')));
}

void CollectionWindow::OnUnrecorded(quint64 generation, int catalog, QString message) {
  if (generation != generation_) return;
  // Each line is the catalog's tree file, followed by the reason when there is one.
  QString line = model_->TreeFile(catalog);
  if (!message.isEmpty()) line += QStringLiteral(": ") + message;
  unrecorded_.push_back(line);
  // The label's wording depends on whether a date filter is set.
  unrecordedLabel_->setText(filterTestsTime_
                                ? tr("%1个目录没有记录: 大小按大小文字比较, 没有日期").arg(unrecorded_.size())
                                : tr("%1个目录没有记录: 大小按大小文字比较").arg(unrecorded_.size()));
  unrecordedLabel_->setToolTip(unrecorded_.join(QLatin1Char('\n')));
}

bool CollectionWindow::ExtraSourceTakesPart() const {
  return extra_.search && extra_.enabled && extra_.enabled() && !filterActive_;
}

// Reads the four boxes into filter. An empty box leaves its field as it is. The first box that
// fails to parse stops the reading: "10x" in the larger-than box puts the size mistake with "10x"
// in the count label and returns false.
bool CollectionWindow::ReadFilter(tallyscope::EntryFilter& filter) {
  const QString sizeMistake = tr("\"%1\" 不是大小 (如 1500、10k、2M、1.5G)");
  const QString dateMistake = tr("\"%1\" 不是日期 (如 2024-05-01 或 2024-05-01 13:45)");
  struct Box {
    QLineEdit* edit;
    int64_t* value;
    bool (*parse)(std::string_view, int64_t&);
    // A reference to one of the two strings above, which outlive the loop.
    const QString& mistake;
  };
  const Box boxes[] = {{largerEdit_, &filter.largerThan, tallyscope::ParseSizeArgument, sizeMistake},
                       {smallerEdit_, &filter.smallerThan, tallyscope::ParseSizeArgument, sizeMistake},
                       {newerEdit_, &filter.newerThan, tallyscope::ParseDateArgument, dateMistake},
                       {olderEdit_, &filter.olderThan, tallyscope::ParseDateArgument, dateMistake}};
  for (const Box& box : boxes) {
    const QString text = box.edit->text().trimmed();
    if (text.isEmpty()) continue;
    if (!box.parse(text.toStdString(), *box.value)) {
      countLabel_->setText(box.mistake.arg(text));
      return false;
    }
  }
  return true;
}

// A stale ending is ignored. When the extra source takes part it runs next, and the resort and
// searchFinished wait for its ending instead.
void CollectionWindow::OnFinished(quint64 generation) {
  if (!job_ || job_->generation != generation) return;
  job_.reset();
  if (ExtraSourceTakesPart()) {
    StartExtraSearch();
    return;
  }
  model_->Resort();
  ShowCount();
  emit searchFinished();
}

// The extra source, after the folders: its rows go after theirs, under
// catalogs of its own.
void CollectionWindow::StartExtraSearch() {
  // Shared with the worker lambda; StopJob sets it and drops the window's copy.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  extraStop_ = stop;
  const quint64 generation = generation_;
  const std::string pattern = patternEdit_->text().toStdString();
  tallyscope::SearchOptions options;
  options.folderNames = folderNamesBox_->isChecked();
  options.caseSensitive = caseBox_->isChecked();
  options.wildcards = wildcardBox_->isChecked();
  auto message = std::make_shared<QString>();
  // Rows beyond the table's limit are counted, not kept.
  const qint64 room = std::max<qint64>(0, kMaxRows - model_->rowCount());
  workers_.Start(
      [this, stop, generation, pattern, options, message, room, search = extra_.search] {
        qint64 left = room;
        *message = search(pattern, options, [this, stop, generation, &left](const QString& treeFile,
                                                                             std::vector<CollectionRow>&& rows) {
          // Returning false asks the search to end early.
          if (*stop) return false;
          const auto hits = qint64(rows.size());
          if (hits > left) rows.resize(size_t(left));
          left -= qint64(rows.size());
          auto batch = std::make_shared<std::vector<CollectionRow>>(std::move(rows));
          workers_.Post([this, generation, treeFile, batch, hits] {
            if (generation != generation_) return;
            // Catalogs are added on the UI thread as batches arrive, so each batch's rows get the
            // index of their own tree file.
            const int catalog = model_->AddCatalog(treeFile);
            for (CollectionRow& row : *batch) row.catalog = catalog;
            OnRows(generation, batch, hits);
          });
          return true;
        });
      },
      [this, stop, generation, message] {
        // Ignored when a newer search has started or this one was stopped.
        if (generation != generation_ || extraStop_ != stop) return;
        extraStop_.reset();
        model_->Resort();
        ShowCount();
        // A non-empty message from the source's search is passed to failed, if set, before
        // searchFinished.
        if (!message->isEmpty() && extra_.failed) extra_.failed(*message);
        emit searchFinished();
      });
}

void CollectionWindow::ShowCount() {
  QString text = FoundCountText(hitCount_);
  // When hits exceed rows, the label says how many rows are shown.
  if (hitCount_ > model_->rowCount()) text += tr(" (显示前%1个)").arg(model_->rowCount());
  // Running means either the folder job or the extra search is still going.
  if (job_ || extraStop_) text += tr(" 正在查找...");
  countLabel_->setText(text);
}

void CollectionWindow::ShowHit(int row) {
  if (row < 0 || row >= model_->rowCount() || !showEntry_) return;
  const CollectionRow& hit = model_->Row(row);
  // Shows the entry within its folder, in the row's catalog.
  showEntry_(model_->TreeFile(hit.catalog), hit.folderPath, hit.entryName);
}

int CollectionWindow::CurrentRow() const {
  const QModelIndex current = resultView_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void CollectionWindow::OpenHit(int row) {
  if (row < 0 || row >= model_->rowCount() || !showEntry_) return;
  const CollectionRow& hit = model_->Row(row);
  // A file, or a folder without an entry name, is shown where it is listed, as ShowHit does.
  if (!hit.isFolder || hit.entryName.isEmpty()) {
    ShowHit(row);
    return;
  }
  const auto view = [](const QByteArray& bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); };
  // An openable folder is shown as its own full path with no entry selected, which lists its
  // contents.
  const std::string folder = tallyscope::EntryFullPath(view(hit.folderPath), view(hit.entryName),
                                                       CollectionResultModel::FlavourOf(hit));
  showEntry_(model_->TreeFile(hit.catalog), Bytes(folder), {});
}

void CollectionWindow::CopySelectedPaths() {
  QModelIndexList rows = resultView_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  // Sorted by row, so the clipboard follows the table order rather than the order the rows were
  // selected in.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList paths;
  for (const QModelIndex& index : rows) paths.push_back(CollectionResultModel::FullPath(model_->Row(index.row())));
  QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

void CollectionWindow::ShowResultMenu(const QPoint& pos) {
  const QModelIndex index = resultView_->indexAt(pos);
  if (!index.isValid()) return;
  // A right-click outside the selection selects that row alone.
  if (!resultView_->selectionModel()->isRowSelected(index.row(), {})) {
    resultView_->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // NoUpdate makes the clicked row current without changing the selection, so Open and Go to
  // folder act on the clicked row.
  resultView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  // Open and Go to folder need showEntry_; copying the path works without it.
  const bool canShow = static_cast<bool>(showEntry_);
  openAction_->setEnabled(canShow);
  goToFolderAction_->setEnabled(canShow);
  resultMenu_->popup(resultView_->viewport()->mapToGlobal(pos));
}

}  // namespace tallyscope::ui
