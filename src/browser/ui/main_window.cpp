#include "browser/ui/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/ui/program_resources.h"
#include "tallyscope_version.h"
#include "app/ui/song_font.h"
#include "app/ui/standard_error_box.h"
#include "browser/command_line_index.h"
#include "browser/entry_navigation.h"
#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/menu_size_style.h"
#include "catalog/catalog_flavour.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/tree_file.h"

using tallyscope::CatalogError;
using tallyscope::kNoNode;
using tallyscope::NodeIndex;
using tallyscope::ui::EntryListModel;
using tallyscope::ui::FolderTreeModel;
using tallyscope::ui::MenuSizeStyle;
using tallyscope::ui::SongFont;

namespace {

const QString kCaption = QLatin1String(tallyscope::kVersionTitle) + QStringLiteral("        Tallyscope team");

// Pictures of the program's own image list, by their index in it.
QIcon ProgramImage(int index) {
  switch (index) {
    case 0:
      return QIcon::fromTheme(QStringLiteral("preferences-desktop-display"));
    case 6:
      return QIcon::fromTheme(QStringLiteral("edit-find"));
    case 26:
      return QIcon::fromTheme(QStringLiteral("document-open"));
    case 28:
      return QIcon::fromTheme(QStringLiteral("document-new"));
    case 58:
      return QIcon::fromTheme(QStringLiteral("help-about"));
    default:
      return {};
  }
}

// Local file names as the core takes them.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// An error text for the box: catalog names inside it may be GBK bytes.
QString ErrorText(const std::string& bytes) {
  if (tallyscope::IsValidUtf8(bytes)) return QString::fromStdString(bytes);
  return QString::fromStdString(tallyscope::ToUtf8(bytes, tallyscope::TextEncoding::Gb18030));
}

QToolButton* MakeSpeedButton(QWidget* parent, const QString& caption, const QIcon& glyph, int x,
                             int width) {
  auto* button = new QToolButton(parent);
  button->setText(caption);
  button->setIcon(glyph);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(x, 0, width, 22);
  return button;
}

}  // namespace

MainWindow::MainWindow(QStringList commandLine, QWidget* parent)
    : QMainWindow(parent),
      IconCache([this](std::string_view extension) {
        return registry_.IndexForExtension(extension, flavour_.encoding);
      }),
      commandLine_(std::move(commandLine)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setFont(SongFont());
  setWindowIcon(tallyscope::ui::ProgramIcon());
  resize(633, 492);

  // The icon indexes are fixed before any catalog can be listed.
  FolderIconIndex = registry_.FolderIndex();
  OpenFolderIconIndex = registry_.OpenFolderIndex();
  ZipIconIndex = IconCache.IconIndexForExtension(".zip");

  launcher_ = [](const QString& program, const QStringList& arguments) {
    QProcess::startDetached(program, arguments);
  };
  dialogRunner_ = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

  CreateComponents();

  // FormCreate.
  AbortScan = false;
  LoadingTree = false;
}

MainWindow::~MainWindow() {
  // The views ask their models for rows while they are torn down; the models
  // answer from members of this window, so the views go first.
  delete takeCentralWidget();
}

void MainWindow::CreateComponents() {
  treeModel_ = new FolderTreeModel(tree_, registry_, this);
  treeModel_->SetSpecialIcons({FolderIconIndex, OpenFolderIconIndex, ZipIconIndex});
  listModel_ = new EntryListModel(EntryList, registry_, this);
  CreateMenus();
  CreateToolBars();
  CreateClientArea();
  CreateStatusBar();
  CreateDialogs();
}

