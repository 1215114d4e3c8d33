// The entry list as a Qt model. It owns the rows of the listed folder, each
// with its kind, and picks each row's icon from its kind and extension: the
// folder icon for sub-folders, the ZIP icon for archives, the icon of the
// extension (through the icon cache) for files. A new listing resets it.
//
// Rows can be shown sorted (entry_order.h); Row(row) and RowIcon(row) answer
// for the row as shown, and a new listing shows the catalog's order again.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "browser/entry_order.h"
#include "browser/folder_listing.h"
#include "browser/icon_cache.h"
#include "browser/ui/icon_registry.h"
#include "catalog/catalog_record.h"
#include "catalog/text_rules.h"

namespace tallyscope::ui {

class EntryListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The row's icon index in the shared registry (int).
  static constexpr int IconIndexRole = Qt::UserRole + 1;
  // Shown only when the listing has the record's figures.
  static constexpr int kTimeColumn = 2;

  explicit EntryListModel(IconRegistry& registry, QObject* parent = nullptr);

  // A new listing; the views forget their rows and selection. `figures`,
  // from the catalog's record, is empty or has one entry per row; then the
  // size column's tip shows the exact size and the modification time, and a
  // third column, 修改时间, the time.
  void SetRows(std::vector<EntryRow> rows, const CatalogFlavour& flavour,
               std::vector<RecordEntry> figures = {});
  void Clear();
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const EntryRow& Row(int row) const { return rows_[Shown(row)]; }
  int32_t RowIcon(int row) const { return icons_[Shown(row)]; }
  // Shows the rows in this order, keeping the views' selection and current
  // row on the same entries.
  void SortRows(EntrySortKey key, bool descending);
  // By modification time, from the record; nothing without one.
  void SortRowsByTime(bool descending);
  // True while the rows show in the catalog's order.
  bool InCatalogOrder() const { return order_.empty(); }
  // The extensions met so far and their icons; kept across listings and
  // catalogs.
  const IconCache& ExtensionIcons() const { return extensionIcons_; }
  // Repaints every visible row.
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int32_t IconOf(const EntryRow& row);
  void ShowInOrder(std::vector<int> order);
  size_t Shown(int row) const {
    return order_.empty() ? static_cast<size_t>(row) : static_cast<size_t>(order_[static_cast<size_t>(row)]);
  }

  IconRegistry& registry_;
  CatalogFlavour flavour_;
  IconCache extensionIcons_;
  std::vector<EntryRow> rows_;
  std::vector<int32_t> icons_;  // one per row
  std::vector<RecordEntry> figures_;  // one per row, or none
  // Shown row -> position in rows_ (the catalog's order); empty for that
  // order itself.
  std::vector<int> order_;
};

}  // namespace tallyscope::ui
