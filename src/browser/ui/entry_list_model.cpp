/*
 * Implements the entry list's table model. rows_ holds a listing in catalog order, icons_ and
 * figures_ run parallel to it, and order_ maps each shown row to its catalog position. Every row
 * lookup goes through Shown, so sorting only rewrites order_ and remaps the views' persistent
 * indexes, while SetRows and Clear reset the model and drop any sort. The time column and the size
 * tips appear only when figures_ has one entry per row.
 */
#include "browser/ui/entry_list_model.h"

#include <QLocale>
#include <algorithm>

#include "catalog/encoding.h"

namespace tallyscope::ui {

// The cache's look-up reads flavour_ when it runs, not when the model is built; SetRows stores the
// new flavour before computing icons, so a listing's extensions are read in its own encoding.
EntryListModel::EntryListModel(IconRegistry& registry, QObject* parent)
    : QAbstractTableModel(parent),
      registry_(registry),
      extensionIcons_([this](std::string_view extension) {
        return registry_.IndexForExtension(extension, flavour_.encoding);
      }) {}

// Folders take the registry's folder index; everything else goes through FileEntryIcon with the
// cached extension look-up.
int32_t EntryListModel::IconOf(const EntryRow& row) {
  if (row.kind == EntryKind::Folder) return registry_.FolderIndex();
  // An archive's extension is ".zip", whose icon is the ZIP icon.
  return FileEntryIcon(extensionIcons_, row.name, flavour_);
}

void EntryListModel::SetRows(std::vector<EntryRow> rows, const CatalogFlavour& flavour,
                             std::vector<RecordEntry> figures) {
  beginResetModel();
  flavour_ = flavour;
  rows_ = std::move(rows);
  // Figures whose count differs from the rows are dropped entirely, which also removes the time
  // column and the tips.
  figures_ = figures.size() == rows_.size() ? std::move(figures) : std::vector<RecordEntry>();
  // A new listing always starts in the catalog's order.
  order_.clear();
  icons_.clear();
  icons_.reserve(rows_.size());
  // Icons are computed once per listing, in catalog order, so data and RowIcon only read them.
  for (const EntryRow& row : rows_) icons_.push_back(IconOf(row));
  endResetModel();
}

void EntryListModel::Clear() {
  beginResetModel();
  rows_.clear();
  // Unlike SetRows, Clear also gives back the vectors' memory.
  rows_.shrink_to_fit();
  figures_.clear();
  order_.clear();
  order_.shrink_to_fit();
  icons_.clear();
  icons_.shrink_to_fit();
  endResetModel();
}

void EntryListModel::SortRows(EntrySortKey key, bool descending) {
  ShowInOrder(EntryOrder(rows_, key, descending));
}

void EntryListModel::SortRowsByTime(bool descending) {
  // Without record figures there is nothing to sort by, and the shown order stays as it was.
  if (figures_.empty()) return;
  std::vector<int> order(rows_.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
  // folderEnd is the first non-folder in catalog order; only this leading run of folders is sorted
  // apart from the remaining rows.
  const auto folderEnd = std::find_if(order.begin(), order.end(), [this](int row) {
    return rows_[size_t(row)].kind != EntryKind::Folder;
  });
  // Unknown times sort below every time; ties keep the catalog's order.
  const auto byTime = [this, descending](int a, int b) {
    const int64_t x = figures_[size_t(a)].modifiedNs, y = figures_[size_t(b)].modifiedNs;
    return descending ? x > y : x < y;
  };
  // stable_sort keeps the catalog's order among equal times within each range.
  std::stable_sort(order.begin(), folderEnd, byTime);
  std::stable_sort(folderEnd, order.end(), byTime);
  ShowInOrder(std::move(order));
}

void EntryListModel::ShowInOrder(std::vector<int> order) {
  bool catalogOrder = true;
  // An identity order is stored as empty, so InCatalogOrder becomes true again, for instance after
  // sorting back to the catalog's own order.
  for (size_t k = 0; k < order.size() && catalogOrder; ++k) catalogOrder = order[k] == int(k);
  if (catalogOrder) order.clear();

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Where each catalog position shows after the sort.
  std::vector<int> shownAt(rows_.size());
  // shownAt is the inverse of order: with order {2,0,1}, catalog position 2 shows at row 0,
  // position 0 at row 1 and position 1 at row 2.
  for (size_t k = 0; k < rows_.size(); ++k) shownAt[order.empty() ? k : size_t(order[k])] = int(k);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  // Each persistent index goes through the old order (Shown still reads the old order_ here) to
  // its catalog position, then through shownAt to its new row, so selection and current row follow
  // their entries.
  for (const QModelIndex& index : before) {
    after << (index.isValid() && index.row() < RowCount()
                  ? this->index(shownAt[Shown(index.row())], index.column())
                  : QModelIndex());
  }
  // order_ is replaced only after every old row has been mapped.
  order_ = std::move(order);
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EntryListModel::Refresh() {
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(RowCount() - 1, 1));
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int EntryListModel::columnCount(const QModelIndex& parent) const {
  // Two columns, or three when the record's figures are present.
  return parent.isValid() ? 0 : figures_.empty() ? 2 : 3;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= RowCount()) return {};
  const EntryRow& entry = Row(index.row());
  const bool nameColumn = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == kTimeColumn) {
        if (figures_.empty()) return {};
        return QString::fromStdString(
            RecordTimeText(figures_[Shown(index.row())].modifiedNs, /*withNanoseconds=*/false));
      }
      // Column 1 shows the entry's size text; both texts are converted from the catalog's
      // encoding.
      return QString::fromStdString(
          ToUtf8Caption(nameColumn ? entry.name : entry.sizeText, flavour_.encoding));
    case Qt::DecorationRole:
      // Only the name column carries an icon.
      return nameColumn ? QVariant(registry_.Icon(RowIcon(index.row()))) : QVariant();
    case IconIndexRole:
      return RowIcon(index.row());
    case Qt::ToolTipRole: {
      // Tips only on the size column, holding the exact byte count and, when the time is known,
      // the modification time on a second line.
      if (index.column() != 1 || figures_.empty()) return {};
      const RecordEntry& figures = figures_[Shown(index.row())];
      QString tip = tr("%1 字节").arg(QLocale::system().toString(qlonglong(figures.size)));
      if (figures.modifiedNs != kNoTime) {
        tip += tr("\n修改时间 %1")
                   .arg(QString::fromStdString(
                       RecordTimeText(figures.modifiedNs, /*withNanoseconds=*/false)));
      }
      return tip;
    }
    default:
      return {};
  }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // The first click on a column sorts upwards: names as the catalog has
  // them, sizes from the smallest.
  if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return tr("名称");
    case 1:
      return tr("大小");
    case kTimeColumn:
      return tr("修改时间");
    default:
      return {};
  }
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // ItemNeverHasChildren tells the views that no row can expand.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace tallyscope::ui
