// The main window's own commands (view styles, folder pane, up, refresh, the
// other windows, the busy state), its events, and the command line.
#include "browser/ui/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <exception>

#include "browser/command_line_index.h"
#include "browser/ui/catalog_properties_window.h"
#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/menu_size_style.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "tallyscope_version.h"
#include "widgets/elided_label.h"
#include "widgets/modal_dialog.h"
#include "widgets/program_resources.h"
#include "widgets/remembered_state.h"
#include "widgets/song_font.h"
#include "widgets/standard_error_box.h"

namespace tallyscope::ui {

using tallyscope::CatalogError;
using tallyscope::NodeIndex;

namespace {
// The title shown while no catalog is open, and the tail of every other title.
const QString kCaption =
    QLatin1String(tallyscope::kVersionTitle) + QStringLiteral("        Tallyscope team");
}  // namespace

// The catalog's file name first, so that several copies of the program tell
// apart in the task bar.
QString MainWindow::CaptionFor(const QString& treeFile) {
  if (treeFile.isEmpty()) return kCaption;
  // For example "/data/music.cat" gives "music.cat - " followed by the caption.
  return QFileInfo(treeFile).fileName() + QStringLiteral(" - ") + kCaption;
}

MainWindow::MainWindow(QStringList commandLine, QWidget* parent)
    : QMainWindow(parent), commandLine_(std::move(commandLine)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(CaptionFor({}));
  setFont(SongFont());
  setWindowIcon(ProgramIcon());
  resize(633, 492);
  setAcceptDrops(true);

  // Programs start detached, so they keep running on their own; file dialogs run through
  // ExecDialog.
  launcher_ = [](const QString& program, const QStringList& arguments) {
    QProcess::startDetached(program, arguments);
  };
  dialogRunner_ = [](QFileDialog& dialog) { return ExecDialog(dialog); };

  // The models exist before the panes that attach views to them; the tree model gets the folder,
  // open-folder and ZIP indexes from the registry the entry list shares.
  treeModel_ = new FolderTreeModel(tree_, icons_, this);
  treeModel_->SetSpecialIcons({icons_.FolderIndex(), icons_.OpenFolderIndex(), icons_.ZipIndex()});
  entryModel_ = new EntryListModel(icons_, this);
  // BuildMenus returns what BuildToolBars needs, so the menus come first; the connections come
  // last, once every action and widget they name exists.
  BuildToolBars(BuildMenus());
  BuildPanes();
  BuildStatusBar();
  BuildOpenDialog();
  ConnectCommands();
  ConnectNavigation();
}

MainWindow::~MainWindow() {
  // The views ask their models for rows while they are torn down; the tree
  // model answers from members of this window, so the views go first.
  delete takeCentralWidget();
}

// --- Wiring ---------------------------------------------------------------

void MainWindow::ConnectCommands() {
  connect(openAction_, &QAction::triggered, this, &MainWindow::OpenFromDialog);
  connect(openButton_, &QToolButton::clicked, this, &MainWindow::OpenFromDialog);
  connect(createAction_, &QAction::triggered, this, &MainWindow::CreateCatalog);
  // The other windows' commands, guarded like the window's own.
  const auto runCommand = [this](std::function<void()>* command) {
    // The command is read through its pointer when triggered, so one assigned after wiring is
    // still used; an empty one does nothing, and exceptions go through Guard.
    return [this, command] {
      Guard([command] {
        if (*command) (*command)();
      });
    };
  };
  connect(compareAction_, &QAction::triggered, this, runCommand(&compareCommand_));
  connect(createButton_, &QToolButton::clicked, this, &MainWindow::CreateCatalog);
  connect(closeAction_, &QAction::triggered, this, &MainWindow::close);
  connect(propertiesAction_, &QAction::triggered, this, &MainWindow::ShowProperties);
  connect(folderTree_, &QWidget::customContextMenuRequested, this, &MainWindow::ShowFolderTreeMenu);
  connect(findAction_, &QAction::triggered, this, runCommand(&findCommand_));
  connect(collectionAction_, &QAction::triggered, this, runCommand(&collectionCommand_));
  connect(duplicatesAction_, &QAction::triggered, this, runCommand(&duplicatesCommand_));
  connect(findButton_, &QToolButton::clicked, this, runCommand(&findCommand_));
  connect(folderPaneAction_, &QAction::triggered, this, &MainWindow::ToggleFolderPane);
  connect(folderPaneButton_, &QToolButton::clicked, this, &MainWindow::ToggleFolderPane);
  connect(upButton_, &QToolButton::clicked, this, &MainWindow::GoUp);
  // Each style has a menu action and a popup action, both wired to the same number: 0 large icons,
  // 1 list, 2 small icons, 3 details.
  const std::pair<QAction*, QAction*> viewStyleActions[] = {
      {largeIconsAction_, largeIconsPopupAction_},
      {listAction_, listPopupAction_},
      {smallIconsAction_, smallIconsPopupAction_},
      {detailsAction_, detailsPopupAction_}};
  for (int style = 0; style < 4; ++style) {
    for (QAction* action : {viewStyleActions[style].first, viewStyleActions[style].second}) {
      connect(action, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
    }
  }
  // F5 also while the entry list's menu is closed.
  refreshAction_->setShortcut(QKeySequence(Qt::Key_F5));
  addAction(refreshAction_);
  connect(aboutAction_, &QAction::triggered, this, runCommand(&aboutCommand_));
  connect(openInNewInstanceAction_, &QAction::triggered, this, &MainWindow::OpenInNewInstance);
  connect(refreshAction_, &QAction::triggered, this, &MainWindow::Refresh);
  // Ctrl+Shift+C also while the entry list's menu is closed.
  addAction(copyPathAction_);
  connect(copyPathAction_, &QAction::triggered, this, &MainWindow::CopyFullPath);

  // Alt+Up goes up wherever the focus is; Backspace in the tree and the
  // entry list only, so that it still edits the address box.
  auto* upShortcut = new QAction(this);
  upShortcut->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
  // A window shortcut fires from any widget in this window, the address box included.
  upShortcut->setShortcutContext(Qt::WindowShortcut);
  addAction(upShortcut);
  connect(upShortcut, &QAction::triggered, this, &MainWindow::GoUp);

  // Both entry views share the double-click action and the entry menu, placed at the click point.
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{entryIconView_, entryDetailsView_}) {
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::EnterSelectedEntry);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      entryMenu_->popup(view->viewport()->mapToGlobal(at));
    });
  }
  // A change of the current tree node lists that folder; any failure goes to the error box.
  connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { Guard([this] { ListSelectedFolder(); }); });
  // Every splitter drag checks whether the folder pane has become narrow enough to close.
  connect(paneSplitter_, &QSplitter::splitterMoved, this, &MainWindow::ClosePaneWhenNarrow);
}