void MainWindow::CreateMenus() {
  menuStyle_ = new MenuSizeStyle;
  menuStyle_->setParent(this);

  MainMenu1 = new QMenuBar;
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->setNativeMenuBar(false);
  MainMenu1->setStyle(menuStyle_);

  auto addMenu = [this](const QString& caption, QSize size) {
    QMenu* menu = MainMenu1->addMenu(caption);
    menu->setStyle(menuStyle_);
    menu->setFont(SongFont());
    if (size.isValid()) menuStyle_->SetItemSize(caption, size);
    return menu;
  };
  auto addItem = [this](QMenu* menu, const QString& caption, int image, QSize size) {
    QAction* action = menu->addAction(caption);
    if (image >= 0) action->setIcon(ProgramImage(image));
    if (size.isValid()) menuStyle_->SetItemSize(caption, size);
    return action;
  };
  const QSize none;

  file1 = addMenu(QStringLiteral("  文件 (&F)"), QSize(80, 20));
  optn1 = addItem(file1, QStringLiteral("打开KT文件 ......        "), 26, QSize(100, 20));
  create1 = addItem(file1, QStringLiteral("新建KT文件 ......        "), 28, QSize(100, 20));
  close1 = addItem(file1, QStringLiteral("关闭  "), -1, none);
  edit1 = addMenu(QStringLiteral(" 编辑 (&E)"), QSize(80, 20));
  find1 = addItem(edit1, QStringLiteral("查找  ......"), 6, QSize(80, 20));
  FolderD1 = addItem(edit1, QStringLiteral("文件夹"), -1, none);
  ViewV1 = addMenu(QStringLiteral(" 视图 (&V)"), none);
  IconI1 = addItem(ViewV1, QStringLiteral("图标"), -1, none);
  ListL1 = addItem(ViewV1, QStringLiteral("列表"), -1, none);
  SmallIconS1 = addItem(ViewV1, QStringLiteral("平铺"), -1, none);
  ReportR1 = addItem(ViewV1, QStringLiteral("详细信息"), -1, none);
  help1 = addMenu(QStringLiteral(" 帮助  (&H)"), QSize(80, 20));
  help2 = addItem(help1, QStringLiteral("关于.. .... "), 58, QSize(80, 20));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->setFont(SongFont());
  open1 = PopupMenu1->addAction(QStringLiteral("打开(&O)"));
  icon1 = PopupMenu1->addAction(QStringLiteral("图标(&I)"));
  list1 = PopupMenu1->addAction(QStringLiteral("列表(&L)"));
  smallicon1 = PopupMenu1->addAction(QStringLiteral("平铺(&S)"));
  report1 = PopupMenu1->addAction(QStringLiteral("详细信息(&R)"));
  N1 = PopupMenu1->addAction(QStringLiteral("刷新"));

  connect(optn1, &QAction::triggered, this, &MainWindow::optn1Click);
  connect(create1, &QAction::triggered, this, &MainWindow::create1Click);
  connect(close1, &QAction::triggered, this, &MainWindow::close1Click);
  connect(find1, &QAction::triggered, this, &MainWindow::find1Click);
  connect(FolderD1, &QAction::triggered, this, &MainWindow::FolderD1Click);
  connect(IconI1, &QAction::triggered, this, &MainWindow::icon1Click);
  connect(ListL1, &QAction::triggered, this, &MainWindow::list1Click);
  connect(SmallIconS1, &QAction::triggered, this, &MainWindow::smallicon1Click);
  connect(ReportR1, &QAction::triggered, this, &MainWindow::report1Click);
  connect(help2, &QAction::triggered, this, &MainWindow::help2Click);
  connect(open1, &QAction::triggered, this, &MainWindow::open1Click);
  connect(icon1, &QAction::triggered, this, &MainWindow::icon1Click);
  connect(list1, &QAction::triggered, this, &MainWindow::list1Click);
  connect(smallicon1, &QAction::triggered, this, &MainWindow::smallicon1Click);
  connect(report1, &QAction::triggered, this, &MainWindow::report1Click);
  connect(N1, &QAction::triggered, this, &MainWindow::N1Click);
}

