/*
 * Joins the catalog library to the main window and the collection window: it adds a publish
 * command to the file menu and registers the library as an extra search source. The connection
 * text is kept twice, as connection_ for the widgets and as connectionText_ under connectionMutex_
 * for the search callback; SetConnection and SetRememberedState update both. A publish runs
 * PublishCatalog through workers_ on its own Session and shares a stop flag and an Outcome with
 * its completion callable. publishStop_ names the current publish, and callbacks holding any other
 * flag do nothing.
 */
#include "library/ui/library_windows.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "browser/ui/main_window.h"
#include "catalog/text_rules.h"
#include "collection/ui/collection_result_model.h"
#include "collection/ui/collection_window.h"
#include "library/library.h"
#include "library/library_schema.h"
#include "library/pg_session.h"
#include "widgets/remembered_state.h"

namespace tallyscope::ui {
namespace {

const QString kConnectionKey = QStringLiteral("library/connection");
const QString kSearchKey = QStringLiteral("library/search");

QByteArray Bytes(std::string_view bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

// A library hit as a row of the collection window: a file is selected in
// its folder; a folder in the folder above it (its path up to the last
// separator, which a drive or the root keeps).
CollectionRow RowOf(const library::LibraryHit& hit, const CatalogFlavour& flavour) {
  // A folder hit at "/data/photos" is shown in "/data". For "/data" the parent is the root, so the
  // separator is kept and the hit is shown in "/". A path ending in its separator stays as it is,
  // and a hit with an empty name is named by its full path.
  CollectionRow row;
  row.name = Bytes(hit.name.empty() ? hit.fullPath : hit.name);
  row.entryName = row.name;
  std::string_view folder = hit.folderPath;
  if (hit.isFolder) {
    const size_t cut = LastSeparatorPos(folder, flavour);
    if (cut != std::string_view::npos && cut + 1 < folder.size()) {
      const bool root = LastSeparatorPos(folder.substr(0, cut), flavour) == std::string_view::npos;
      folder = folder.substr(0, root ? cut + 1 : cut);
    }
  }
  row.folderPath = Bytes(folder);
  row.sizeText = Bytes(hit.sizeText);
  // The sort key is derived from the size text itself, read as Latin-1.
  row.sizeKey = CollectionResultModel::SizeKey(QString::fromLatin1(row.sizeText));
  row.isFolder = hit.isFolder;
  row.gb18030 = flavour.encoding == TextEncoding::Gb18030;
  return row;
}

}  // namespace

LibraryWindows::LibraryWindows(MainWindow& mainWindow, CollectionWindow& collectionWindow)
    : mainWindow_(mainWindow), collectionWindow_(collectionWindow) {
  askConnection_ = [](QWidget* parent, const QString& current) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, tr("目录库"),
        tr("目录库的PostgreSQL连接串或服务名(例如 service=catalogs 或 host=db.example dbname=catalogs)。\n"
           "密码请写在 ~/.pgpass 或服务文件中, 不要写在这里:"),
        QLineEdit::Normal, current, &ok);
    // A cancelled dialog gives nothing; otherwise the trimmed text is returned, which may be
    // empty.
    if (!ok) return std::nullopt;
    return text.trimmed();
  };
  report_ = [](QWidget* parent, const QString& message, bool warning) {
    if (warning) {
      QMessageBox::warning(parent, tr("目录库"), message);
    } else {
      QMessageBox::information(parent, tr("目录库"), message);
    }
  };

  // 文件 → 发布到目录库, beside the other catalog commands.
  if (auto* fileMenu = mainWindow_.findChild<QMenu*>(QStringLiteral("fileMenu"))) {
    auto* action = new QAction(tr("发布到目录库 ......"), fileMenu);
    action->setObjectName(QStringLiteral("publishToLibraryAction"));
    QAction* before = nullptr;
    // The new action goes right after the last action named collectionAction, or at the end of the
    // menu when there is none; insertAction with nullptr appends.
    for (QAction* existing : fileMenu->actions()) {
      if (existing->objectName() == QStringLiteral("collectionAction")) before = existing;
    }
    const QList<QAction*> actions = fileMenu->actions();
    const qsizetype at = before != nullptr ? actions.indexOf(before) + 1 : actions.size();
    fileMenu->insertAction(at < actions.size() ? actions[at] : nullptr, action);
    connect(action, &QAction::triggered, this, &LibraryWindows::Publish);
  }

