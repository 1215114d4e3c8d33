#include "collection/ui/collection_window.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "collection/catalog_discovery.h"
#include "collection/collection_folders.h"
#include "collection/collection_search.h"
#include "collection/collection_search_job.h"
#include "collection/name_index.h"
#include "collection/ui/collection_result_model.h"
#include "find/catalog_search.h"
#include "widgets/show_window.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

namespace {

constexpr int kTypingPauseMs = 250;

QByteArray Bytes(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

}  // namespace

// One search: the job on the worker and the batch it is making there. Posts
// of a job that is no longer the current one are dropped.
struct CollectionWindow::Job {
  Job(quint64 generation, std::vector<std::string> paths, std::string pattern,
      tallyscope::CollectionSearchOptions options)
      : generation(generation), search(std::move(paths), std::move(pattern), std::move(options),
                                       tallyscope::CollectionJobLimits{.maxRows = kMaxRows}) {}
  const quint64 generation;
  tallyscope::CollectionSearchJob search;
  std::shared_ptr<std::vector<CollectionRow>> pending = std::make_shared<std::vector<CollectionRow>>();
  QByteArray lastFolder;  // worker only: rows of one folder share its bytes
};

CollectionWindow::CollectionWindow(ShowEntry showEntry, QWidget* parent)
    : QWidget(parent, Qt::Window),
      showEntry_(std::move(showEntry)),
      foldersFile_(tallyscope::DefaultCollectionFoldersFile()),
      cacheDir_(tallyscope::DefaultCacheDir()) {
  setObjectName(QStringLiteral("collectionWindow"));
  setWindowTitle(QStringLiteral("在所有目录中查找"));
  resize(760, 480);
  chooseFolder_ = [](QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择目录所在的文件夹"));
  };
  CreateWidgets();
  LoadFolders();
}

// The jobs' threads are joined as workers_ goes.
CollectionWindow::~CollectionWindow() { StopJob(); }

void CollectionWindow::CreateWidgets() {
  const QFont font = SongFont();
  auto* prompt = new QLabel(QStringLiteral("请输入要查找的内容:"));
  prompt->setFont(font);
  patternEdit_ = new QLineEdit;
  patternEdit_->setObjectName(QStringLiteral("patternEdit"));
  patternEdit_->setFont(font);
  searchButton_ = new QToolButton;
  searchButton_->setObjectName(QStringLiteral("searchButton"));
  searchButton_->setText(QStringLiteral("开始查找"));
  searchButton_->setFont(font);
  searchButton_->setAutoRaise(true);

  folderNamesBox_ = new QCheckBox(QStringLiteral("搜索文件夹名"));
  folderNamesBox_->setChecked(true);
  caseBox_ = new QCheckBox(QStringLiteral("区分大小写"));
  wildcardBox_ = new QCheckBox(QStringLiteral("使用通配符(*?)"));
  wildcardBox_->setToolTip(QStringLiteral("如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*"));
  for (QCheckBox* box : {folderNamesBox_, caseBox_, wildcardBox_}) box->setFont(font);

  auto* foldersLabel = new QLabel(QStringLiteral("目录所在的文件夹:"));
  foldersLabel->setFont(font);
  folderList_ = new QListWidget;
  folderList_->setObjectName(QStringLiteral("folderList"));
  folderList_->setMaximumHeight(72);
  folderList_->setFont(font);
  addFolderButton_ = new QPushButton(QStringLiteral("添加文件夹..."));
  removeFolderButton_ = new QPushButton(QStringLiteral("移除文件夹"));
  for (QPushButton* button : {addFolderButton_, removeFolderButton_}) button->setFont(font);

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

  statusBar_ = new QStatusBar;
  statusBar_->setSizeGripEnabled(true);
  countLabel_ = new QLabel;
  countLabel_->setObjectName(QStringLiteral("countLabel"));
  skippedLabel_ = new QLabel;
  skippedLabel_->setObjectName(QStringLiteral("skippedLabel"));
  for (QLabel* label : {countLabel_, skippedLabel_}) label->setFont(font);
  statusBar_->addWidget(countLabel_, 1);
  statusBar_->addPermanentWidget(skippedLabel_);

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
  auto* folderButtons = new QVBoxLayout;
  folderButtons->addWidget(addFolderButton_);
  folderButtons->addWidget(removeFolderButton_);
  folderButtons->addStretch(1);
  auto* foldersRow = new QHBoxLayout;
  foldersRow->addWidget(folderList_, 1);
  foldersRow->addLayout(folderButtons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->setSpacing(4);
  layout->addLayout(patternRow);
  layout->addLayout(optionsRow);
  layout->addWidget(foldersLabel);
  layout->addLayout(foldersRow);
  layout->addWidget(resultView_, 1);
  layout->addWidget(statusBar_);

  connect(patternEdit_, &QLineEdit::textEdited, typingTimer_, qOverload<>(&QTimer::start));
  connect(typingTimer_, &QTimer::timeout, this, &CollectionWindow::StartSearch);
  connect(patternEdit_, &QLineEdit::returnPressed, this, &CollectionWindow::StartSearch);
  CloseOnEscape(*this);
  connect(searchButton_, &QToolButton::clicked, this, &CollectionWindow::StartSearch);
  for (QCheckBox* box : {folderNamesBox_, caseBox_, wildcardBox_}) {
    connect(box, &QCheckBox::toggled, this, [this] {
      if (!patternEdit_->text().isEmpty()) StartSearch();
    });
  }
  connect(addFolderButton_, &QPushButton::clicked, this, &CollectionWindow::AddFolder);
  connect(removeFolderButton_, &QPushButton::clicked, this, &CollectionWindow::RemoveFolder);
  connect(resultView_, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& index) { ShowHit(index.row()); });
}

// The copies window keeps its folders in the same file.
void CollectionWindow::showEvent(QShowEvent* event) {
  if (!job_) LoadFolders();
  QWidget::showEvent(event);
}

void CollectionWindow::SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

QStringList CollectionWindow::Folders() const {
  QStringList list;
  for (int k = 0; k < folderList_->count(); ++k) list.push_back(folderList_->item(k)->text());
  return list;
}

void CollectionWindow::LoadFolders() {
  folderList_->clear();
  std::string message;
  for (const std::string& folder : tallyscope::LoadCollectionFolders(foldersFile_, &message)) {
    AddFolderItem(folder);
  }
  if (!message.empty()) statusBar_->showMessage(QString::fromStdString(message));
}

// The item shows the name as the file system's encoding reads it and keeps
// the bytes themselves, which are what is searched and saved: a name that is
// not valid in that encoding must not come back changed.
void CollectionWindow::AddFolderItem(const std::string& folder) {
  auto* item = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(folder)));
  item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
  folderList_->addItem(item);
}