void MainWindow::CreateToolBars() {
  CoolBar1 = new QWidget;
  CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
  auto* bands = new QVBoxLayout(CoolBar1);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  auto makeBand = [&](const char* name, int minimumHeight) {
    if (bands->count() > 0) {
      // The bands are set off from one another by a line, as in a cool bar.
      auto* line = new QFrame(CoolBar1);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      bands->addWidget(line);
    }
    auto* band = new QToolBar(CoolBar1);
    band->setObjectName(QLatin1String(name));
    band->setMovable(false);
    band->setFloatable(false);
    band->setMinimumHeight(minimumHeight);
    band->setIconSize(QSize(16, 16));
    bands->addWidget(band);
    return band;
  };
  ToolBar3 = makeBand("ToolBar3", 22);
  ToolBar1 = makeBand("ToolBar1", 22);
  ToolBar2 = makeBand("ToolBar2", 23);

  ToolBar3->addWidget(MainMenu1);

  Panel4 = new QWidget;
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->setFixedSize(252, 22);
  SpeedButton1 = MakeSpeedButton(Panel4, QStringLiteral("打开"), ProgramImage(26), 0, 60);
  SpeedButton1->setToolTip(QStringLiteral("打开一个KT文件"));
  SpeedButton2 = MakeSpeedButton(Panel4, QStringLiteral("新建"), ProgramImage(28), 60, 60);
  SpeedButton2->setToolTip(QStringLiteral("创建一个KT和一个KL文件"));
  SpeedButton3 = MakeSpeedButton(Panel4, QStringLiteral("查找"), ProgramImage(6), 120, 61);
  SpeedButton4 = MakeSpeedButton(Panel4, QStringLiteral("文件夹"),
                                 QIcon::fromTheme(QStringLiteral("folder")), 182, 70);
  ToolBar1->addWidget(Panel4);

  auto* separator = new QFrame;
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  separator->setFixedSize(8, 22);
  ToolButton2 = separator;
  ToolBar1->addWidget(ToolButton2);

  ToolButton1 = new QToolButton;
  ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
  ToolButton1->setIcon(ProgramImage(0));
  ToolButton1->setAutoRaise(true);
  ToolButton1->setMenu(PopupMenu1);
  ToolButton1->setPopupMode(QToolButton::MenuButtonPopup);
  ToolButton1->setFocusPolicy(Qt::NoFocus);
  ToolButton1->setFixedSize(44, 22);
  ToolBar1->addWidget(ToolButton1);

  Panel5 = new QWidget;
  Panel5->setObjectName(QStringLiteral("Panel5"));
  Panel5->setFixedSize(60, 22);
  SpeedButton5 = MakeSpeedButton(Panel5, QStringLiteral("向上"),
                                 QIcon::fromTheme(QStringLiteral("go-up")), 0, 60);
  ToolBar1->addWidget(Panel5);

  Label2 = new QLabel(QStringLiteral("  地 址："));
  Label2->setFixedSize(60, 19);
  ToolBar2->addWidget(Label2);
  Edit2 = new QLineEdit;
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setFixedHeight(19);
  Edit2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Edit2->installEventFilter(this);
  ToolBar2->addWidget(Edit2);

  setMenuWidget(CoolBar1);

  connect(SpeedButton1, &QToolButton::clicked, this, &MainWindow::optn1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &MainWindow::create1Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &MainWindow::find1Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &MainWindow::SpeedButton4Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &MainWindow::SpeedButton5Click);
}

