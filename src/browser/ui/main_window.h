// The main window: folder tree of the open catalog on the left, the selected
// folder's entries on the right, address bar above, status bar below, and the
// menus and tool bars from which every command starts.
//
// Every command runs inside a guard: an error it does not catch ends it and
// is shown in the standard error box; the window keeps whatever state the
// command left.
//
// The window is built in main_window_layout.cpp; opening and listing catalogs
// live in main_window_catalog.cpp, the window's own commands and events in
// main_window.cpp. Each widget's object name says its role (upButton,
// addressEdit), so that tests find it without reaching into the window.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "browser/address_lookup.h"
#include "browser/list_file_index.h"
#include "catalog/catalog_record.h"
#include "browser/navigation_history.h"
#include "browser/ui/icon_registry.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

class QAbstractItemView;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QCompleter;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStringListModel;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace tallyscope::ui {
class ElidedLabel;
class RememberedState;
class EntryListModel;
class FolderTreeModel;
class CatalogPropertiesWindow;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Starts a second copy of the program: the executable and its arguments,
  // never through a shell.
  using Launcher = std::function<void(const QString& program, const QStringList& arguments)>;
  // Shows the open dialog; true when the user confirmed a file.
  using DialogRunner = std::function<bool(QFileDialog& dialog)>;
  using ErrorReporter = std::function<void(const QString& message)>;

  // commandLine: the program's parameters after the executable; parameter 1
  // is a tree file to open, parameter 2 the absolute index of a node.
  explicit MainWindow(QStringList commandLine = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // --- Catalogs ---------------------------------------------------------------
  // Opens a catalog as the open command does; errors go to the error box.
  void OpenCatalog(const QString& treeFile);
  // Shows one folder of a catalog, and in it one entry: opens treeFile unless
  // it is the catalog on show, selects and lists the folder whose full header
  // path (catalog bytes and separator, e.g. "E:\Music\2004") is folderPath,
  // and selects and scrolls to the entry named entryName (catalog bytes) when
  // given. An unknown folder keeps the selection and says so in the status
  // bar. Raises and activates the window.
  void ShowCatalogEntry(const QString& treeFile, const QByteArray& folderPath,
                        const QByteArray& entryName = {});
  // The file name the open dialog holds: the catalog most recently chosen in
  // it or created.
  QString OpenDialogFileName() const { return openDialogFileName_; }
  void SetOpenDialogFileName(const QString& fileName) { openDialogFileName_ = fileName; }
  // The tree file of the catalog on show (the last one that loaded), or
  // empty.
  const QString& CatalogOnShow() const { return currentTreeFile_; }

  // --- For the create command --------------------------------------------------
  // What 新建 runs; nothing happens while unset.
  void SetCreateCommand(std::function<void()> command) { createCommand_ = std::move(command); }
  // What a folder dropped on the window runs: 新建 for that folder. Folders
  // are refused while unset.
  void SetCreateFromFolderCommand(std::function<void(const QString& folder)> command) {
    createFromFolderCommand_ = std::move(command);
  }
  // While busy the window shows the wait cursor and the progress panel with
  // its 取消 button, and the create command cannot be started again.
  void SetBusy(bool busy);
  // The progress panel's text (its lines are shortened in the middle).
  void ShowProgress(const QString& text);

  // --- The other windows ---------------------------------------------------
  // Each window is attached from start-up through one of these; the menu
  // item or button that shows it does nothing while its command is unset.
  void SetFindCommand(std::function<void()> command) { findCommand_ = std::move(command); }
  void SetCollectionCommand(std::function<void()> command) {
    collectionCommand_ = std::move(command);
  }
  void SetCompareCommand(std::function<void()> command) { compareCommand_ = std::move(command); }
  void SetDuplicatesCommand(std::function<void()> command) { duplicatesCommand_ = std::move(command); }
  void SetAboutCommand(std::function<void()> command) { aboutCommand_ = std::move(command); }
  // Runs once, at the end of the first showing.
  void SetFileTypeRegistration(std::function<void()> registration) {
    registerFileType_ = std::move(registration);
  }
  // The standard error box over this window (or the reporter a test put in
  // its place).
  void ShowStandardError(const QString& message);

  // The icons of the tree and the entry list: one index space.
  IconRegistry& Icons() { return icons_; }

  // --- Remembered state --------------------------------------------------------
  // Restores the window's size, splitter and view style and keeps them, the
  // recent catalogs and the open dialog's folder from now on. Without it the
  // window remembers nothing.
  void SetRememberedState(std::shared_ptr<RememberedState> state);

  // --- Replaceable for tests ---------------------------------------------------
  void SetNewInstanceLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  void SetOpenDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }

