// The main window's construction: menus, the three bands of tool bars, the
// folder pane and the entry views, the status bar and the open dialog. Built
// once, by the constructor; every widget's object name says its role.
#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/ui/entry_list_model.h"
#include "browser/ui/folder_tree_model.h"
#include "browser/ui/main_window.h"
#include "browser/ui/menu_size_style.h"
#include "widgets/catalog_file_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/full_height_rows.h"
#include "widgets/readable_colour.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

namespace {

// Pictures of the program's own image list, by their index in it.
QIcon ProgramImage(int index) {
  // Only the indices listed here map to a theme icon. Any other index falls to the default and
  // yields an empty QIcon, so a button or item built with it shows no picture.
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

// Places a borderless tool button at a fixed spot on a parent that has no layout: x is its left
// edge and width its width in pixels, and the height is fixed at 22. Callers chain the x values so
// the buttons sit side by side, and each parent panel must be wide enough for the last one.
QToolButton* MakeFlatButton(QWidget* parent, const char* name, const QString& caption,
                            const QIcon& glyph, int x, int width) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setIcon(glyph);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  // Clicking the button leaves keyboard focus where it was, in the tree or the entry views.
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(x, 0, width, 22);
  return button;
}

// Black text, as the tree and the list have (lightened where the palette's
// background is dark); the selection stays visible while the view has no
// focus.
void SetViewPalette(QAbstractItemView* view) {
  // The palette is a copy, so the changes below take effect only once it is set back on the view.
  QPalette palette = view->palette();
  palette.setColor(QPalette::Text, ReadableOn(Qt::black, palette.color(QPalette::Base)));
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    // Copies the active highlight colours into the inactive group. Without this, a selection turns
    // pale or hard to see as soon as focus moves to another widget.
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  view->setPalette(palette);
}

}  // namespace

