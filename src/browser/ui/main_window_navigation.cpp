// Moving about a catalog the way file managers do: the address box (Enter
// goes to the folder typed, with completion of folder names), back and
// forward through the folders listed in this window, sorting the entry list
// by a column, and stopping a running scan from the progress panel.
#include <QAction>
#include <QCompleter>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStringListModel>
#include <QTreeView>

#include "browser/address_lookup.h"
#include "browser/entry_order.h"
#include "browser/ui/entry_list_model.h"
#include "browser/ui/main_window.h"
#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/folder_paths.h"
#include "widgets/elided_label.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

using tallyscope::kNoNode;
using tallyscope::NodeIndex;

namespace {

// How long the status bar names a folder it could not show.
constexpr int kStatusMessageMs = 8000;
// Completions offered at once; a folder with more sub-folders narrows down
// as the user types on.
constexpr size_t kMaxCompletions = 500;

}  // namespace

void MainWindow::ConnectNavigation() {
  connect(addressEdit_, &QLineEdit::returnPressed, this, &MainWindow::GoToAddress);
  addressCompletions_ = new QStringListModel(this);
  addressCompleter_ = new QCompleter(addressCompletions_, this);
  addressCompleter_->setObjectName(QStringLiteral("addressCompleter"));
  addressCompleter_->setCaseSensitivity(Qt::CaseInsensitive);
  addressCompleter_->setCompletionMode(QCompleter::PopupCompletion);
  addressCompleter_->setMaxVisibleItems(12);
  addressCompleter_->popup()->setFont(SongFont());
  addressEdit_->setCompleter(addressCompleter_);
  // The line edit asks its completer only after this signal, so the
  // candidates are always those of the text just typed.
  connect(addressEdit_, &QLineEdit::textEdited, this, &MainWindow::UpdateAddressCompletions);

  auto addWindowAction = [this](QKeySequence keys, void (MainWindow::*slot)()) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  backAction_ = addWindowAction(QKeySequence(Qt::ALT | Qt::Key_Left), &MainWindow::GoBack);
  backAction_->setObjectName(QStringLiteral("backAction"));
  forwardAction_ = addWindowAction(QKeySequence(Qt::ALT | Qt::Key_Right), &MainWindow::GoForward);
  forwardAction_->setObjectName(QStringLiteral("forwardAction"));
  cancelScanAction_ =
      addWindowAction(QKeySequence(Qt::Key_Escape), &MainWindow::RequestScanCancel);
  cancelScanAction_->setObjectName(QStringLiteral("cancelScanAction"));
  cancelScanAction_->setEnabled(false);
  for (QWidget* viewport : {entryIconView_->viewport(), entryDetailsView_->viewport(),
                            folderTree_->viewport()}) {
    viewport->installEventFilter(this);
  }

  QHeaderView* columns = entryDetailsView_->header();
  connect(columns, &QHeaderView::sortIndicatorChanged, this, &MainWindow::SortEntries);
  connect(cancelScanButton_, &QPushButton::clicked, this, &MainWindow::RequestScanCancel);
}

// --- The address box -----------------------------------------------------------

tallyscope::AddressRoots MainWindow::AddressRootsOfCatalog() {
  if (addressRoots_) return *addressRoots_;
  tallyscope::AddressRoots roots;
  if (!tree_.Empty()) roots.address = tallyscope::AddressText(tree_, 0, flavour_);
  const std::string first = FirstListHeaderLine();
  if (first.starts_with(tallyscope::kHeaderPrefix)) {
    roots.headerPath = first.substr(tallyscope::kHeaderPrefix.size());
  }
  // Without a list file the full path is unknown; it is looked for again
  // next time.
  if (!roots.headerPath.empty()) addressRoots_ = roots;
  return roots;
}

void MainWindow::SayFolderUnknown(const std::string& path) {
  statusBar()->showMessage(tr("目录中没有这个文件夹: ") +
                               QString::fromStdString(tallyscope::ToUtf8(path, flavour_.encoding)),
                           kStatusMessageMs);
}