 signals:
  // A catalog has loaded and is on show (its listing may still fail).
  void catalogShown(const QString& treeFile);
  // The window is closing: the entry list is already empty.
  void closing();
  // The user asked to stop the running scan: 取消 on the progress panel, or
  // Esc while the panel shows. The window stays open.
  void scanCancelRequested();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // A dropped tree file (.KT in any letter case) opens as 文件 → 打开 does;
  // a dropped folder offers to create a catalog of it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static QString CaptionFor(const QString& treeFile);

  // --- Layout (main_window_layout.cpp) ---
  QMenuBar* BuildMenus();
  void BuildToolBars(QMenuBar* menuBar);
  void BuildPanes();
  void BuildEntryViews();
  void BuildStatusBar();
  void BuildOpenDialog();
  // 视图 → 语言/Language (main_window_language.cpp).
  void BuildLanguageMenu(QMenu* viewMenu);

  // --- Commands (main_window.cpp) ---
  void ConnectCommands();
  void OpenFromDialog();
  void CreateCatalog();
  void ToggleFolderPane();
  void HideFolderPane();
  void GoUp();
  void ShowLargeIcons();
  void ShowSmallIcons();
  void ShowList();
  void ShowDetails();
  // 0 large icons, 1 list, 2 small icons, 3 details: checked in 视图 and
  // remembered.
  void SetViewStyle(int style, bool remember = true);
  void FillRecentMenu();
  void OpenRecentCatalog(const QString& treeFile);
  void Refresh();
  // Puts the selected entry's full path on the clipboard, as the address box
  // shows paths (the catalog's separator, converted for display).
  void CopyFullPath();
  // Guarded: an error it lets go reaches the standard error box.
  void Guard(const std::function<void()>& command);
  void FollowWindowSize();
  void ClosePaneWhenNarrow();
  int FolderPaneWidth() const;
  void SetFolderPaneWidth(int width);
  void QueueCommandLine();
  // The command line's catalog, on every activation until a catalog has
  // been opened by any means.
  void OpenCommandLineCatalog();

  // --- Navigation (main_window_navigation.cpp) ---
  void ConnectNavigation();
  // Enter in the address box: lists the folder typed, or says in the status
  // bar that the catalog has none.
  void GoToAddress();
  void UpdateAddressCompletions(const QString& typed);
  tallyscope::AddressRoots AddressRootsOfCatalog();
  void GoBack();
  void GoForward();
  // The mouse's back and forward buttons; true when the press was one.
  bool HandleHistoryButton(QEvent* event);
  // A click on a column header of the details view.
  void SortEntries(int column, Qt::SortOrder order);
  void RequestScanCancel();
  // 属性: the window of the catalog on show, read afresh.
  void ShowProperties();
  // The folder tree's menu, on its root only.
  void ShowFolderTreeMenu(const QPoint& at);
  void PlaceCancelButton();
  void SayFolderUnknown(const std::string& path);

  // --- Catalog (main_window_catalog.cpp) ---
  void OpenCatalogSteps(const QString& treeFile);
  // The catalog's encoding and path flavour, from the tree and the list file.
  void DetectFlavour();
  void ListSelectedFolder();
  void ClearEntries();
  tallyscope::NodeIndex SelectedNode() const;
  void SelectNode(tallyscope::NodeIndex node);
  // The entry list's view on show.
  QAbstractItemView* ActiveEntryView() const;
  // The lowest selected row of the entry list, or -1.
  int SelectedRow() const;
  // The tree node a row can be entered into, or kNoNode.
  tallyscope::NodeIndex EnterableChildOfRow(int row) const;
  void EnterSelectedEntry();
  void OpenInNewInstance();
  bool IsCatalogOnShow(const QString& treeFile) const;
  // The node whose full header path is folderPath, or kNoNode.
  tallyscope::NodeIndex NodeWithHeaderPath(const std::string& folderPath) const;
  void SelectEntryNamed(const std::string& name);
  QString ListFileErrorText(const std::string& ioError) const;
  // The list file's first non-empty line, or empty when it cannot be read.
  std::string FirstListHeaderLine() const;