// Returns the menu bar without placing it; BuildToolBars later puts it into the first band.
// BuildToolBars also uses entryMenu_, which is created only here, so this method must run first.
QMenuBar* MainWindow::BuildMenus() {
  // A single style object serves the bar and every menu. QWidget::setStyle does not take
  // ownership, so the window is made its parent and deletes it.
  auto* menuStyle = new MenuSizeStyle;
  menuStyle->setParent(this);

  auto* menuBar = new QMenuBar;
  menuBar->setObjectName(QStringLiteral("menuBar"));
  // Keeps the bar as an ordinary widget inside the window, which it must be, because it is put
  // into a tool bar band rather than handed to the platform's global menu.
  menuBar->setNativeMenuBar(false);
  menuBar->setStyle(menuStyle);

  // A valid size is recorded in the shared style for this caption. Passing none, whose size is
  // invalid, leaves the item sized by its content.
  auto addMenu = [&](const char* name, const QString& caption, QSize size) {
    QMenu* menu = menuBar->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->setStyle(menuStyle);
    menu->setFont(SongFont());
    if (size.isValid()) menuStyle->SetItemSize(caption, size);
    return menu;
  };
  auto addItem = [&](QMenu* menu, const char* name, const QString& caption, int image,
                     QSize size) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    // A negative image means no icon. Callers pass -1 for items that have no picture.
    if (image >= 0) action->setIcon(ProgramImage(image));
    if (size.isValid()) menuStyle->SetItemSize(caption, size);
    return action;
  };
  // A default-constructed QSize is (-1, -1) and so invalid; passing it skips SetItemSize.
  const QSize none;

  // The leading and trailing spaces in these captions are part of the text. They widen items that
  // are sized by content, and the same strings are what SetItemSize receives.
  QMenu* fileMenu = addMenu("fileMenu", tr("  文件 (&F)"), QSize(80, 20));
  openAction_ = addItem(fileMenu, "openAction", tr("打开KT文件 ......        "), 26, {100, 20});
  createAction_ = addItem(fileMenu, "createAction", tr("新建KT文件 ......        "), 28, {100, 20});
  // Sized by its content, so that the menu shows its shortcut.
  compareAction_ = addItem(fileMenu, "compareAction", tr("比较KT文件 ......        "), -1, none);
  compareAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  collectionAction_ =
      addItem(fileMenu, "collectionAction", tr("在所有目录中查找 ......        "), -1, none);
  collectionAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  duplicatesAction_ = addItem(fileMenu, "duplicatesAction", tr("重复文件和备份覆盖 ......        "), -1, none);
  // Filled from the remembered state each time it opens.
  recentMenu_ = fileMenu->addMenu(tr("最近打开的KT文件"));
  recentMenu_->setObjectName(QStringLiteral("recentMenu"));
  recentMenu_->setFont(SongFont());
  recentMenu_->setStyle(menuStyle);
  connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
  propertiesAction_ = addItem(fileMenu, "propertiesAction", tr("属性 ......"), -1, none);
  // Starts disabled, and nothing in this file enables it.
  propertiesAction_->setEnabled(false);
  closeAction_ = addItem(fileMenu, "closeAction", tr("关闭  "), -1, none);
  QMenu* editMenu = addMenu("editMenu", tr(" 编辑 (&E)"), QSize(80, 20));
  findAction_ = addItem(editMenu, "findAction", tr("查找  ......"), 6, {80, 20});
  folderPaneAction_ = addItem(editMenu, "folderPaneAction", tr("文件夹"), -1, none);
  QMenu* viewMenu = addMenu("viewMenu", tr(" 视图 (&V)"), none);
  largeIconsAction_ = addItem(viewMenu, "largeIconsAction", tr("图标"), -1, none);
  listAction_ = addItem(viewMenu, "listAction", tr("列表"), -1, none);
  smallIconsAction_ = addItem(viewMenu, "smallIconsAction", tr("平铺"), -1, none);
  detailsAction_ = addItem(viewMenu, "detailsAction", tr("详细信息"), -1, none);
  // The language submenu is appended last, after a separator that BuildLanguageMenu adds.
  BuildLanguageMenu(viewMenu);
  QMenu* helpMenu = addMenu("helpMenu", tr(" 帮助  (&H)"), QSize(80, 20));
  aboutAction_ = addItem(helpMenu, "aboutAction", tr("关于.. .... "), 58, {80, 20});

  // The keys of desktop programs, shown in the menus.
  openAction_->setShortcut(QKeySequence::Open);
  createAction_->setShortcut(QKeySequence::New);
  // Both keys trigger the action; the menu shows the first one.
  findAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)});
  aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
  // The view style on show is checked.
  auto* viewStyles = new QActionGroup(this);
  for (QAction* action : {largeIconsAction_, listAction_, smallIconsAction_, detailsAction_}) {
    action->setCheckable(true);
    viewStyles->addAction(action);
  }
  // Matches the entry view shown at start, which BuildEntryViews sets to the details view.
  detailsAction_->setChecked(true);

  // This menu is not in the menu bar. It serves as the drop-down of viewMenuButton and holds its
  // own view-style actions, separate from those in the view menu.
  entryMenu_ = new QMenu(this);
  entryMenu_->setObjectName(QStringLiteral("entryMenu"));
  entryMenu_->setFont(SongFont());
  auto addPopupItem = [this](const char* name, const QString& caption) {
    QAction* action = entryMenu_->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  openInNewInstanceAction_ = addPopupItem("openInNewInstanceAction", tr("打开(&O)"));
  largeIconsPopupAction_ = addPopupItem("largeIconsPopupAction", tr("图标(&I)"));
  listPopupAction_ = addPopupItem("listPopupAction", tr("列表(&L)"));
  smallIconsPopupAction_ = addPopupItem("smallIconsPopupAction", tr("平铺(&S)"));
  detailsPopupAction_ = addPopupItem("detailsPopupAction", tr("详细信息(&R)"));
  refreshAction_ = addPopupItem("refreshAction", tr("刷新"));
  copyPathAction_ = addPopupItem("copyPathAction", tr("复制完整路径"));
  copyPathAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

  folderTreeMenu_ = new QMenu(this);
  folderTreeMenu_->setObjectName(QStringLiteral("folderTreeMenu"));
  folderTreeMenu_->setFont(SongFont());
  // The same action object is shared with the file menu, so enabling or disabling it changes both
  // menus at once.
  folderTreeMenu_->addAction(propertiesAction_);
  return menuBar;
}

