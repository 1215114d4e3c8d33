#include "browser/ui/entry_list_model.h"

#include "catalog/encoding.h"

namespace tallyscope::ui {

EntryListModel::EntryListModel(const std::vector<EntryRow>& entries, const IconRegistry& registry,
                               QObject* parent)
    : QAbstractTableModel(parent), entries_(entries), registry_(registry) {}

void EntryListModel::SetRowCount(int rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

void EntryListModel::Refresh() {
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 1));
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int EntryListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const auto row = static_cast<size_t>(index.row());
  if (row >= entries_.size()) return {};
  const EntryRow& entry = entries_[row];
  const bool nameColumn = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(
          ToUtf8Caption(nameColumn ? entry.name : entry.sizeText, encoding_));
    case Qt::DecorationRole:
      return nameColumn ? QVariant(registry_.Icon(entry.iconIndex)) : QVariant();
    case IconIndexRole:
      return entry.iconIndex;
    default:
      return {};
  }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return QStringLiteral("名称");
    case 1:
      return QStringLiteral("大小");
    default:
      return {};
  }
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace tallyscope::ui