void MainWindow::GoToAddress() {
  Guard([this] {
    if (addressCompleter_->popup()->isVisible()) addressCompleter_->popup()->hide();
    const std::string typed =
        tallyscope::FromUtf8(addressEdit_->text().toStdString(), flavour_.encoding);
    if (tallyscope::Trim(typed).empty()) return;
    if (tree_.Empty() || loadingTree_) {
      SayFolderUnknown(typed);
      return;
    }
    const NodeIndex node = tallyscope::FindFolderByAddress(tree_, typed, AddressRootsOfCatalog());
    if (node == kNoNode) {
      SayFolderUnknown(typed);
      addressEdit_->selectAll();
      return;
    }
    statusBar()->clearMessage();
    if (node == SelectedNode()) {
      addressEdit_->setText(QString::fromStdString(
          tallyscope::ToUtf8(tallyscope::AddressText(tree_, node, flavour_), flavour_.encoding)));
    } else {
      SelectNode(node);
    }
    ActiveEntryView()->setFocus();
  });
}

void MainWindow::UpdateAddressCompletions(const QString& typed) {
  QStringList texts;
  if (!tree_.Empty() && !loadingTree_) {
    const std::string bytes = tallyscope::FromUtf8(typed.toStdString(), flavour_.encoding);
    for (const std::string& text :
         tallyscope::CompleteAddress(tree_, bytes, AddressRootsOfCatalog(), kMaxCompletions)) {
      texts << QString::fromStdString(tallyscope::ToUtf8(text, flavour_.encoding));
    }
  }
  addressCompletions_->setStringList(texts);
}

// --- Back and forward ------------------------------------------------------------

void MainWindow::GoBack() {
  Guard([this] {
    if (loadingTree_) return;
    const NodeIndex node = history_.Back();
    if (node != kNoNode) SelectNode(node);
  });
}

void MainWindow::GoForward() {
  Guard([this] {
    if (loadingTree_) return;
    const NodeIndex node = history_.Forward();
    if (node != kNoNode) SelectNode(node);
  });
}

bool MainWindow::HandleHistoryButton(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick) {
    return false;
  }
  const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
  if (button != Qt::BackButton && button != Qt::ForwardButton) return false;
  // The press moves; its release and a quick second press do nothing else
  // (the views would otherwise select the row under the pointer).
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    if (button == Qt::BackButton) {
      GoBack();
    } else {
      GoForward();
    }
  }
  return true;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (HandleHistoryButton(event)) {
    event->accept();
    return;
  }
  QMainWindow::mousePressEvent(event);
}

// --- Sorting -------------------------------------------------------------------------

void MainWindow::SortEntries(int column, Qt::SortOrder order) {
  // A new listing clears the header's arrow; its rows are already in the
  // catalog's order.
  if (column < 0) return;
  if (column == tallyscope::ui::EntryListModel::kTimeColumn) {
    entryModel_->SortRowsByTime(order == Qt::DescendingOrder);
  } else {
    const auto key = column == 0 ? tallyscope::EntrySortKey::Name : tallyscope::EntrySortKey::Size;
    entryModel_->SortRows(key, order == Qt::DescendingOrder);
  }
  QAbstractItemView* view = ActiveEntryView();
  if (view->currentIndex().isValid()) view->scrollTo(view->currentIndex());
}

// --- Stopping a scan -----------------------------------------------------------------

void MainWindow::RequestScanCancel() {
  if (!progressPanel_->isVisible()) return;
  cancelScanButton_->setEnabled(false);
  cancelScanAction_->setEnabled(false);
  emit scanCancelRequested();
}

void MainWindow::PlaceCancelButton() {
  const QRect inside = progressPanel_->rect();
  const QSize size = cancelScanButton_->size();
  cancelScanButton_->move(inside.right() - size.width() - 6,
                          inside.top() + (inside.height() - size.height()) / 2);
}

}  // namespace tallyscope::ui
