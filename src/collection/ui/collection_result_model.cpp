/*
 * Presents collection hits as a four-column Qt table over a vector of rows that keep the catalog's
 * raw bytes. Text, icons and full paths are made from those bytes only when a view asks for a row.
 * Append adds batches at the end. sort records the column and order, and Resort applies them to
 * the rows present, moving persistent indexes along with their rows. The catalog columns come from
 * tree files given by SetCatalogs or added one at a time by AddCatalog, and rows refer to them by
 * index.
 */
#include "collection/ui/collection_result_model.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <algorithm>

#include "browser/icon_cache.h"
#include "browser/ui/icon_registry.h"
#include "catalog/encoding.h"
#include "catalog/folder_paths.h"

namespace tallyscope::ui {

CollectionResultModel::CollectionResultModel(QObject* parent) : QAbstractTableModel(parent) {
  if (QStyle* style = QApplication::style()) {
    folderIcon_ = style->standardIcon(QStyle::SP_DirIcon);
    fileIcon_ = style->standardIcon(QStyle::SP_FileIcon);
  }
}

CollectionResultModel::~CollectionResultModel() = default;

void CollectionResultModel::SetIconRegistry(IconRegistry* registry) {
  registry_ = registry;
  // Each cache's lambda captures the old registry pointer, so both caches are dropped and rebuilt
  // lazily by IconOf against the new one.
  for (auto& cache : extensionIcons_) cache.reset();
}

tallyscope::CatalogFlavour CollectionResultModel::FlavourOf(const CollectionRow& row) {
  return {row.posix ? tallyscope::PathFlavour::Posix : tallyscope::PathFlavour::Windows,
          row.gb18030 ? tallyscope::TextEncoding::Gb18030 : tallyscope::TextEncoding::Utf8};
}

QString CollectionResultModel::FullPath(const CollectionRow& row) {
  const auto view = [](const QByteArray& bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); };
  const tallyscope::CatalogFlavour flavour = FlavourOf(row);
  return QString::fromStdString(tallyscope::ToUtf8(
      tallyscope::EntryFullPath(view(row.folderPath), view(row.entryName), flavour), flavour.encoding));
}

QIcon CollectionResultModel::IconOf(const CollectionRow& row) const {
  // Without a registry, every folder gets the style's folder icon and every file the style's file
  // icon.
  if (registry_ == nullptr) return row.isFolder ? folderIcon_ : fileIcon_;
  if (row.isFolder) return registry_->Icon(registry_->FolderIndex());
  const tallyscope::CatalogFlavour flavour = FlavourOf(row);
  // Slot 0 serves UTF-8 catalogs and slot 1 GB18030 ones, because the extension lookup depends on
  // the encoding that the cache's lambda captures.
  std::unique_ptr<tallyscope::IconCache>& cache = extensionIcons_[row.gb18030 ? 1 : 0];
  if (!cache) {
    cache = std::make_unique<tallyscope::IconCache>(
        [registry = registry_, encoding = flavour.encoding](std::string_view extension) {
          return registry->IndexForExtension(extension, encoding);
        });
  }
  return registry_->Icon(tallyscope::FileEntryIcon(
      *cache, std::string_view(row.name.constData(), size_t(row.name.size())), flavour));
}

int CollectionResultModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  return parent.isValid() ? 0 : int(rows_.size());
}

int CollectionResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QString CollectionResultModel::Text(const CollectionRow& row, int column) const {
  const auto display = [&](const QByteArray& bytes) {
    if (row.gb18030) {
      return QString::fromStdString(
          tallyscope::ToUtf8(std::string_view(bytes.constData(), size_t(bytes.size())),
                             tallyscope::TextEncoding::Gb18030));
    }
    return QString::fromUtf8(bytes);
  };
  switch (Column(column)) {
    case NameColumn: return display(row.name);
    // Size texts are shown as their bytes, taken as Latin-1 without any encoding conversion.
    case SizeColumn: return QString::fromLatin1(row.sizeText);
    case FolderColumn: return display(row.folderPath);
    // QStringList::value gives an empty string for a catalog index beyond the list, such as rows
    // that arrive before SetCatalogs has run.
    case CatalogColumn: return catalogNames_.value(row.catalog);
    case ColumnCount: break;
  }
  return {};
}

QVariant CollectionResultModel::data(const QModelIndex& index, int role) const {
  // Guards against a stale index whose row no longer exists after a Clear.
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const CollectionRow& row = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, index.column());
    case Qt::ToolTipRole:
      // The catalog column's tip is the whole tree file path, while the cell shows only its base
      // name.
      if (index.column() == CatalogColumn) return treeFiles_.value(row.catalog);
      if (index.column() == FolderColumn) return Text(row, FolderColumn);
      return {};
    case Qt::DecorationRole:
      if (index.column() == NameColumn) return IconOf(row);
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == SizeColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant CollectionResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (Column(section)) {
    case NameColumn: return tr("名称");
    case SizeColumn: return tr("大小");
    case FolderColumn: return tr("文件夹");
    case CatalogColumn: return tr("目录");
    case ColumnCount: break;
  }
  return {};
}

void CollectionResultModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  Resort();
}

void CollectionResultModel::Resort() {
  // Without a requested sort column, or with fewer than two rows, nothing changes and no layout
  // signals are sent.
  if (sortColumn_ < 0 || sortColumn_ >= ColumnCount || rows_.size() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Rows keep an identity through the sort so that persistent indexes (the
  // selection, the current row) follow them.
  std::vector<int> order(rows_.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
  // Texts are compared as shown, so each is converted once for the sort.
  std::vector<QString> keys;
  // The size column sorts on sizeKey, so text keys are built only for the other columns.
  if (sortColumn_ != SizeColumn) {
    keys.reserve(rows_.size());
    for (const CollectionRow& row : rows_) keys.push_back(Text(row, sortColumn_));
  }
  const auto less = [&](int a, int b) {
    int c = 0;
    if (sortColumn_ == SizeColumn) {
      const qint64 x = rows_[size_t(a)].sizeKey;
      const qint64 y = rows_[size_t(b)].sizeKey;
      c = x < y ? -1 : (x > y ? 1 : 0);
    } else {
      c = QString::compare(keys[size_t(a)], keys[size_t(b)], Qt::CaseInsensitive);
    }
    // Descending reverses the test rather than the result, so equal rows still compare false and
    // stable_sort keeps them in arrival order.
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
  };
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<int> newRowOf(rows_.size());
  std::vector<CollectionRow> sorted;
  sorted.reserve(rows_.size());
  for (size_t k = 0; k < order.size(); ++k) {
    // newRowOf maps an old row to its new one: if order is {2,0,1}, old row 2 becomes row 0, and
    // old row 0 becomes row 1.
    newRowOf[size_t(order[k])] = int(k);
    sorted.push_back(std::move(rows_[size_t(order[k])]));
  }
  rows_ = std::move(sorted);
  QModelIndexList after;
  after.reserve(before.size());
  // Each persistent index keeps its column and moves to its row's new position.
  for (const QModelIndex& index : before) after.push_back(this->index(newRowOf[size_t(index.row())], index.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CollectionResultModel::Clear() {
  beginResetModel();
  rows_.clear();
  // Releases the capacity left by a large result, not just its elements.
  rows_.shrink_to_fit();
  treeFiles_.clear();
  catalogNames_.clear();
  endResetModel();
}

void CollectionResultModel::SetCatalogs(QStringList treeFiles) {
  treeFiles_ = std::move(treeFiles);
  catalogNames_.clear();
  for (const QString& treeFile : treeFiles_) catalogNames_.push_back(QFileInfo(treeFile).completeBaseName());
  // Existing rows keep their catalog indexes, so only their catalog cells are announced as
  // changed.
  if (!rows_.empty()) emit dataChanged(index(0, CatalogColumn), index(rowCount() - 1, CatalogColumn));
}

int CollectionResultModel::AddCatalog(const QString& treeFile) {
  treeFiles_.push_back(treeFile);
  catalogNames_.push_back(QFileInfo(treeFile).completeBaseName());
  // The returned index is the position of the new tree file, for rows of this catalog to carry.
  return int(treeFiles_.size()) - 1;
}

void CollectionResultModel::Append(std::vector<CollectionRow>&& rows) {
  if (rows.empty()) return;
  const int first = int(rows_.size());
  // The new rows take positions first to first + n - 1: with 10 rows present and 3 appended, rows
  // 10 to 12.
  beginInsertRows({}, first, first + int(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
}

// Unit suffixes are binary, so "    1.50GB" is trimmed, found to end in GB (2^30), chopped to
// "1.50", and gives 1610612736; "2MB" gives 2097152.
qint64 CollectionResultModel::SizeKey(const QString& sizeText) {
  QString text = sizeText.trimmed();
  qint64 unit = 1;
  if (text.endsWith(QLatin1String("GB"))) {
    unit = qint64(1) << 30;
  } else if (text.endsWith(QLatin1String("MB"))) {
    unit = qint64(1) << 20;
  } else if (text.endsWith(QLatin1String("KB"))) {
    unit = qint64(1) << 10;
  } else {
    // -1 sorts a row without size text before every sized row in ascending order.
    return -1;  // no size text
  }
  text.chop(2);
  // A decimal comma is read as a point, so "1,50GB" gives the same key as "1.50GB".
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? qint64(value * double(unit)) : -1;
}

}  // namespace tallyscope::ui