void MainWindow::CreateClientArea() {
  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel1Layout = new QHBoxLayout(Panel1);
  panel1Layout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(7);
  Splitter1->setChildrenCollapsible(false);
  panel1Layout->addWidget(Splitter1);

  Panel2 = new QWidget;
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* pane = new QVBoxLayout(Panel2);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(0);
  Panel3 = new QWidget;
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFixedHeight(18);
  auto* header = new QHBoxLayout(Panel3);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  Label1 = new QLabel(QStringLiteral("文件夹"));
  Label1->setFixedSize(49, 17);
  Label1->setAlignment(Qt::AlignCenter);
  Label3 = new QLabel(QStringLiteral("X "));
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setFixedSize(18, 18);
  QFont markFont = SongFont(16);
  markFont.setBold(true);
  Label3->setFont(markFont);
  Label3->setCursor(Qt::PointingHandCursor);
  Label3->installEventFilter(this);
  header->addWidget(Label1);
  header->addStretch(1);
  header->addWidget(Label3);
  pane->addWidget(Panel3);

  TreeView1 = new QTreeView;
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(23);
  TreeView1->setUniformRowHeights(true);
  TreeView1->setFocusPolicy(Qt::ClickFocus);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setIconSize(QSize(16, 16));
  QPalette treePalette = TreeView1->palette();
  treePalette.setColor(QPalette::Text, Qt::black);
  // The selection stays visible while the tree has no focus.
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
  }
  TreeView1->setPalette(treePalette);
  TreeView1->setModel(treeModel_);
  pane->addWidget(TreeView1, 1);
  Panel2->setMinimumWidth(1);

  ListView1 = new QStackedWidget;
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1Icons = new QListView;
  ListView1Icons->setObjectName(QStringLiteral("ListView1Icons"));
  ListView1Details = new QTreeView;
  ListView1Details->setObjectName(QStringLiteral("ListView1Details"));
  QPalette listPalette = ListView1Icons->palette();
  listPalette.setColor(QPalette::Text, Qt::black);
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{ListView1Icons, ListView1Details}) {
    view->setModel(listModel_);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows, so that a row selected in one style shows selected in all.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFocusPolicy(Qt::ClickFocus);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setPalette(listPalette);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::ListView1DblClick);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      PopupMenu1->popup(view->viewport()->mapToGlobal(at));
    });
  }
  QItemSelectionModel* unused = ListView1Details->selectionModel();
  ListView1Details->setSelectionModel(ListView1Icons->selectionModel());
  delete unused;
  ListView1Details->setRootIsDecorated(false);
  ListView1Details->setItemsExpandable(false);
  ListView1Details->setUniformRowHeights(true);
  ListView1Details->setSortingEnabled(false);
  ListView1Details->setAllColumnsShowFocus(true);
  ListView1Details->setIconSize(QSize(16, 16));
  QHeaderView* columns = ListView1Details->header();
  columns->setSectionsClickable(false);
  columns->setSectionsMovable(false);
  columns->setMinimumSectionSize(30);
  columns->setStretchLastSection(false);
  columns->setSectionResizeMode(QHeaderView::ResizeToContents);
  ListView1Icons->setUniformItemSizes(false);
  ListView1Icons->setLayoutMode(QListView::Batched);
  ListView1Icons->setMovement(QListView::Static);
  ListView1Icons->setResizeMode(QListView::Adjust);
  ListView1->addWidget(ListView1Icons);
  ListView1->addWidget(ListView1Details);
  ListView1->setCurrentWidget(ListView1Details);

  Splitter1->addWidget(Panel2);
  Splitter1->addWidget(ListView1);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({249, 633 - 249 - 7});
  setCentralWidget(Panel1);

  Ppath = new QLabel(Panel1);
  Ppath->setObjectName(QStringLiteral("Ppath"));
  Ppath->setGeometry(50, 168, 529, 41);
  Ppath->setFrameShape(QFrame::Panel);
  Ppath->setFrameShadow(QFrame::Raised);
  Ppath->setAutoFillBackground(true);
  Ppath->setAlignment(Qt::AlignCenter);
  Ppath->hide();

  connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { TreeView1Change(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, &MainWindow::Splitter1Moved);
}

void MainWindow::CreateStatusBar() {
  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  auto makePanel = [this](const char* name) {
    auto* panel = new QLabel;
    panel->setObjectName(QLatin1String(name));
    panel->setFixedWidth(100);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    StatusBar1->addWidget(panel);
    return panel;
  };
  StatusPanel0 = makePanel("StatusPanel0");
  StatusPanel1 = makePanel("StatusPanel1");
  StatusPanel2 = makePanel("StatusPanel2");
}

void MainWindow::CreateDialogs() {
  auto makeDialog = [this](const QString& title, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(this, title);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Names are matched without regard to case, as the catalogs' home system
    // did; the details after the description stay hidden.
    dialog->setNameFilters({QStringLiteral("*.KT (*.[Kk][Tt])"), QStringLiteral("*.* (*)")});
    dialog->setDefaultSuffix(QStringLiteral("KT"));
    return dialog;
  };
  OpenDialog1 = makeDialog(QStringLiteral("打开一个KT文件"), QFileDialog::AcceptOpen);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 = makeDialog(QStringLiteral("保存一个KT文件"), QFileDialog::AcceptSave);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
}

