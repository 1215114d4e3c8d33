// The main window's catalog: opening a tree file, listing the selected folder,
// entering and opening entries, and showing a given entry for the other
// windows.
#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeView>

#include "browser/entry_navigation.h"
#include "browser/folder_listing.h"
#include "browser/record_rows.h"
#include "browser/ui/catalog_properties_window.h"
#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/folder_paths.h"
#include "catalog/list_file_reader.h"
#include "catalog/tree_file.h"
#include "widgets/elided_label.h"
#include "widgets/local_path.h"
#include "widgets/remembered_state.h"

namespace tallyscope::ui {

using tallyscope::CatalogError;
using tallyscope::kNoNode;
using tallyscope::NodeIndex;

namespace {

// How long the status bar names a folder it could not show.
constexpr int kStatusMessageMs = 8000;

// The list file's first header line, from its first bytes.
std::string FirstHeaderLineOf(const std::string& listFile) {
  std::string head;
  // Only the first 64 KiB are read; a list file that cannot be read gives an empty string, which
  // NodeWithHeaderPath takes as "no folder can be found".
  if (!tallyscope::TryReadFilePrefix(listFile, 64 * 1024, head)) return {};
  return tallyscope::FirstHeaderLine(head);
}

}  // namespace

// --- Opening -----------------------------------------------------------------

void MainWindow::OpenFromDialog() {
  Guard([this] {
    // The catalog last chosen or created is preselected; only without one does the remembered
    // "open" folder set where the dialog starts.
    if (!openDialogFileName_.isEmpty()) {
      openDialog_->selectFile(openDialogFileName_);
    } else if (remembered_) {
      openDialog_->setDirectory(remembered_->DialogFolder(QStringLiteral("open")));
    }
    // A cancelled dialog changes nothing: no file name, folder or catalog.
    if (!dialogRunner_(*openDialog_)) return;
    const QStringList chosen = openDialog_->selectedFiles();
    if (chosen.isEmpty()) return;
    // The file name is kept before loading, so it stays the dialog's choice even when the load
    // below fails.
    openDialogFileName_ = chosen.first();
    if (remembered_) {
      remembered_->SetDialogFolder(QStringLiteral("open"), QFileInfo(openDialogFileName_).absolutePath());
    }
    // Errors of the load reach the standard error box through the surrounding Guard.
    OpenCatalogSteps(openDialogFileName_);
  });
}

namespace {

// The first local tree file among the dropped ones, or empty.
QString DroppedTreeFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // The extension test ignores letter case, so "a.KT" and "a.kt" both count; a folder whose name
    // ends in ".kt" is not a tree file.
    if (path.endsWith(QStringLiteral(".kt"), Qt::CaseInsensitive) && !QFileInfo(path).isDir()) {
      return path;
    }
  }
  return {};
}

// The first dropped folder, or empty.
QString DroppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    // Only local URLs are considered; the first folder among them wins.
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A folder is offered only while the create command is set and its action is enabled; a tree
  // file is accepted in every state.
  const bool folderWanted = createFromFolderCommand_ && createAction_->isEnabled() &&
                            !DroppedFolder(event->mimeData()).isEmpty();
  if (!DroppedTreeFile(event->mimeData()).isEmpty() || folderWanted) event->acceptProposedAction();
}

// When a drop holds both a tree file and a folder, the tree file wins and no catalog is created.
void MainWindow::dropEvent(QDropEvent* event) {
  const QString treeFile = DroppedTreeFile(event->mimeData());
  if (treeFile.isEmpty()) {
    const QString folder = DroppedFolder(event->mimeData());
    // The conditions are checked again at drop time, because the window may have turned busy since
    // the drag entered.
    if (folder.isEmpty() || !createFromFolderCommand_ || !createAction_->isEnabled()) return;
    event->acceptProposedAction();
    Guard([&] { createFromFolderCommand_(folder); });
    return;
  }
  event->acceptProposedAction();
  Guard([&] {
    // A dropped tree file is recorded as if chosen in the open dialog: the dialog's file name and
    // its remembered folder follow it.
    openDialogFileName_ = treeFile;
    if (remembered_) {
      remembered_->SetDialogFolder(QStringLiteral("open"), QFileInfo(treeFile).absolutePath());
    }
    OpenCatalogSteps(treeFile);
  });
}

