// The main window: folder tree of the open catalog on the left, the selected
// folder's entries on the right, address bar above, status bar below, and the
// menus and tool bars from which every command starts.
//
// Every command runs inside a guard: an error it does not catch ends it and
// is shown in the standard error box; the window keeps whatever state the
// command left.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/folder_listing.h"
#include "browser/icon_cache.h"
#include "browser/ui/icon_registry.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeView;
class QAbstractItemView;

namespace tallyscope::ui {
class FolderTreeModel;
class EntryListModel;
class MenuSizeStyle;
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

  // --- Used by the other windows -------------------------------------------
  // The file name held by OpenDialog1: the catalog most recently chosen in the
  // dialog or created.
  QString OpenDialogFileName() const { return openDialogFileName_; }
  void SetOpenDialogFileName(const QString& fileName) { openDialogFileName_ = fileName; }
  // Opens a catalog; its errors are shown in the standard error box.
  void OpenCatalog(const QString& treeFile);
  // The standard error box (or the reporter a test put in its place).
  void ShowStandardError(const QString& message);
  void SetFindWindow(QWidget* findWindow) { findWindow_ = findWindow; }
  void SetAboutWindow(QWidget* aboutWindow) { aboutWindow_ = aboutWindow; }

  // --- Replaceable for tests -----------------------------------------------
  void SetNewInstanceLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  void SetOpenDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }

  // Set when the window closes; a running scan stops descending.
  std::atomic<bool> AbortScan{false};
  // Runs the create command; nothing happens while unset.
  std::function<void()> onCreate;
  // Runs at the end of the first showing.
  std::function<void()> onRegisterFileType;

  // --- Components ------------------------------------------------------------
  QWidget* CoolBar1 = nullptr;
  QToolBar* ToolBar3 = nullptr;  // the main menu as a row of buttons
  QToolBar* ToolBar1 = nullptr;  // the flat buttons
  QToolBar* ToolBar2 = nullptr;  // the address band
  QMenuBar* MainMenu1 = nullptr;
  QWidget* Panel4 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QWidget* ToolButton2 = nullptr;  // separator
  QToolButton* ToolButton1 = nullptr;
  QWidget* Panel5 = nullptr;
  QToolButton* SpeedButton5 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QWidget* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel2 = nullptr;  // the folder pane
  QWidget* Panel3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QTreeView* TreeView1 = nullptr;
  // ListView1 shows one of two views over one model and one selection: the
  // list view for the three icon and list styles, the tree view for details.
  QStackedWidget* ListView1 = nullptr;
  QListView* ListView1Icons = nullptr;
  QTreeView* ListView1Details = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QLabel* StatusPanel2 = nullptr;
  QLabel* Ppath = nullptr;  // progress of a running scan, hidden otherwise
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  QMenu* PopupMenu1 = nullptr;

  QMenu* file1 = nullptr;
  QAction* optn1 = nullptr;
  QAction* create1 = nullptr;
  QAction* close1 = nullptr;
  QMenu* edit1 = nullptr;
  QAction* find1 = nullptr;
  QAction* FolderD1 = nullptr;
  QMenu* ViewV1 = nullptr;
  QAction* IconI1 = nullptr;
  QAction* ListL1 = nullptr;
  QAction* SmallIconS1 = nullptr;
  QAction* ReportR1 = nullptr;
  QMenu* help1 = nullptr;
  QAction* help2 = nullptr;
  QAction* open1 = nullptr;
  QAction* icon1 = nullptr;
  QAction* list1 = nullptr;
  QAction* smallicon1 = nullptr;
  QAction* report1 = nullptr;
  QAction* N1 = nullptr;

  // --- State -------------------------------------------------------------------
  bool LoadingTree = false;
  bool CommandLineHandled = false;
  QString RequestedTreeFile;
  QString CurrentTreeFile;
  tallyscope::NodeIndex RootNode = tallyscope::kNoNode;
  tallyscope::NodeIndex CurrentFolderNode = tallyscope::kNoNode;
  std::vector<tallyscope::EntryRow> EntryList;
  int32_t FolderIconIndex = 0;
  int32_t OpenFolderIconIndex = 0;
  int32_t ZipIconIndex = 0;
  tallyscope::IconCache IconCache;

  const tallyscope::CatalogTree& Tree() const { return tree_; }
  const tallyscope::CatalogFlavour& Flavour() const { return flavour_; }
  tallyscope::ui::IconRegistry& Icons() { return registry_; }
  tallyscope::ui::FolderTreeModel* TreeModel() const { return treeModel_; }
  tallyscope::ui::EntryListModel* ListModel() const { return listModel_; }
  tallyscope::ui::MenuSizeStyle* MenuStyle() const { return menuStyle_; }
  // The entry-list view on show.
  QAbstractItemView* ActiveListView() const;
  int FolderPaneWidth() const;
  // The node selected in the folder tree, or kNoNode.
  tallyscope::NodeIndex SelectedNode() const;
  void SelectNode(tallyscope::NodeIndex node);

 public slots:
  void optn1Click();
  void create1Click();
  void find1Click();
  void SpeedButton4Click();
  void FolderD1Click() { SpeedButton4Click(); }
  void Label3Click();
  void SpeedButton5Click();
  void icon1Click();
  void smallicon1Click();
  void list1Click();
  void report1Click();
  void N1Click();
  void help2Click();
  void close1Click();
  void ListView1DblClick();
  void open1Click();
  // The command line, on every activation until it has been handled.
  void FormActivate();

 signals:
  // Emitted while the window closes, after EntryList is emptied and AbortScan
  // is set.
  void formClosing();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateComponents();
  void CreateMenus();
  void CreateToolBars();
  void CreateClientArea();
  void CreateStatusBar();
  void CreateDialogs();
  void FormResize();
  void QueueFormActivate();
  // The catalog's encoding and path flavour, from the tree and the list file.
  void DetectFlavour();
  void OpenCatalogSteps(const QString& treeFile);
  void TreeView1Change();
  void TreeView1Click();
  void EmptyEntryList();
  void SetFolderPaneWidth(int width);
  void Splitter1Moved(int position);
  // Runs a command; an error it lets go reaches the standard error box.
  void Guard(const std::function<void()>& command);
  // The lowest selected row of the entry list, or -1.
  int SelectedRow() const;
  // The tree node a row can be entered into, or kNoNode.
  tallyscope::NodeIndex EnterableChildOfRow(int row) const;

  QStringList commandLine_;
  QString openDialogFileName_;
  tallyscope::CatalogTree tree_;
  tallyscope::CatalogFlavour flavour_;
  tallyscope::ui::IconRegistry registry_;
  tallyscope::ui::FolderTreeModel* treeModel_ = nullptr;
  tallyscope::ui::EntryListModel* listModel_ = nullptr;
  tallyscope::ui::MenuSizeStyle* menuStyle_ = nullptr;
  tallyscope::ListFileIndex listFileIndex_;
  QWidget* findWindow_ = nullptr;
  QWidget* aboutWindow_ = nullptr;
  Launcher launcher_;
  DialogRunner dialogRunner_;
  ErrorReporter errorReporter_;
  bool flavourSettled_ = false;
  bool shown_ = false;
  // FormActivate has run (or is queued) for the current activation.
  bool activationHandled_ = false;
};