// --- Errors ----------------------------------------------------------------

void MainWindow::ShowStandardError(const QString& message) {
  if (errorReporter_) {
    errorReporter_(message);
  } else {
    tallyscope::ui::ShowStandardErrorBox(this, message);
  }
}

void MainWindow::Guard(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ShowStandardError(ErrorText(error.what()));
  }
}

// --- Opening ---------------------------------------------------------------

void MainWindow::optn1Click() {
  Guard([this] {
    if (!openDialogFileName_.isEmpty()) OpenDialog1->selectFile(openDialogFileName_);
    if (!dialogRunner_(*OpenDialog1)) return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    openDialogFileName_ = chosen.first();
    OpenCatalogSteps(openDialogFileName_);
  });
}

void MainWindow::OpenCatalog(const QString& treeFile) {
  Guard([&] { OpenCatalogSteps(treeFile); });
}

void MainWindow::OpenCatalogSteps(const QString& treeFile) {
  RequestedTreeFile = treeFile;
  CurrentFolderNode = kNoNode;
  RootNode = kNoNode;
  LoadingTree = true;

  treeModel_->BeginTreeChange();
  tree_.Clear();
  treeModel_->SetListedNode(kNoNode);
  EmptyEntryList();
  listModel_->SetRowCount(0);
  const std::string path = LocalPath(treeFile);
  try {
    tallyscope::LoadTreeFile(path, tree_);
  } catch (...) {
    DetectFlavour();
    treeModel_->EndTreeChange();
    throw;
  }
  DetectFlavour();
  treeModel_->EndTreeChange();

  LoadingTree = false;
  CurrentTreeFile = treeFile;
  StatusPanel0->setText(treeFile);
  if (tree_.Empty()) throw CatalogError("Invalid index");
  TreeView1->expand(treeModel_->IndexOf(0));
  RootNode = 0;
  SelectNode(0);
  TreeView1->setFocus();
}

void MainWindow::DetectFlavour() {
  std::string listSample;
  const std::string listFile = tallyscope::ListFilePathFor(LocalPath(RequestedTreeFile));
  if (!tallyscope::TryReadFilePrefix(listFile, tallyscope::kListFileSampleBytes, listSample)) {
    listSample.clear();
  }
  flavour_ = tallyscope::DetectCatalogFlavour(tree_.Storage(), listSample);
  // Without a list file the path flavour is a guess; it is made again once
  // the list file can be read.
  flavourSettled_ = !listSample.empty();
  treeModel_->SetFlavour(flavour_);
  listModel_->SetEncoding(flavour_.encoding);
}

// --- Listing ---------------------------------------------------------------

NodeIndex MainWindow::SelectedNode() const {
  return FolderTreeModel::NodeOf(TreeView1->selectionModel()->currentIndex());
}

void MainWindow::SelectNode(NodeIndex node) {
  const QModelIndex at = treeModel_->IndexOf(node);
  if (!at.isValid()) return;
  TreeView1->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
  TreeView1->scrollTo(at);
}

void MainWindow::EmptyEntryList() {
  EntryList.clear();
  EntryList.shrink_to_fit();
}

void MainWindow::TreeView1Change() { Guard([this] { TreeView1Click(); }); }

void MainWindow::TreeView1Click() {
  if (LoadingTree) return;
  EmptyEntryList();
  if (tree_.Empty()) return;
  const NodeIndex selected = SelectedNode();
  if (selected == kNoNode) return;

  listModel_->SetRowCount(0);
  if (!flavourSettled_) {
    DetectFlavour();
    treeModel_->RefreshAll();
    TreeView1->viewport()->update();
  }
  CurrentFolderNode = selected;
  treeModel_->SetListedNode(selected);
  RootNode = 0;

  const tallyscope::SpecialIcons special{FolderIconIndex, OpenFolderIconIndex, ZipIconIndex};
  tallyscope::FolderListing listing =
      tallyscope::ListFolder(tree_, selected, tallyscope::ListFilePathFor(LocalPath(CurrentTreeFile)),
                             flavour_, special, IconCache, &listFileIndex_);
  EntryList = std::move(listing.entries);
  Edit2->setText(QString::fromStdString(tallyscope::ToUtf8(listing.address, flavour_.encoding)));
  if (listing.ioError) throw CatalogError(*listing.ioError);

  listModel_->SetRowCount(static_cast<int>(EntryList.size()));
  StatusPanel1->setText(QString::number(listing.folderCount) + QStringLiteral("个文件夹"));
  StatusPanel2->setText(QString::number(static_cast<long long>(EntryList.size()) -
                                        listing.folderCount) +
                        QStringLiteral("个文件"));
}