void MainWindow::CopyFullPath() {
  const int row = SelectedRow();
  const NodeIndex listed = treeModel_->ListedNode();
  // The row is checked against the model, because a selection can outlive the rows it pointed at;
  // with nothing selected or listed nothing is copied.
  if (row < 0 || row >= entryModel_->RowCount() || listed == kNoNode || tree_.Empty()) return;
  const std::string path = tallyscope::EntryFullPath(tallyscope::AddressText(tree_, listed, flavour_),
                                                     entryModel_->Row(row).name, flavour_);
  // The path is held in the catalog's encoding and converted to UTF-8 only for the clipboard.
  QGuiApplication::clipboard()->setText(
      QString::fromStdString(tallyscope::ToUtf8(path, flavour_.encoding)));
}

void MainWindow::OpenCatalog(const QString& treeFile) {
  Guard([&] { OpenCatalogSteps(treeFile); });
}

void MainWindow::OpenCatalogSteps(const QString& treeFile) {
  // Set before loading so that DetectFlavour reads the list file of the catalog being opened, not
  // the one on show.
  requestedTreeFile_ = treeFile;
  // Left set when the load throws, so that listing, header lookups and IsCatalogOnShow all refuse
  // a half-loaded tree.
  loadingTree_ = true;
  // Back and forward stay within one catalog: its nodes mean nothing in
  // another.
  history_.Clear();
  // Address roots belong to one catalog; they are worked out again on first use.
  addressRoots_.reset();

  treeModel_->BeginTreeChange();
  tree_.Clear();
  treeModel_->SetListedNode(kNoNode);
  ClearEntries();
  // The model's tree change must end even when loading fails, so the failure path detects the
  // flavour, ends the change and rethrows for Guard to report.
  try {
    tallyscope::LoadTreeFile(LocalPath(treeFile), tree_);
  } catch (...) {
    DetectFlavour();
    treeModel_->EndTreeChange();
    throw;
  }
  DetectFlavour();
  treeModel_->EndTreeChange();

  loadingTree_ = false;
  // A catalog the user opened by any means replaces the command line's: a
  // failed command-line catalog is not tried again over it.
  catalogOpened_ = true;
  // Set only after a successful load: after a failure requestedTreeFile_ and currentTreeFile_
  // differ, and IsCatalogOnShow answers false.
  currentTreeFile_ = treeFile;
  // A record that does not match its list file is left out: the catalog shows
  // what its two files hold, as one without a record does.
  record_ = tallyscope::LoadCatalogRecord(LocalPath(treeFile));
  // The partial-scan panel shows only when a record loaded and marks its volume incomplete;
  // without a record it is hidden.
  partialPanel_->setVisible(record_.Loaded() && !record_.record.volume.complete);
  propertiesAction_->setEnabled(true);
  // A hidden properties window is left alone; a visible one switches to the new catalog.
  if (propertiesWindow_ != nullptr && propertiesWindow_->isVisible()) {
    propertiesWindow_->ShowCatalog(treeFile);
  }
  catalogPanel_->setText(treeFile);
  setWindowTitle(CaptionFor(treeFile));
  emit catalogShown(treeFile);
  // An empty tree still counts as shown (title, panel and signal are already set) but ends the
  // command with an error.
  if (tree_.Empty()) throw CatalogError("Invalid index");
  // Node 0 is the root: it is expanded and becomes the selected folder.
  folderTree_->expand(treeModel_->IndexOf(0));
  SelectNode(0);
  folderTree_->setFocus();
}

