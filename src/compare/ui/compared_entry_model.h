// The entries of one compared folder as a table: name, state, size in the
// older and in the newer catalog.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "compare/catalog_comparison.h"

namespace tallyscope::ui {

class ComparedEntryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { NameColumn, StateColumn, OldSizeColumn, NewSizeColumn, ColumnCount };

  explicit ComparedEntryModel(QObject* parent = nullptr);

  // Keeps the entries to show: all of them, or those that are not unchanged.
  void SetEntries(std::vector<ComparedEntry> entries, bool onlyChanged);
  void Clear() { SetEntries({}, false); }
  const ComparedEntry& Entry(int row) const { return entries_[size_t(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<ComparedEntry> entries_;
  QIcon stateIcons_[4];
  QIcon folderIcon_;
  QIcon fileIcon_;
};

}  // namespace tallyscope::ui