// --- Errors ------------------------------------------------------------------

void MainWindow::ShowStandardError(const QString& message) {
  // A reporter, when set, takes every error; otherwise the standard box appears over this window.
  if (errorReporter_) {
    errorReporter_(message);
  } else {
    ShowStandardErrorBox(this, message);
  }
}

// Only std::exception is caught; its message goes through ErrorMessageText to the reporter, and
// the command stops where it threw.
void MainWindow::Guard(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ShowStandardError(ErrorMessageText(error.what()));
  }
}

// --- The create command's view of the window ---------------------------------

void MainWindow::SetBusy(bool busy) {
  // The wait cursor goes on the window, the tree and the entry views together and is removed from
  // all three together.
  for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(folderTree_),
                          static_cast<QWidget*>(entryViews_)}) {
    if (busy) {
      widget->setCursor(Qt::WaitCursor);
    } else {
      widget->unsetCursor();
    }
  }
  // One build at a time.
  createAction_->setEnabled(!busy);
  createButton_->setEnabled(!busy);
  // The progress panel and both cancel controls are active only while busy; the panel is raised
  // over the views and the cancel button placed on it.
  progressPanel_->setVisible(busy);
  cancelScanButton_->setEnabled(busy);
  cancelScanAction_->setEnabled(busy);
  if (busy) {
    progressPanel_->raise();
    PlaceCancelButton();
  }
}