// --- Entry list ------------------------------------------------------------

QAbstractItemView* MainWindow::ActiveListView() const {
  if (ListView1->currentWidget() == ListView1Details) return ListView1Details;
  return ListView1Icons;
}

int MainWindow::SelectedRow() const {
  int lowest = -1;
  for (const QModelIndex& index : ListView1Icons->selectionModel()->selectedIndexes()) {
    if (lowest == -1 || index.row() < lowest) lowest = index.row();
  }
  return lowest;
}

NodeIndex MainWindow::EnterableChildOfRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= EntryList.size()) return kNoNode;
  const tallyscope::EntryRow& entry = EntryList[static_cast<size_t>(row)];
  const tallyscope::SpecialIcons special{FolderIconIndex, OpenFolderIconIndex, ZipIconIndex};
  if (!tallyscope::IsEnterableRow(entry.iconIndex, special)) return kNoNode;
  if (CurrentFolderNode == kNoNode || CurrentFolderNode >= tree_.Size()) return kNoNode;
  return tallyscope::ChildWithName(tree_, CurrentFolderNode, entry.name);
}

void MainWindow::ListView1DblClick() {
  Guard([this] {
    if (listModel_->RowCount() == 0) return;
    const NodeIndex child = EnterableChildOfRow(SelectedRow());
    if (child != kNoNode) SelectNode(child);
  });
}

void MainWindow::open1Click() {
  Guard([this] {
    const bool listFocused = ListView1Icons->hasFocus() || ListView1Details->hasFocus();
    const bool treeFocused = TreeView1->hasFocus();
    NodeIndex target = kNoNode;
    if (listFocused) {
      if (listModel_->RowCount() == 0) return;
      target = EnterableChildOfRow(SelectedRow());
    } else if (treeFocused) {
      target = SelectedNode();
    }
    if (target == kNoNode) return;
    const std::vector<std::string> arguments = tallyscope::NewInstanceArguments(
        LocalPath(QCoreApplication::applicationFilePath()), LocalPath(RequestedTreeFile),
        tallyscope::AbsoluteIndex(tree_, target));
    QStringList rest;
    for (size_t k = 1; k < arguments.size(); ++k) rest << QFile::decodeName(arguments[k].c_str());
    launcher_(QFile::decodeName(arguments.front().c_str()), rest);
  });
}

void MainWindow::icon1Click() {
  ListView1Icons->setViewMode(QListView::IconMode);
  ListView1Icons->setIconSize(QSize(32, 32));
  // Cells of a fixed grid, two lines of caption each.
  ListView1Icons->setGridSize(QSize(100, 72));
  ListView1Icons->setFlow(QListView::LeftToRight);
  ListView1Icons->setWrapping(true);
  ListView1Icons->setWordWrap(true);
  ListView1Icons->setUniformItemSizes(false);
  ListView1Icons->setMovement(QListView::Static);
  ListView1Icons->setResizeMode(QListView::Adjust);
  ListView1->setCurrentWidget(ListView1Icons);
}

void MainWindow::smallicon1Click() {
  ListView1Icons->setViewMode(QListView::ListMode);
  ListView1Icons->setIconSize(QSize(16, 16));
  ListView1Icons->setGridSize(QSize());
  ListView1Icons->setUniformItemSizes(false);
  ListView1Icons->setFlow(QListView::LeftToRight);
  ListView1Icons->setWrapping(true);
  ListView1Icons->setWordWrap(false);
  ListView1Icons->setSpacing(2);
  ListView1->setCurrentWidget(ListView1Icons);
}

