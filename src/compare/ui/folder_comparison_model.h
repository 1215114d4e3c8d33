// The union of the two compared trees as a Qt model: one row per folder, with
// its state (colour, icon and sign), the counts of differences below it and
// its size before and after. Indexes carry the folder's union index; rows come
// from the comparison itself, or, when only changed folders are shown, from
// one flat table of the visible children built when the switch is set.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <vector>

#include "compare/catalog_comparison.h"

namespace tallyscope::ui {

class FolderComparisonModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Column { NameColumn, CountsColumn, SizeColumn, ColumnCount };

  explicit FolderComparisonModel(QObject* parent = nullptr);

  // The comparison must stay alive while it is set; nullptr empties the model.
  void SetComparison(const CatalogComparison* comparison);
  // Hides unchanged folders (the catalogued folder always shows).
  void SetOnlyChanged(bool onlyChanged);
  bool OnlyChanged() const { return onlyChanged_; }

  QModelIndex IndexOf(UnionIndex folder) const;
  // kNoUnionFolder for an invalid index.
  static UnionIndex FolderOf(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  void BuildVisible();
  bool Visible(UnionIndex folder) const;
  int VisibleRow(UnionIndex folder) const;
  UnionIndex VisibleChild(UnionIndex folder, int row) const;
  int VisibleChildCount(UnionIndex folder) const;

  const CatalogComparison* comparison_ = nullptr;
  bool onlyChanged_ = true;
  // With onlyChanged_: the visible children of folder u are
  // visible_[begin_[u] .. begin_[u + 1]), and row_[v] is v's row among them.
  std::vector<UnionIndex> visible_;
  std::vector<int32_t> begin_;
  std::vector<int32_t> row_;
  QIcon icons_[4];
};

}  // namespace tallyscope::ui