std::vector<std::string> CollectionWindow::FolderPaths() const {
  std::vector<std::string> paths;
  for (int k = 0; k < folderList_->count(); ++k) {
    paths.push_back(folderList_->item(k)->data(Qt::UserRole).toByteArray().toStdString());
  }
  return paths;
}

void CollectionWindow::SaveFolders() {
  if (foldersFile_.empty()) return;
  try {
    tallyscope::SaveCollectionFolders(foldersFile_, FolderPaths());
  } catch (const tallyscope::CatalogError& error) {
    statusBar_->showMessage(QString::fromStdString(error.what()), 5000);
  }
}

void CollectionWindow::AddFolder() {
  const QString folder = chooseFolder_ ? chooseFolder_(this) : QString();
  if (folder.isEmpty()) return;
  const std::string clean = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
  const std::vector<std::string> known = FolderPaths();
  if (std::find(known.begin(), known.end(), clean) != known.end()) return;
  AddFolderItem(clean);
  SaveFolders();
  if (!patternEdit_->text().isEmpty()) StartSearch();
}

void CollectionWindow::RemoveFolder() {
  const QList<QListWidgetItem*> chosen = folderList_->selectedItems();
  if (chosen.isEmpty()) return;
  for (QListWidgetItem* item : chosen) delete item;
  SaveFolders();
  if (!patternEdit_->text().isEmpty()) StartSearch();
}

void CollectionWindow::StopJob() {
  if (!job_) return;
  job_->search.Stop();
  job_.reset();
}