void MainWindow::DetectFlavour() {
  std::string listSample;
  const std::string listFile = tallyscope::ListFilePathFor(LocalPath(requestedTreeFile_));
  // A list file that cannot be read yields an empty sample.
  if (!tallyscope::TryReadFilePrefix(listFile, tallyscope::kListFileSampleBytes, listSample)) {
    listSample.clear();
  }
  flavour_ = tallyscope::DetectCatalogFlavour(tree_.Storage(), listSample);
  // Settled only by a non-empty sample, so an empty list file keeps the flavour a guess,
  // re-detected on later listings.
  flavourSettled_ = !listSample.empty();
  // Without the list file, a guess that keeps addresses in the catalog's own
  // separator as often as the tree allows: a root with a drive or a
  // backslash, or text in GB18030, was written on Windows; any other catalog
  // was written here.
  if (!flavourSettled_ && !tree_.Empty()) {
    const std::string_view root = tallyscope::Trim(tree_.Text(0));
    // Any colon or backslash counts: a root of "E:\Music" gives Windows paths, "/home/music" in
    // UTF-8 gives Posix.
    const bool windowsRoot = root.find_first_of(":\\") != std::string_view::npos;
    flavour_.paths = windowsRoot || flavour_.encoding == tallyscope::TextEncoding::Gb18030
                         ? tallyscope::PathFlavour::Windows
                         : tallyscope::PathFlavour::Posix;
  }
  treeModel_->SetFlavour(flavour_);
}

bool MainWindow::IsCatalogOnShow(const QString& treeFile) const {
  // A failed or running load, or an empty tree, never counts as on show, so ShowCatalogEntry opens
  // the file again.
  if (loadingTree_ || tree_.Empty() || requestedTreeFile_ != currentTreeFile_) return false;
  const QFileInfo shown(currentTreeFile_);
  const QFileInfo wanted(treeFile);
  if (shown.absoluteFilePath() == wanted.absoluteFilePath()) return true;
  // Canonical paths are compared only when the shown file exists: Qt gives an empty canonical path
  // for a missing file, and two missing files would otherwise match.
  return shown.exists() && shown.canonicalFilePath() == wanted.canonicalFilePath();
}

// --- Listing -----------------------------------------------------------------

NodeIndex MainWindow::SelectedNode() const {
  return FolderTreeModel::NodeOf(folderTree_->selectionModel()->currentIndex());
}

void MainWindow::SelectNode(NodeIndex node) {
  // An index the model does not know leaves the current selection as it is.
  const QModelIndex at = treeModel_->IndexOf(node);
  if (!at.isValid()) return;
  folderTree_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
  folderTree_->scrollTo(at);
}