void MainWindow::list1Click() {
  ListView1Icons->setViewMode(QListView::ListMode);
  ListView1Icons->setIconSize(QSize(16, 16));
  ListView1Icons->setGridSize(QSize());
  ListView1Icons->setUniformItemSizes(false);
  ListView1Icons->setFlow(QListView::TopToBottom);
  ListView1Icons->setWrapping(true);
  ListView1Icons->setWordWrap(false);
  ListView1Icons->setSpacing(0);
  ListView1->setCurrentWidget(ListView1Icons);
}

void MainWindow::report1Click() { ListView1->setCurrentWidget(ListView1Details); }

void MainWindow::N1Click() {
  listModel_->Refresh();
  ActiveListView()->viewport()->update();
}

// --- Window commands -------------------------------------------------------

void MainWindow::create1Click() {
  Guard([this] {
    if (onCreate) onCreate();
  });
}

void MainWindow::find1Click() {
  if (findWindow_ == nullptr) return;
  findWindow_->show();
  findWindow_->raise();
  findWindow_->activateWindow();
}

void MainWindow::help2Click() {
  if (aboutWindow_ == nullptr) return;
  aboutWindow_->show();
  aboutWindow_->raise();
  aboutWindow_->activateWindow();
}

void MainWindow::close1Click() { close(); }

int MainWindow::FolderPaneWidth() const { return Splitter1->sizes().value(0); }

void MainWindow::SetFolderPaneWidth(int width) {
  // The pane never disappears completely: 0 becomes 1.
  width = std::max(width, 1);
  const int total = std::max(Splitter1->width() - Splitter1->handleWidth(), width);
  Splitter1->setSizes({width, std::max(total - width, 0)});
}

void MainWindow::Splitter1Moved(int) {
  // Dragged to 3 pixels or narrower, the folder pane closes.
  if (FolderPaneWidth() <= 3) SetFolderPaneWidth(1);
}

void MainWindow::SpeedButton4Click() { SetFolderPaneWidth(FolderPaneWidth() > 1 ? 1 : 300); }

void MainWindow::Label3Click() { SetFolderPaneWidth(1); }

void MainWindow::SpeedButton5Click() {
  const NodeIndex selected = SelectedNode();
  if (selected == kNoNode) return;
  const NodeIndex parent = tree_.Parent(selected);
  if (parent != kNoNode) SelectNode(parent);
}

void MainWindow::FormResize() {
  const int outerWidth = frameGeometry().width();
  SetFolderPaneWidth(outerWidth / 2);
  StatusPanel0->setFixedWidth(std::max(outerWidth - 200, 0));
  Ppath->resize(std::max(outerWidth - 100, 0), Ppath->height());
}

void MainWindow::FormActivate() {
  if (CommandLineHandled || commandLine_.value(0).isEmpty()) return;
  Guard([this] {
    OpenCatalogSteps(commandLine_.value(0));
    CommandLineHandled = true;
    const QString indexText = commandLine_.value(1);
    if (!indexText.isEmpty()) {
      const tallyscope::IndexParameter index =
          tallyscope::ParseIndexParameter(indexText.toStdString(), tree_.Size());
      if (!index.error.empty()) throw CatalogError(index.error);
      SelectNode(index.node);
    }
    TreeView1->setFocus();
  });
}

// --- Events ----------------------------------------------------------------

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
      QueueFormActivate();
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void MainWindow::QueueFormActivate() {
  if (activationHandled_) return;
  activationHandled_ = true;
  QMetaObject::invokeMethod(this, &MainWindow::FormActivate, Qt::QueuedConnection);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormResize();
  if (onRegisterFileType) Guard([this] { onRegisterFileType(); });
  // Showing the window activates it, also where no window manager says so.
  QueueFormActivate();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  EmptyEntryList();
  listModel_->SetRowCount(0);
  AbortScan = true;
  emit formClosing();
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit2 && event->type() == QEvent::FocusIn) {
    // The address box does not select its text when it gets the focus.
    QMetaObject::invokeMethod(Edit2, &QLineEdit::deselect, Qt::QueuedConnection);
  }
  if (watched == Label3 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label3Click();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