// The three bands are stacked in one widget that takes the window's menu-widget slot, so the menu
// bar, the buttons and the address box all sit above the central widget.
void MainWindow::BuildToolBars(QMenuBar* menuBar) {
  auto* coolBar = new QWidget;
  coolBar->setObjectName(QStringLiteral("toolBarArea"));
  auto* bands = new QVBoxLayout(coolBar);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  auto makeBand = [&](const char* name, int minimumHeight) {
    // The count includes the separator lines as well as the bands. Either way it is zero only
    // before the first band, so every band except the first gets a line above it.
    if (bands->count() > 0) {
      // The bands are set off from one another by a line, as in a cool bar.
      auto* line = new QFrame(coolBar);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      bands->addWidget(line);
    }
    auto* band = new QToolBar(coolBar);
    band->setObjectName(QLatin1String(name));
    band->setMovable(false);
    band->setFloatable(false);
    band->setMinimumHeight(minimumHeight);
    band->setIconSize(QSize(16, 16));
    bands->addWidget(band);
    return band;
  };
  QToolBar* menuBand = makeBand("menuBand", 22);
  QToolBar* buttonBand = makeBand("buttonBand", 22);
  QToolBar* addressBand = makeBand("addressBand", 23);

  // The menu bar built by BuildMenus lives inside the first band, not in the window's own menu-bar
  // slot.
  menuBand->addWidget(menuBar);

  auto* buttons = new QWidget;
  buttons->setObjectName(QStringLiteral("buttonPanel"));
  // Fits the four buttons placed below exactly: 0+60, 60+60, 120+61 and 182+70, so the last one
  // ends at 252.
  buttons->setFixedSize(252, 22);
  openButton_ = MakeFlatButton(buttons, "openButton", tr("打开"), ProgramImage(26), 0, 60);
  openButton_->setToolTip(tr("打开一个KT文件"));
  createButton_ = MakeFlatButton(buttons, "createButton", tr("新建"), ProgramImage(28), 60, 60);
  createButton_->setToolTip(tr("创建一个KT和一个KL文件"));
  findButton_ = MakeFlatButton(buttons, "findButton", tr("查找"), ProgramImage(6), 120, 61);
  folderPaneButton_ = MakeFlatButton(buttons, "folderPaneButton", tr("文件夹"),
                                     QIcon::fromTheme(QStringLiteral("folder")), 182, 70);
  buttonBand->addWidget(buttons);

  auto* separator = new QFrame;
  separator->setObjectName(QStringLiteral("buttonSeparator"));
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  separator->setFixedSize(8, 22);
  buttonBand->addWidget(separator);

  auto* viewMenuButton = new QToolButton;
  viewMenuButton->setObjectName(QStringLiteral("viewMenuButton"));
  viewMenuButton->setIcon(ProgramImage(0));
  viewMenuButton->setToolTip(tr("视图"));
  viewMenuButton->setAutoRaise(true);
  viewMenuButton->setMenu(entryMenu_);
  // In this mode the arrow opens entryMenu_, while the main part of the button only emits clicked;
  // nothing here connects that signal.
  viewMenuButton->setPopupMode(QToolButton::MenuButtonPopup);
  viewMenuButton->setFocusPolicy(Qt::NoFocus);
  viewMenuButton->setFixedSize(44, 22);
  buttonBand->addWidget(viewMenuButton);

  auto* upPanel = new QWidget;
  upPanel->setObjectName(QStringLiteral("upPanel"));
  upPanel->setFixedSize(60, 22);
  // The up button gets its own 60 by 22 panel, because MakeFlatButton positions buttons by
  // geometry inside a parent.
  upButton_ = MakeFlatButton(upPanel, "upButton", tr("向上"),
                             QIcon::fromTheme(QStringLiteral("go-up")), 0, 60);
  buttonBand->addWidget(upPanel);

  auto* addressLabel = new QLabel(tr("  地 址："));
  addressLabel->setObjectName(QStringLiteral("addressLabel"));
  addressLabel->setFixedSize(60, 19);
  addressBand->addWidget(addressLabel);
  addressEdit_ = new QLineEdit;
  addressEdit_->setObjectName(QStringLiteral("addressEdit"));
  addressEdit_->setFixedHeight(19);
  // The address box fills the band whatever the window's width.
  addressEdit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The window's eventFilter sees the address box's events before the box itself handles them.
  addressEdit_->installEventFilter(this);
  addressBand->addWidget(addressEdit_);

  // Replaces the menu-bar slot with the whole band area built above.
  setMenuWidget(coolBar);
}