void MainWindow::ClearEntries() {
  entryModel_->Clear();
  entryListNote_->hide();
  // Every listing starts in the catalog's order.
  entryDetailsView_->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

std::string MainWindow::FirstListHeaderLine() const {
  if (currentTreeFile_.isEmpty()) return {};
  return FirstHeaderLineOf(tallyscope::ListFilePathFor(LocalPath(currentTreeFile_)));
}

void MainWindow::ListSelectedFolder() {
  // During a load nothing is cleared or listed: the tree's selection changes while it is refilled.
  if (loadingTree_) return;
  ClearEntries();
  if (tree_.Empty()) return;
  const NodeIndex selected = SelectedNode();
  if (selected == kNoNode) return;

  // Until the list file could be read, each listing guesses the flavour again and repaints the
  // tree, since folder names may then decode differently.
  if (!flavourSettled_) {
    DetectFlavour();
    treeModel_->RefreshAll();
    folderTree_->viewport()->update();
  }
  treeModel_->SetListedNode(selected);
  // The folder enters the history before the listing, so a folder whose files cannot be listed can
  // still be gone back to.
  history_.Visit(selected);

  tallyscope::FolderListing listing = tallyscope::ListFolder(
      tree_, selected, tallyscope::ListFilePathFor(LocalPath(currentTreeFile_)), flavour_,
      &listFileIndex_);
  // The address box follows the folder even when the list file fails below.
  addressEdit_->setText(QString::fromStdString(tallyscope::ToUtf8(listing.address, flavour_.encoding)));

  // A list file that cannot be read still leaves the sub-folders the tree
  // knows, and the counts of this folder: the files' count is unknown. The
  // note over the list and the message name the list file by its full path.
  const int folders = listing.folderCount;
  const int files = listing.FileCount();
  // The record's figures are copied out of record_ for the model, in the order RowFigures gives
  // them.
  std::vector<tallyscope::RecordEntry> figures;
  if (record_.Loaded()) {
    for (const tallyscope::RecordEntry* entry :
         tallyscope::RowFigures(record_.record, tree_, selected, listing)) {
      figures.push_back(*entry);
    }
  }
  // The error is taken out before the entries are moved into the model, so the listing is not read
  // after the move.
  const std::optional<std::string> ioError = std::move(listing.ioError);
  entryModel_->SetRows(std::move(listing.entries), flavour_, std::move(figures));
  // Qt's %n form picks the plural by count: 3 folders give "3个文件夹".
  folderCountPanel_->setText(tr("%n个文件夹", nullptr, folders));
  if (!ioError) {
    fileCountPanel_->setText(tr("%n个文件", nullptr, files));
    return;
  }
  fileCountPanel_->setText(tr("?个文件"));
  const QString message = ListFileErrorText(*ioError);
  entryListNote_->setText(tr("无法列出文件：") + message);
  entryListNote_->show();
  // Thrown only after the sub-folders, counts and note are on show; Guard then puts the same
  // message in the error box.
  throw CatalogError(message.toStdString());
}

// The listing's error with the list file's full path, unless it names it.
QString MainWindow::ListFileErrorText(const std::string& ioError) const {
  const QString error = QString::fromStdString(ioError);
  // Errors already naming a file pass unchanged; any other becomes, for example, "Cannot open file
  // \"<full list file path>\". <error>".
  if (error.startsWith(QLatin1String("Cannot open file"))) return error;
  const QString listFile =
      QFileInfo(FromLocalPath(tallyscope::ListFilePathFor(LocalPath(currentTreeFile_)))).absoluteFilePath();
  return QStringLiteral("Cannot open file \"%1\". %2").arg(listFile, error);
}

// --- Entries -----------------------------------------------------------------

QAbstractItemView* MainWindow::ActiveEntryView() const {
  if (entryViews_->currentWidget() == entryDetailsView_) return entryDetailsView_;
  return entryIconView_;
}

int MainWindow::SelectedRow() const {
  int lowest = -1;
  // Read from the icon view's selection model, which the details view shares, so it holds for
  // either style; with several rows selected the lowest wins.
  for (const QModelIndex& index : entryIconView_->selectionModel()->selectedIndexes()) {
    if (lowest == -1 || index.row() < lowest) lowest = index.row();
  }
  return lowest;
}

NodeIndex MainWindow::EnterableChildOfRow(int row) const {
  if (row < 0 || row >= entryModel_->RowCount()) return kNoNode;
  const tallyscope::EntryRow& entry = entryModel_->Row(row);
  if (!tallyscope::IsEnterable(entry.kind)) return kNoNode;
  const NodeIndex listed = treeModel_->ListedNode();
  // A listed node outside the tree (stale after a reload) yields kNoNode rather than a lookup.
  if (listed == kNoNode || listed >= tree_.Size()) return kNoNode;
  // The row's name is matched among the listed folder's children in the tree.
  return tallyscope::ChildWithName(tree_, listed, entry.name);
}

void MainWindow::EnterSelectedEntry() {
  Guard([this] {
    const NodeIndex child = EnterableChildOfRow(SelectedRow());
    if (child != kNoNode) SelectNode(child);
  });
}

void MainWindow::OpenInNewInstance() {
  Guard([this] {
    NodeIndex target = kNoNode;
    // The target follows the focus: in an entry view the selected enterable row, in the folder
    // tree its current folder, elsewhere nothing is launched.
    if (entryIconView_->hasFocus() || entryDetailsView_->hasFocus()) {
      target = EnterableChildOfRow(SelectedRow());
    } else if (folderTree_->hasFocus()) {
      target = SelectedNode();
    }
    if (target == kNoNode) return;
    // The first argument is the executable and the rest are its parameters: the tree file and the
    // node's absolute index, which the new copy reads as parameters 1 and 2.
    const std::vector<std::string> arguments = tallyscope::NewInstanceArguments(
        LocalPath(QCoreApplication::applicationFilePath()), LocalPath(requestedTreeFile_),
        tallyscope::AbsoluteIndex(tree_, target));
    QStringList rest;
    for (size_t k = 1; k < arguments.size(); ++k) rest << FromLocalPath(arguments[k]);
    launcher_(FromLocalPath(arguments.front()), rest);
  });
}

// --- Showing an entry for the other windows ----------------------------------

void MainWindow::ShowCatalogEntry(const QString& treeFile, const QByteArray& folderPath,
                                  const QByteArray& entryName) {
  // The window is brought forward before the Guard, so it shows even when opening the catalog
  // fails.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  Guard([&] {
    // An open error ends the command here, leaving the folder unsearched.
    if (!IsCatalogOnShow(treeFile)) OpenCatalogSteps(treeFile);
    const std::string path = folderPath.toStdString();
    const NodeIndex node = NodeWithHeaderPath(path);
    if (node == kNoNode) {
      statusBar()->showMessage(
          tr("目录中没有这个文件夹: ") +
              QString::fromStdString(tallyscope::ToUtf8(path, flavour_.encoding)),
          kStatusMessageMs);
      return;
    }
    // Clears an earlier "folder unknown" message once a folder is found.
    statusBar()->clearMessage();
    SelectNode(node);
    folderTree_->setFocus();
    // The entry is looked up in the rows the entry model holds once its folder has been selected.
    if (!entryName.isEmpty()) SelectEntryNamed(entryName.toStdString());
  });
}