  CollectionWindow::ExtraSource source;
  source.widget = MakeSourceEntry();
  source.enabled = [this] { return searchBox_->isChecked() && !connection_.isEmpty(); };
  source.search = [this](const std::string& pattern, const SearchOptions& options,
                         const CollectionWindow::ExtraSink& sink) -> QString {
    std::string connection;
    {
      // The text is copied under the same lock that SetConnection and SetRememberedState write it
      // under; the search then uses its own copy and its own Session.
      const std::lock_guard lock(connectionMutex_);
      connection = connectionText_;
    }
    try {
      library::Session session(connection);
      library::RequireSchema(session);
      library::SearchLibrary(session, pattern, options,
                             [&](const library::CatalogInfo& catalog, const CatalogFlavour& flavour,
                                 std::vector<library::LibraryHit>&& hits) {
                               std::vector<CollectionRow> rows;
                               rows.reserve(hits.size());
                               for (const library::LibraryHit& hit : hits) rows.push_back(RowOf(hit, flavour));
                               // The sink's answer for each catalog's batch is handed back to
                               // SearchLibrary, and the tree file is decoded as a local file name.
                               return sink(QFile::decodeName(Bytes(catalog.treeFile)), std::move(rows));
                             });
    } catch (const library::LibraryError& error) {
      // A LibraryError ends the search with its message as the result; an empty string is returned
      // when the search completes.
      return QString::fromStdString(error.what());
    }
    return {};
  };
  source.failed = [this](const QString& message) {
    Report(&collectionWindow_,
           tr("无法查找目录库:\n%1\n\n请用“目录库...”按钮检查连接串或服务名; 密码请写在 ~/.pgpass 或服务文件中; "
              "查找目录库需要 tallyscope_reader 角色, 请向目录库的管理员申请。")
               .arg(message),
           true);
  };
  collectionWindow_.SetExtraSource(std::move(source));
  ShowConnection();
}

LibraryWindows::~LibraryWindows() {
  // A running publish shares this flag, so its progress callback reports that the work should
  // stop.
  if (publishStop_) *publishStop_ = true;
}

QWidget* LibraryWindows::MakeSourceEntry() {
  auto* entry = new QWidget;
  entry->setObjectName(QStringLiteral("librarySource"));
  searchBox_ = new QCheckBox(tr("同时查找目录库:"));
  searchBox_->setObjectName(QStringLiteral("librarySearchBox"));
  connectionLabel_ = new QLabel;
  connectionLabel_->setObjectName(QStringLiteral("libraryConnectionLabel"));
  connectionButton_ = new QPushButton(tr("目录库..."));
  connectionButton_->setObjectName(QStringLiteral("libraryConnectionButton"));
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(searchBox_);
  row->addWidget(connectionLabel_, 1);
  row->addWidget(connectionButton_);
  connect(connectionButton_, &QPushButton::clicked, this, &LibraryWindows::ChangeConnection);
  // Ticking the box with no connection set asks for one first; after that, the box's state is
  // remembered and the collection search restarts.
  connect(searchBox_, &QCheckBox::toggled, this, [this](bool on) {
    if (on && connection_.isEmpty()) ChangeConnection();
    if (remembered_) remembered_->SetValue(kSearchKey, searchBox_->isChecked());
    collectionWindow_.StartSearch();
  });
  return entry;
}

void LibraryWindows::SetRememberedState(std::shared_ptr<RememberedState> state) {
  remembered_ = std::move(state);
  if (!remembered_) return;
  const QString connection = remembered_->Value(kConnectionKey).toString();
  // A remembered text that carries a password is ignored, which leaves the connection unset.
  if (!library::ConnectionHasPassword(connection.toStdString())) {
    connection_ = connection;
    const std::lock_guard lock(connectionMutex_);
    connectionText_ = connection_.toStdString();
  }
  // Signals are blocked so that setting the box here does not ask for a connection, store the
  // value again or start a search; the box is ticked only when a connection is set.
  const QSignalBlocker quiet(searchBox_);
  searchBox_->setChecked(remembered_->Value(kSearchKey, false).toBool() && !connection_.isEmpty());
  ShowConnection();
}

bool LibraryWindows::SetConnection(const QString& connection) {
  // The check comes first, so a rejected text changes neither the fields nor the remembered state.
  if (library::ConnectionHasPassword(connection.toStdString())) {
    Report(connectionButton_->window(),
           tr("连接串中不能写密码。请把密码写在 ~/.pgpass (或 PGPASSFILE 指定的文件)或服务文件中, "
              "连接串中去掉 password。"),
           true);
    return false;
  }
  connection_ = connection;
  {
    const std::lock_guard lock(connectionMutex_);
    connectionText_ = connection_.toStdString();
  }
  if (remembered_) remembered_->SetValue(kConnectionKey, connection_);
  ShowConnection();
  return true;
}

void LibraryWindows::ChangeConnection() {
  const std::optional<QString> chosen = askConnection_(connectionButton_->window(), connection_);
  // A cancelled dialog or a rejected text leaves the connection as it was; when none is set, the
  // box is unticked quietly so that the library is not searched without one.
  if (!chosen || !SetConnection(*chosen)) {
    if (connection_.isEmpty()) {
      const QSignalBlocker quiet(searchBox_);
      searchBox_->setChecked(false);
    }
    return;
  }
  if (searchBox_->isChecked()) collectionWindow_.StartSearch();
}