// Uses treeModel_ and entryModel_, which must already exist when the views are given them, and
// addressEdit_ from BuildToolBars for the tab order at the end.
void MainWindow::BuildPanes() {
  auto* client = new QWidget;
  client->setObjectName(QStringLiteral("clientPanel"));
  auto* clientLayout = new QHBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  paneSplitter_ = new QSplitter(Qt::Horizontal);
  paneSplitter_->setObjectName(QStringLiteral("paneSplitter"));
  paneSplitter_->setHandleWidth(7);
  paneSplitter_->setChildrenCollapsible(false);
  clientLayout->addWidget(paneSplitter_);

  auto* folderPane = new QWidget;
  folderPane->setObjectName(QStringLiteral("folderPane"));
  auto* pane = new QVBoxLayout(folderPane);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(0);
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("folderPaneHeader"));
  header->setFixedHeight(18);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(0);
  auto* title = new QLabel(tr("文件夹"));
  title->setObjectName(QStringLiteral("folderPaneTitle"));
  title->setFixedSize(49, 17);
  title->setAlignment(Qt::AlignCenter);
  // A plain label has no click signal, so its clicks can reach the window only through the event
  // filter installed below.
  auto* closeMark = new QLabel(QStringLiteral("X "));
  closeMark->setObjectName(QStringLiteral("folderPaneCloseMark"));
  closeMark->setFixedSize(18, 18);
  closeMark->setToolTip(tr("关闭文件夹窗格"));
  QFont markFont = SongFont(16);
  markFont.setBold(true);
  closeMark->setFont(markFont);
  closeMark->setCursor(Qt::PointingHandCursor);
  closeMark->installEventFilter(this);
  folderPaneCloseMark_ = closeMark;
  headerLayout->addWidget(title);
  headerLayout->addStretch(1);
  headerLayout->addWidget(closeMark);
  pane->addWidget(header);

  folderTree_ = new QTreeView;
  folderTree_->setObjectName(QStringLiteral("folderTree"));
  folderTree_->setHeaderHidden(true);
  folderTree_->setIndentation(23);
  folderTree_->setUniformRowHeights(true);
  // Reached with Tab as well as by a click, so that the keyboard alone can
  // browse.
  folderTree_->setFocusPolicy(Qt::StrongFocus);
  folderTree_->setSelectionMode(QAbstractItemView::SingleSelection);
  folderTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  folderTree_->setIconSize(QSize(16, 16));
  folderTree_->setContextMenuPolicy(Qt::CustomContextMenu);
  SetViewPalette(folderTree_);
  // The tree shows whatever treeModel_ holds when this runs; the model is not created here.
  folderTree_->setModel(treeModel_);
  KeepRowsFullHeight(*folderTree_);
  folderTree_->installEventFilter(this);
  pane->addWidget(folderTree_, 1);
  // Together with setChildrenCollapsible(false), a minimum of 1 lets the pane be dragged very
  // narrow but never collapsed to nothing.
  folderPane->setMinimumWidth(1);

  // Must run before entryViews_ is added to the layout below, since it creates that widget.
  BuildEntryViews();

  // The entry views, and above them a note that says why the list shows no
  // files when the list file cannot be read.
  auto* entryArea = new QWidget;
  entryArea->setObjectName(QStringLiteral("entryArea"));
  auto* entryLayout = new QVBoxLayout(entryArea);
  entryLayout->setContentsMargins(0, 0, 0, 0);
  entryLayout->setSpacing(0);
  entryListNote_ = new QLabel;
  entryListNote_->setObjectName(QStringLiteral("entryListNote"));
  entryListNote_->setWordWrap(true);
  entryListNote_->setMargin(4);
  entryListNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The note is hidden until it is needed, and the views then take the whole area.
  entryListNote_->hide();
  entryLayout->addWidget(entryListNote_);
  entryLayout->addWidget(entryViews_, 1);

  paneSplitter_->addWidget(folderPane);
  paneSplitter_->addWidget(entryArea);
  // When the window is resized, only the entry area grows or shrinks; the folder pane keeps its
  // width.
  paneSplitter_->setStretchFactor(0, 0);
  paneSplitter_->setStretchFactor(1, 1);
  // Gives the folder pane 249 and the entry area 633 − 249 − 7 = 377 pixels. The 7 matches the
  // handle width set above, so the three parts add up to 633.
  paneSplitter_->setSizes({249, 633 - 249 - 7});
  setCentralWidget(client);

  // The panel is a child of client but is in no layout, so it floats over the splitter at a fixed
  // geometry and is shown only when needed.
  progressPanel_ = new ElidedLabel(Qt::ElideMiddle, client);
  progressPanel_->setObjectName(QStringLiteral("progressPanel"));
  progressPanel_->setGeometry(50, 168, 529, 41);
  progressPanel_->setFrameShape(QFrame::Panel);
  progressPanel_->setFrameShadow(QFrame::Raised);
  progressPanel_->setAutoFillBackground(true);
  progressPanel_->setAlignment(Qt::AlignCenter);
  cancelScanButton_ = new QPushButton(tr("取消"), progressPanel_);
  cancelScanButton_->setObjectName(QStringLiteral("cancelScanButton"));
  cancelScanButton_->setFixedSize(60, 25);
  cancelScanButton_->setFocusPolicy(Qt::NoFocus);
  cancelScanButton_->setToolTip(tr("停止扫描 (Esc)"));
  // The window shows the wait cursor while it scans; the button stays a
  // thing to click.
  cancelScanButton_->setCursor(Qt::ArrowCursor);
  // The path and the counts keep clear of the button.
  progressPanel_->setContentsMargins(0, 0, 60 + 8, 0);
  // The window's eventFilter sees the panel's events, as it does for the other filtered widgets.
  progressPanel_->installEventFilter(this);
  progressPanel_->hide();

  // Each call puts its second widget right after its first in the Tab chain: address, folder tree,
  // details view, icon view.
  setTabOrder(addressEdit_, folderTree_);
  setTabOrder(folderTree_, entryDetailsView_);
  setTabOrder(entryDetailsView_, entryIconView_);
}