  // --- Widgets (object names: the member names without the underscore) ---
  QToolButton* openButton_ = nullptr;
  QToolButton* createButton_ = nullptr;
  QToolButton* findButton_ = nullptr;
  QToolButton* folderPaneButton_ = nullptr;
  QToolButton* upButton_ = nullptr;
  QLineEdit* addressEdit_ = nullptr;
  QSplitter* paneSplitter_ = nullptr;
  QWidget* folderPaneCloseMark_ = nullptr;
  QTreeView* folderTree_ = nullptr;
  // One of two views over one model and one selection, the list
  // view for the icon and list styles, the tree view for the details.
  QStackedWidget* entryViews_ = nullptr;
  QListView* entryIconView_ = nullptr;
  QLabel* entryListNote_ = nullptr;  // why no files are listed
  QTreeView* entryDetailsView_ = nullptr;
  ElidedLabel* catalogPanel_ = nullptr;
  ElidedLabel* folderCountPanel_ = nullptr;
  ElidedLabel* fileCountPanel_ = nullptr;
  ElidedLabel* progressPanel_ = nullptr;
  QLabel* partialPanel_ = nullptr;  // shown for a catalog of a cancelled scan
  QPushButton* cancelScanButton_ = nullptr;  // on the progress panel
  QCompleter* addressCompleter_ = nullptr;
  QStringListModel* addressCompletions_ = nullptr;
  QFileDialog* openDialog_ = nullptr;
  QMenu* entryMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* folderTreeMenu_ = nullptr;
  CatalogPropertiesWindow* propertiesWindow_ = nullptr;  // made on first use

  QAction* openAction_ = nullptr;
  QAction* createAction_ = nullptr;
  QAction* compareAction_ = nullptr;         // a command of our own
  QAction* collectionAction_ = nullptr;
  QAction* propertiesAction_ = nullptr;     // 文件 → 属性 and the root's menu
  QAction* duplicatesAction_ = nullptr;
  QAction* closeAction_ = nullptr;
  QAction* findAction_ = nullptr;
  QAction* folderPaneAction_ = nullptr;
  QAction* largeIconsAction_ = nullptr;
  QAction* listAction_ = nullptr;
  QAction* smallIconsAction_ = nullptr;
  QAction* detailsAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QAction* openInNewInstanceAction_ = nullptr;
  QAction* largeIconsPopupAction_ = nullptr;
  QAction* listPopupAction_ = nullptr;
  QAction* smallIconsPopupAction_ = nullptr;
  QAction* detailsPopupAction_ = nullptr;
  QAction* refreshAction_ = nullptr;
  QAction* copyPathAction_ = nullptr;           // Ctrl+Shift+C
  QAction* backAction_ = nullptr;               // Alt+Left
  QAction* forwardAction_ = nullptr;            // Alt+Right
  QAction* cancelScanAction_ = nullptr;         // Esc while busy

  // --- State ---
  QStringList commandLine_;
  // Set once a catalog has loaded, from the command line or otherwise: the
  // command line is not tried again after that.
  bool catalogOpened_ = false;
  // Set while the tree is emptied and refilled, and left set by a failed
  // load: the tree's selection lists nothing then.
  bool loadingTree_ = false;
  QString requestedTreeFile_;  // asked to be opened most recently
  QString currentTreeFile_;    // on show, after it loaded
  QString openDialogFileName_;
  tallyscope::CatalogTree tree_;
  tallyscope::CatalogFlavour flavour_;
  // Without a list file the path flavour is a guess, made again once it can
  // be read.
  bool flavourSettled_ = false;
  tallyscope::ListFileIndex listFileIndex_;
  // The open catalog's record (exact sizes and times), when it has one.
  tallyscope::RecordLoad record_;
  // Folders listed in this window since the catalog was opened.
  tallyscope::NavigationHistory history_;
  // The catalog's address forms, worked out on first use.
  std::optional<tallyscope::AddressRoots> addressRoots_;
  IconRegistry icons_;
  FolderTreeModel* treeModel_ = nullptr;
  EntryListModel* entryModel_ = nullptr;

  std::function<void()> createCommand_;
  std::function<void(const QString&)> createFromFolderCommand_;
  std::function<void()> findCommand_;
  std::function<void()> collectionCommand_;
  std::function<void()> compareCommand_;
  std::function<void()> duplicatesCommand_;
  std::function<void()> aboutCommand_;
  std::function<void()> registerFileType_;
  Launcher launcher_;
  DialogRunner dialogRunner_;
  ErrorReporter errorReporter_;
  bool shown_ = false;
  std::shared_ptr<RememberedState> remembered_;
  // The command line has been tried (or is queued) for this activation.
  bool activationHandled_ = false;
};

}  // namespace tallyscope::ui