void MainWindow::ShowProgress(const QString& text) { progressPanel_->setText(text); }

// --- Window commands ---------------------------------------------------------

void MainWindow::ShowProperties() {
  Guard([this] {
    // With no catalog open there is no window to show.
    if (currentTreeFile_.isEmpty()) return;
    // The window is made once and reused; each call reloads it from the files and brings it to the
    // front.
    if (propertiesWindow_ == nullptr) {
      propertiesWindow_ = new CatalogPropertiesWindow(this);
      // Note save errors go to this window's reporter, not the dialog's own box.
      propertiesWindow_->SetErrorReporter([this](const QString& message) { ShowStandardError(message); });
    }
    propertiesWindow_->ShowCatalog(currentTreeFile_);
    propertiesWindow_->show();
    propertiesWindow_->raise();
    propertiesWindow_->activateWindow();
  });
}

void MainWindow::ShowFolderTreeMenu(const QPoint& at) {
  const QModelIndex index = folderTree_->indexAt(at);
  // Only node 0 offers the tree's menu; other nodes and empty space show none.
  if (!index.isValid() || FolderTreeModel::NodeOf(index) != 0) return;
  folderTreeMenu_->popup(folderTree_->viewport()->mapToGlobal(at));
}

void MainWindow::CreateCatalog() {
  Guard([this] {
    if (createCommand_) createCommand_();
  });
}

void MainWindow::ShowLargeIcons() {
  entryIconView_->setViewMode(QListView::IconMode);
  entryIconView_->setIconSize(QSize(32, 32));
  // Cells of a fixed grid, two lines of caption each.
  entryIconView_->setGridSize(QSize(100, 72));
  entryIconView_->setFlow(QListView::LeftToRight);
  entryIconView_->setWrapping(true);
  entryIconView_->setWordWrap(true);
  entryIconView_->setUniformItemSizes(false);
  // Static movement keeps the user from dragging icons around.
  entryIconView_->setMovement(QListView::Static);
  // Adjust lays the grid out again whenever the view is resized.
  entryIconView_->setResizeMode(QListView::Adjust);
  entryViews_->setCurrentWidget(entryIconView_);
}

void MainWindow::ShowSmallIcons() {
  entryIconView_->setViewMode(QListView::ListMode);
  entryIconView_->setIconSize(QSize(16, 16));
  entryIconView_->setGridSize(QSize());
  entryIconView_->setUniformItemSizes(false);
  // Small icons flow left to right in rows, while ShowList flows top to bottom in columns.
  entryIconView_->setFlow(QListView::LeftToRight);
  entryIconView_->setWrapping(true);
  entryIconView_->setWordWrap(false);
  entryIconView_->setSpacing(2);
  entryViews_->setCurrentWidget(entryIconView_);
}

void MainWindow::ShowList() {
  entryIconView_->setViewMode(QListView::ListMode);
  entryIconView_->setIconSize(QSize(16, 16));
  entryIconView_->setGridSize(QSize());
  entryIconView_->setUniformItemSizes(false);
  entryIconView_->setFlow(QListView::TopToBottom);
  entryIconView_->setWrapping(true);
  entryIconView_->setWordWrap(false);
  entryIconView_->setSpacing(0);
  entryViews_->setCurrentWidget(entryIconView_);
}

// Details is a separate view on the same model; the icon view keeps its last settings meanwhile.
void MainWindow::ShowDetails() { entryViews_->setCurrentWidget(entryDetailsView_); }

void MainWindow::SetViewStyle(int style, bool remember) {
  switch (style) {
    case 0: ShowLargeIcons(); break;
    case 1: ShowList(); break;
    case 2: ShowSmallIcons(); break;
    // Any number outside 0 to 2 becomes details (3), so a bad remembered value still shows a valid
    // style and checks an existing action.
    default: style = 3; ShowDetails(); break;
  }
  QAction* const checked[] = {largeIconsAction_, listAction_, smallIconsAction_, detailsAction_};
  checked[style]->setChecked(true);
  // Written only when asked to remember and a state store is set.
  if (remembered_ && remember) remembered_->SetValue(QStringLiteral("mainWindow/viewStyle"), style);
}