void MainWindow::BuildEntryViews() {
  entryViews_ = new QStackedWidget;
  entryViews_->setObjectName(QStringLiteral("entryViews"));
  entryIconView_ = new QListView;
  entryIconView_->setObjectName(QStringLiteral("entryIconView"));
  entryDetailsView_ = new QTreeView;
  entryDetailsView_->setObjectName(QStringLiteral("entryDetailsView"));
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{entryIconView_, entryDetailsView_}) {
    // Both views show the same model, so switching the stacked view changes only how the entries
    // look, not which entries are there.
    view->setModel(entryModel_);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows, so that a row selected in one style shows selected in all.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setIconSize(QSize(16, 16));
    SetViewPalette(view);
    view->installEventFilter(this);
  }
  KeepRowsFullHeight(*entryDetailsView_);
  // setModel has already given the details view its own selection model.
  // QAbstractItemView::setSelectionModel does not delete the old one, so it is deleted here by
  // hand. This must follow setModel, which would otherwise replace the shared model again.
  QItemSelectionModel* unused = entryDetailsView_->selectionModel();
  // From now on both views share the icon view's selection, so a selection made in one style is
  // still there after switching.
  entryDetailsView_->setSelectionModel(entryIconView_->selectionModel());
  delete unused;
  entryDetailsView_->setRootIsDecorated(false);
  entryDetailsView_->setItemsExpandable(false);
  entryDetailsView_->setUniformRowHeights(true);
  // The view itself does not sort on header clicks; the header only shows the indicator, and
  // sorting is left to the model.
  entryDetailsView_->setSortingEnabled(false);
  entryDetailsView_->setAllColumnsShowFocus(true);
  QHeaderView* columns = entryDetailsView_->header();
  // A click on 名称 or 大小 sorts, a second click reverses (the header turns
  // its arrow itself; the model follows, main_window_navigation.cpp).
  columns->setSectionsClickable(true);
  columns->setSortIndicatorShown(true);
  // Section -1 means no column shows an arrow until the first click.
  columns->setSortIndicator(-1, Qt::AscendingOrder);
  columns->setSectionsMovable(false);
  columns->setMinimumSectionSize(30);
  columns->setStretchLastSection(false);
  // 大小 as wide as its texts, 名称 the rest: the size stays in sight at
  // any width, and long names are shortened rather than pushing it out.
  columns->setSectionResizeMode(0, QHeaderView::Stretch);
  columns->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  entryIconView_->setUniformItemSizes(false);
  // Batched layout lays items out in steps, so a long list does not block the window while it is
  // placed.
  entryIconView_->setLayoutMode(QListView::Batched);
  entryIconView_->setMovement(QListView::Static);
  entryIconView_->setResizeMode(QListView::Adjust);
  entryViews_->addWidget(entryIconView_);
  entryViews_->addWidget(entryDetailsView_);
  // Starts in the details view, consistent with detailsAction_ being checked.
  entryViews_->setCurrentWidget(entryDetailsView_);
}