NodeIndex MainWindow::NodeWithHeaderPath(const std::string& folderPath) const {
  if (tree_.Empty() || loadingTree_) return kNoNode;
  const std::string first =
      FirstHeaderLineOf(tallyscope::ListFilePathFor(LocalPath(currentTreeFile_)));
  // Without a readable header line in the list file no header can be built, so no folder is found.
  if (first.empty()) return kNoNode;
  const std::string wanted = std::string(tallyscope::kHeaderPrefix) + folderPath;
  const char separator = flavour_.Separator();
  auto header = [&](NodeIndex node) {
    return tallyscope::WantedHeader(first, tallyscope::TreePath(tree_, node, flavour_), flavour_);
  };
  // Down from the root, into the child whose header is the wanted one or
  // one of the folders above it.
  NodeIndex node = 0;
  // The root is checked first; the loop below only looks at children.
  if (header(node) == wanted) return node;
  while (node != kNoNode) {
    NodeIndex below = kNoNode;
    for (NodeIndex child = tree_.FirstChild(node); child != kNoNode;
         child = tree_.NextSibling(child)) {
      const std::string childHeader = header(child);
      if (childHeader == wanted) return child;
      // A child is on the way down when its header is a proper prefix of the wanted one at a
      // separator. For example, wanted prefix+"E:\Music\2004" descends into prefix+"E:\Music" but
      // not into prefix+"E:\Mus"; a header ending in the separator, such as prefix+"E:\", also
      // qualifies.
      const bool above = wanted.size() > childHeader.size() && wanted.starts_with(childHeader) &&
                         (wanted[childHeader.size()] == separator || childHeader.back() == separator);
      if (above) {
        below = child;
        // Only the first child on the way is followed; if none matches at a level, node becomes
        // kNoNode and the search ends.
        break;
      }
    }
    node = below;
  }
  return kNoNode;
}

void MainWindow::SelectEntryNamed(const std::string& name) {
  // Only the wanted name is trimmed; row names are compared exactly as the model holds them.
  const std::string_view wanted = tallyscope::Trim(name);
  for (int row = 0; row < entryModel_->RowCount(); ++row) {
    if (entryModel_->Row(row).name != wanted) continue;
    QAbstractItemView* view = ActiveEntryView();
    const QModelIndex at = entryModel_->index(row, 0);
    // The whole row is selected in the view on show, so details and icon styles behave alike.
    view->selectionModel()->setCurrentIndex(
        at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(at);
    view->setFocus();
    return;
  }
  // With no matching row the folder stays listed, and the status bar names the entry for eight
  // seconds.
  statusBar()->showMessage(tr("文件夹中没有这一项: ") +
                               QString::fromStdString(tallyscope::ToUtf8(name, flavour_.encoding)),
                           kStatusMessageMs);
}

}  // namespace tallyscope::ui