void MainWindow::SetRememberedState(std::shared_ptr<RememberedState> state) {
  remembered_ = std::move(state);
  if (!remembered_) return;
  remembered_->KeepGeometry(*this, QStringLiteral("mainWindow"));
  // Restoring writes nothing: a start alone leaves the user's folders as
  // they were.
  SetViewStyle(remembered_->Value(QStringLiteral("mainWindow/viewStyle"), 3).toInt(), /*remember=*/false);
  // Every catalog shown is added to the recent catalogs.
  connect(this, &MainWindow::catalogShown, this,
          [this](const QString& treeFile) { remembered_->AddRecentCatalog(treeFile); });
}

void MainWindow::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList recent = remembered_ ? remembered_->RecentCatalogs() : QStringList();
  for (int k = 0; k < recent.size(); ++k) {
    const QString& treeFile = recent[k];
    // Mnemonics run 1 to 9 then 0: k = 9 gives "&0", and k = 10 starts again at "&1".
    QAction* item = recentMenu_->addAction(QStringLiteral("&%1 %2").arg((k + 1) % 10).arg(treeFile));
    item->setData(treeFile);
    // A catalog that is gone shows greyed.
    item->setEnabled(QFileInfo(treeFile).isFile());
    connect(item, &QAction::triggered, this, [this, treeFile] { OpenRecentCatalog(treeFile); });
  }
  // An empty list gets a single disabled placeholder item.
  if (recent.isEmpty()) recentMenu_->addAction(tr("（无）"))->setEnabled(false);
}

void MainWindow::OpenRecentCatalog(const QString& treeFile) {
  Guard([&] {
    // A file that has vanished is dropped from the recent list, and the thrown error ends in
    // Guard's error box.
    if (!QFileInfo(treeFile).isFile()) {
      if (remembered_) remembered_->RemoveRecentCatalog(treeFile);
      throw CatalogError(
          QStringLiteral("Cannot open file \"%1\". File not found").arg(treeFile).toStdString());
    }
    openDialogFileName_ = treeFile;
    OpenCatalogSteps(treeFile);
  });
}

void MainWindow::Refresh() {
  entryModel_->Refresh();
  // Besides signalling the model's rows, the active view's viewport is repainted.
  ActiveEntryView()->viewport()->update();
}

// value(0) gives 0 when the splitter reports no sizes.
int MainWindow::FolderPaneWidth() const { return paneSplitter_->sizes().value(0); }

void MainWindow::SetFolderPaneWidth(int width) {
  // The pane never disappears completely: 0 becomes 1.
  width = std::max(width, 1);
  // total is at least width, so a window narrower than the wanted pane leaves the list 0: a
  // splitter 400 wide with a 5-pixel handle and width 500 gives sizes {500, 0}.
  const int total = std::max(paneSplitter_->width() - paneSplitter_->handleWidth(), width);
  paneSplitter_->setSizes({width, std::max(total - width, 0)});
}

void MainWindow::ClosePaneWhenNarrow() {
  // Dragged to 3 pixels or narrower, the folder pane closes.
  if (FolderPaneWidth() <= 3) SetFolderPaneWidth(1);
}

// An open pane closes to 1 pixel; a closed one opens 300 pixels wide.
void MainWindow::ToggleFolderPane() { SetFolderPaneWidth(FolderPaneWidth() > 1 ? 1 : 300); }

void MainWindow::HideFolderPane() { SetFolderPaneWidth(1); }

void MainWindow::GoUp() {
  const NodeIndex selected = SelectedNode();
  // With nothing selected, or the root selected, there is nowhere to go up to.
  if (selected == tallyscope::kNoNode) return;
  const NodeIndex parent = tree_.Parent(selected);
  if (parent == tallyscope::kNoNode) return;
  SelectNode(parent);
  // The folder one came from is selected in the parent's list.
  SelectEntryNamed(std::string(tallyscope::SplitEntryText(tree_.Text(selected)).name));
}