void MainWindow::BuildStatusBar() {
  statusBar()->setObjectName(QStringLiteral("statusBar"));
  // In QStatusBar::addWidget, a stretch of 0 keeps the panel at its size; only the catalog panel,
  // with stretch 1, takes up spare width.
  auto makePanel = [this](const char* name, Qt::TextElideMode elide, int stretch) {
    auto* panel = new ElidedLabel(elide);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    statusBar()->addWidget(panel, stretch);
    return panel;
  };
  // The catalog's panel gives way first when the window is narrow; its path
  // keeps its start and its file name.
  catalogPanel_ = makePanel("catalogPanel", Qt::ElideMiddle, 1);
  catalogPanel_->setMinimumWidth(0);
  catalogPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  folderCountPanel_ = makePanel("folderCountPanel", Qt::ElideRight, 0);
  folderCountPanel_->setFixedWidth(100);
  fileCountPanel_ = makePanel("fileCountPanel", Qt::ElideRight, 0);
  fileCountPanel_->setFixedWidth(100);
  catalogPanel_->setMaximumWidth(100);
  // Hidden by default and added last, so when it appears it sits to the right of the count panels.
  partialPanel_ = new QLabel(tr("不完整"));
  partialPanel_->setObjectName(QStringLiteral("partialPanel"));
  partialPanel_->setFrameShape(QFrame::Panel);
  partialPanel_->setFrameShadow(QFrame::Sunken);
  partialPanel_->setToolTip(tr("这个目录的扫描被取消了: 它只有取消之前已扫描的文件夹和文件."));
  partialPanel_->hide();
  statusBar()->addWidget(partialPanel_, 0);
}

// The dialog is created once, parented to the window, and can be reused for each open.
void MainWindow::BuildOpenDialog() {
  openDialog_ = new QFileDialog(this, tr("打开一个KT文件"));
  openDialog_->setObjectName(QStringLiteral("openDialog"));
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  ConfigureCatalogFileDialog(*openDialog_);
}

}  // namespace tallyscope::ui
