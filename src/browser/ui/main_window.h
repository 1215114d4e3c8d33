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
// main_window.cpp. Widgets keep the names of the window's parts as their
// object names, so that tests and the layout can find them.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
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
class QCompleter;
class QFileDialog;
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
class EntryListModel;
class FolderTreeModel;
}  // namespace tallyscope::ui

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

  // --- For the create command --------------------------------------------------
  // What 新建 runs; nothing happens while unset.
  void SetCreateCommand(std::function<void()> command) { createCommand_ = std::move(command); }
  // While busy the window shows the wait cursor and the progress panel with
  // its 取消 button, and the create command cannot be started again.
  void SetBusy(bool busy);
  // The progress panel's text (its lines are shortened in the middle).
  void ShowProgress(const QString& text);

  // --- The other windows -------------------------------------------------------
  void SetFindWindow(QWidget* findWindow) { findWindow_ = findWindow; }
  void SetAboutWindow(QWidget* aboutWindow) { aboutWindow_ = aboutWindow; }
  // What 比较KT文件 runs (the compare window); nothing happens while unset.
  void SetCompareCommand(std::function<void()> command) { compareCommand_ = std::move(command); }
  // Runs once, at the end of the first showing.
  void SetFileTypeRegistration(std::function<void()> registration) {
    registerFileType_ = std::move(registration);
  }
  // The standard error box over this window (or the reporter a test put in
  // its place).
  void ShowStandardError(const QString& message);

  // The icons of the tree and the entry list: one index space.
  tallyscope::ui::IconRegistry& Icons() { return icons_; }

  // --- Replaceable for tests ---------------------------------------------------
  void SetNewInstanceLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  void SetOpenDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }

 signals:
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

 private:
  // --- Layout (main_window_layout.cpp) ---
  QMenuBar* BuildMenus();
  void BuildToolBars(QMenuBar* menuBar);
  void BuildPanes();
  void BuildEntryViews();
  void BuildStatusBar();
  void BuildOpenDialog();

  // --- Commands (main_window.cpp) ---
  void ConnectCommands();
  void OpenFromDialog();
  void CreateCatalog();
  void ShowFindWindow();
  // The collection window, made on first use; its double-click comes back
  // to ShowCatalogEntry.
  void ShowCollectionWindow();
  void ShowAboutBox();
  void ToggleFolderPane();
  void HideFolderPane();
  void GoUp();
  void ShowLargeIcons();
  void ShowSmallIcons();
  void ShowList();
  void ShowDetails();
  void Refresh();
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
  // The list file's first non-empty line, or empty when it cannot be read.
  std::string FirstListHeaderLine() const;

  // --- Widgets (object names: the window's part names) ---
  QToolButton* openButton_ = nullptr;        // SpeedButton1
  QToolButton* createButton_ = nullptr;      // SpeedButton2
  QToolButton* findButton_ = nullptr;        // SpeedButton3
  QToolButton* folderPaneButton_ = nullptr;  // SpeedButton4
  QToolButton* upButton_ = nullptr;          // SpeedButton5
  QLineEdit* addressEdit_ = nullptr;         // Edit2
  QSplitter* paneSplitter_ = nullptr;        // Splitter1
  QWidget* folderPaneCloseMark_ = nullptr;   // Label3
  QTreeView* folderTree_ = nullptr;          // TreeView1
  // ListView1: one of two views over one model and one selection, the list
  // view for the icon and list styles, the tree view for the details.
  QStackedWidget* entryViews_ = nullptr;
  QListView* entryIconView_ = nullptr;       // ListView1Icons
  QTreeView* entryDetailsView_ = nullptr;    // ListView1Details
  tallyscope::ui::ElidedLabel* catalogPanel_ = nullptr;      // StatusPanel0
  tallyscope::ui::ElidedLabel* folderCountPanel_ = nullptr;  // StatusPanel1
  tallyscope::ui::ElidedLabel* fileCountPanel_ = nullptr;    // StatusPanel2
  tallyscope::ui::ElidedLabel* progressPanel_ = nullptr;     // Ppath
  QPushButton* cancelScanButton_ = nullptr;  // on the progress panel
  QCompleter* addressCompleter_ = nullptr;
  QStringListModel* addressCompletions_ = nullptr;
  QFileDialog* openDialog_ = nullptr;        // OpenDialog1
  QMenu* entryMenu_ = nullptr;               // PopupMenu1

  QAction* openAction_ = nullptr;            // optn1
  QAction* createAction_ = nullptr;          // create1
  QAction* compareAction_ = nullptr;         // compare1, a command of our own
  QAction* collectionAction_ = nullptr;      // collection1
  QAction* closeAction_ = nullptr;           // close1
  QAction* findAction_ = nullptr;            // find1
  QAction* folderPaneAction_ = nullptr;      // FolderD1
  QAction* largeIconsAction_ = nullptr;      // IconI1
  QAction* listAction_ = nullptr;            // ListL1
  QAction* smallIconsAction_ = nullptr;      // SmallIconS1
  QAction* detailsAction_ = nullptr;         // ReportR1
  QAction* aboutAction_ = nullptr;           // help2
  QAction* openInNewInstanceAction_ = nullptr;  // open1
  QAction* largeIconsPopupAction_ = nullptr;    // icon1
  QAction* listPopupAction_ = nullptr;          // list1
  QAction* smallIconsPopupAction_ = nullptr;    // smallicon1
  QAction* detailsPopupAction_ = nullptr;       // report1
  QAction* refreshAction_ = nullptr;            // N1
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
  tallyscope::ui::IconRegistry icons_;
  tallyscope::ui::FolderTreeModel* treeModel_ = nullptr;
  tallyscope::ui::EntryListModel* entryModel_ = nullptr;

  QWidget* findWindow_ = nullptr;
  QWidget* collectionWindow_ = nullptr;
  QWidget* aboutWindow_ = nullptr;
  std::function<void()> createCommand_;
  std::function<void()> compareCommand_;
  std::function<void()> registerFileType_;
  Launcher launcher_;
  DialogRunner dialogRunner_;
  ErrorReporter errorReporter_;
  bool shown_ = false;
  // The command line has been tried (or is queued) for this activation.
  bool activationHandled_ = false;
};