void MainWindow::FollowWindowSize() {
  // From the outer frame width: the pane gets half, the catalog panel is capped 200 less, and the
  // progress panel made 100 less wide; negatives clamp to 0.
  const int outerWidth = frameGeometry().width();
  SetFolderPaneWidth(outerWidth / 2);
  catalogPanel_->setMaximumWidth(std::max(outerWidth - 200, 0));
  progressPanel_->resize(std::max(outerWidth - 100, 0), progressPanel_->height());
}

// --- The command line --------------------------------------------------------

void MainWindow::OpenCommandLineCatalog() {
  // Skipped once catalogOpened_ is set or when the command line names no file.
  if (catalogOpened_ || commandLine_.value(0).isEmpty()) return;
  Guard([this] {
    OpenCatalogSteps(commandLine_.value(0));
    const QString indexText = commandLine_.value(1);
    // The optional second argument picks a node, parsed against the tree's size; a parse error is
    // thrown into Guard after the catalog itself has opened.
    if (!indexText.isEmpty()) {
      const tallyscope::IndexParameter index =
          tallyscope::ParseIndexParameter(indexText.toStdString(), tree_.Size());
      if (!index.error.empty()) throw CatalogError(index.error);
      SelectNode(index.node);
    }
    folderTree_->setFocus();
  });
}

void MainWindow::QueueCommandLine() {
  // At most one queued attempt per activation; event clears activationHandled_ on deactivation
  // unless an error box is what took it.
  if (activationHandled_) return;
  activationHandled_ = true;
  // Queued, so the catalog opens after the activation or show event has finished.
  QMetaObject::invokeMethod(this, &MainWindow::OpenCommandLineCatalog, Qt::QueuedConnection);
}

// --- Events ------------------------------------------------------------------

bool MainWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowDeactivate: {
      // Closing an error box gives the activation back to this window; that
      // activation is not a new one and must not retry the command line that
      // has just failed.
      const QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal->objectName() != QLatin1String("StandardErrorBox")) {
        activationHandled_ = false;
      }
      break;
    }
    case QEvent::WindowActivate:
      QueueCommandLine();
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Sizing, pane restore and file-type registration happen on the first show only.
  if (shown_) return;
  shown_ = true;
  FollowWindowSize();
  // The remembered folder pane, once the first showing has sized the window
  // (every later resize brings the pane back at half the window's width).
  if (remembered_) {
    const QByteArray panes = remembered_->Value(QStringLiteral("mainWindow/paneSplitter")).toByteArray();
    // restoreState runs after FollowWindowSize, so the remembered widths replace the half-width
    // default.
    if (!panes.isEmpty()) paneSplitter_->restoreState(panes);
  }
  // A registration error is shown but does not stop the window from coming up.
  if (registerFileType_) Guard([this] { registerFileType_(); });
  // Showing the window activates it, also where no window manager says so.
  QueueCommandLine();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Every resize sets the pane back to half the window's width.
  FollowWindowSize();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The entry list is emptied first, then listeners hear of the close; the close is always
  // accepted.
  ClearEntries();
  emit closing();
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Any widget in this window may carry a history button event; once HandleHistoryButton takes it,
  // no other handling follows.
  if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
      HandleHistoryButton(event)) {
    return true;
  }
  // The cancel button is placed again whenever the progress panel is resized.
  if (watched == progressPanel_ && event->type() == QEvent::Resize) PlaceCancelButton();
  if (watched == addressEdit_ && event->type() == QEvent::FocusIn) {
    // The address box does not select its text when it gets the focus.
    QMetaObject::invokeMethod(addressEdit_, &QLineEdit::deselect, Qt::QueuedConnection);
  }
  // A left-button release on the close mark hides the folder pane and is consumed.
  if (watched == folderPaneCloseMark_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    HideFolderPane();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool inEntries = watched == entryIconView_ || watched == entryDetailsView_;
    const bool inTree = watched == folderTree_;
    // The keypad modifier is ignored, so keypad Enter counts as a plain key.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Return or Enter in either entry view enters the selected entry instead of the view's own
    // handling.
    if (inEntries && plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      EnterSelectedEntry();
      return true;
    }
    if ((inEntries || inTree) && plain && key->key() == Qt::Key_Backspace) {
      GoUp();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tallyscope::ui