void CollectionWindow::StartSearch() {
  typingTimer_->stop();
  StopJob();
  ++generation_;
  model_->Clear();
  hitCount_ = 0;
  skipped_.clear();
  skippedLabel_->clear();
  skippedLabel_->setToolTip({});

  const QString pattern = patternEdit_->text();
  tallyscope::CollectionSearchOptions options;
  options.match.folderNames = folderNamesBox_->isChecked();
  options.match.caseSensitive = caseBox_->isChecked();
  options.match.wildcards = wildcardBox_->isChecked();
  options.cacheDir = cacheDir_;
  std::vector<std::string> paths = FolderPaths();
  if (paths.empty()) {
    countLabel_->setText(QStringLiteral("请先添加目录所在的文件夹"));
    emit searchFinished();
    return;
  }
  if (pattern.isEmpty() && !options.match.wildcards) {  // finds nothing
    ShowCount();
    emit searchFinished();
    return;
  }
  countLabel_->setText(QStringLiteral("正在查找..."));

  auto job = std::make_shared<Job>(generation_, std::move(paths), pattern.toStdString(), options);
  job_ = job;
  const quint64 generation = generation_;
  tallyscope::CollectionSearchJob::Receiver receiver;
  receiver.catalogs = [this, generation](const tallyscope::DiscoveredCatalogs& found) {
    QStringList treeFiles;
    for (const tallyscope::CatalogFiles& catalog : found.catalogs) {
      treeFiles.push_back(QFile::decodeName(QByteArray::fromStdString(catalog.treeFile)));
    }
    QStringList messages;
    for (const std::string& message : found.messages) messages.push_back(QString::fromStdString(message));
    workers_.Post([this, generation, treeFiles, messages] { OnCatalogs(generation, treeFiles, messages); });
  };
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
      row.entryName = hit.entryName == hit.name ? row.name : Bytes(hit.entryName);
      row.sizeKey = CollectionResultModel::SizeKey(QString::fromLatin1(row.sizeText));
      row.catalog = int(chunk.catalog);
      row.isFolder = hit.isFolder;
      row.gb18030 = gb18030;
      job->pending->push_back(std::move(row));
    }
  };
  receiver.send = [this, job = job.get(), generation](int64_t hits) {
    auto rows = std::exchange(job->pending, std::make_shared<std::vector<CollectionRow>>());
    workers_.Post([this, job, generation, rows, hits] {
      job->search.BatchTaken();
      OnRows(generation, rows, hits);
    });
  };
  receiver.skipped = [this, generation](const std::string& message) {
    const QString text = QString::fromStdString(message);
    workers_.Post([this, generation, text] { OnSkipped(generation, text); });
  };
  // The job lives until its ending has run, after its last post.
  workers_.Start([job, receiver] { job->search.Run(receiver); },
                 [this, job] { OnFinished(job->generation); });
}

void CollectionWindow::OnCatalogs(quint64 generation, QStringList treeFiles, QStringList messages) {
  if (generation != generation_) return;
  model_->SetCatalogs(std::move(treeFiles));
  for (const QString& message : messages) OnSkipped(generation, message);
}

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
  skippedLabel_->setText(QStringLiteral("跳过%1个目录").arg(skipped_.size()));
  skippedLabel_->setToolTip(skipped_.join(QLatin1Char('\n')));
}

void CollectionWindow::OnFinished(quint64 generation) {
  if (!job_ || job_->generation != generation) return;
  job_.reset();
  model_->Resort();
  ShowCount();
  emit searchFinished();
}

void CollectionWindow::ShowCount() {
  QString text = QString::fromStdString(tallyscope::StatusText(hitCount_));
  if (hitCount_ > model_->rowCount()) text += QStringLiteral(" (显示前%1个)").arg(model_->rowCount());
  if (job_) text += QStringLiteral(" 正在查找...");
  countLabel_->setText(text);
}

void CollectionWindow::ShowHit(int row) {
  if (row < 0 || row >= model_->rowCount() || !showEntry_) return;
  const CollectionRow& hit = model_->Row(row);
  showEntry_(model_->TreeFile(hit.catalog), hit.folderPath, hit.entryName);
}

}  // namespace tallyscope::ui