void LibraryWindows::ShowConnection() {
  connectionLabel_->setText(connection_.isEmpty() ? tr("(未设置)") : connection_);
}

void LibraryWindows::Report(QWidget* parent, const QString& message, bool warning) {
  if (report_) report_(parent, message, warning);
}

void LibraryWindows::Publish() {
  if (Publishing()) return;
  const QString treeFile = mainWindow_.CatalogOnShow();
  if (treeFile.isEmpty()) {
    Report(&mainWindow_, tr("请先打开要发布的KT文件。"), true);
    return;
  }
  const std::optional<QString> chosen = askConnection_(&mainWindow_, connection_);
  // A cancelled dialog, an empty text or a text with a password stops here, before any work
  // starts.
  if (!chosen || chosen->isEmpty() || !SetConnection(*chosen)) return;

  const std::string connection = connection_.toStdString();
  const std::string tree = QFile::encodeName(QFileInfo(treeFile).absoluteFilePath()).toStdString();
  const std::string name = library::DefaultCatalogName(tree);
  // Each publish gets a new flag, shared by the cancel button, the destructor and the progress
  // callback. publishStop_ holding this very flag is what marks this publish as current.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  publishStop_ = stop;

  progress_ = new QProgressDialog(&mainWindow_);
  progress_->setObjectName(QStringLiteral("publishProgress"));
  progress_->setWindowTitle(tr("发布到目录库"));
  progress_->setLabelText(tr("正在发布 %1 ...").arg(QFileInfo(treeFile).fileName()));
  progress_->setCancelButtonText(tr("取消"));
  // A range of 0 to 0 shows a busy indicator, since no total is known.
  progress_->setRange(0, 0);
  progress_->setMinimumDuration(0);
  // Closing deletes the dialog, which is why progress_ is cleared right after close below.
  progress_->setAttribute(Qt::WA_DeleteOnClose);
  connect(progress_, &QProgressDialog::canceled, this, [stop] { *stop = true; });
  progress_->show();

  struct Outcome {
    bool published = false;
    bool stopped = false;
    library::PublishOutcome result;
    QString error;
  };
  // Shared between the work and the completion callables, both of which outlive this call.
  auto outcome = std::make_shared<Outcome>();
  const QString shown = QFileInfo(treeFile).fileName();
  workers_.Start(
      [this, connection, tree, name, stop, outcome, shown] {
        try {
          library::Session session(connection);
          library::RequireSchema(session);
          outcome->result = library::PublishCatalog(session, tree, name, [&](int64_t names) {
            // The label update is posted rather than done here, and it is dropped once this
            // publish is no longer current or its dialog is gone.
            workers_.Post([this, stop, shown, names] {
              if (publishStop_ == stop && progress_ != nullptr) {
                progress_->setLabelText(tr("正在发布 %1 ...\n已发送%2个名称").arg(shown).arg(names));
              }
            });
            return !*stop;
          });
          outcome->published = true;
        } catch (const library::LibraryError& error) {
          // Whether the failure came after a cancel decides which of the two messages the user
          // sees.
          outcome->stopped = *stop;
          outcome->error = QString::fromStdString(error.what());
        }
      },
      [this, stop, outcome, shown] {
        // A completion that belongs to a publish that is no longer current shows nothing and emits
        // nothing.
        if (publishStop_ != stop) return;
        publishStop_.reset();
        if (progress_ != nullptr) {
          progress_->close();
          progress_ = nullptr;
        }
        if (outcome->published) {
          Report(&mainWindow_,
                 tr("%1 已发布到目录库, 目录名 %2: %3个文件夹, %4个文件。")
                     .arg(shown, QString::fromStdString(outcome->result.name))
                     .arg(outcome->result.folders)
                     .arg(outcome->result.files),
                 false);
        } else if (outcome->stopped) {
          Report(&mainWindow_, tr("已取消发布, 目录库没有改变。"), false);
        } else {
          Report(&mainWindow_,
                 tr("无法发布到目录库:\n%1\n\n请检查连接串或服务名; 密码请写在 ~/.pgpass 或服务文件中; "
                    "发布需要 tallyscope_publisher 角色, 请向目录库的管理员申请。")
                     .arg(outcome->error),
                 true);
        }
        emit publishFinished(outcome->published);
      });
}

std::unique_ptr<LibraryWindows> AttachLibrary(MainWindow& mainWindow, CollectionWindow& collectionWindow) {
  return std::make_unique<LibraryWindows>(mainWindow, collectionWindow);
}

}  // namespace tallyscope::ui
