/*
 * Presents a CatalogComparison as a Qt tree model with three columns, where each index's internal
 * id is the folder's union index. With onlyChanged_ off, rows, children and counts come straight
 * from the comparison. With it on, BuildVisible flattens each folder's visible children into
 * visible_, slices it per folder with begin_, and stores each child's row in row_. The Visible*
 * helpers choose between these two sources. Both setters wrap their change in a model reset, so
 * views query everything again. The root folder, union index 0, is the single top-level row and
 * always passes Visible.
 */
#include "compare/ui/folder_comparison_model.h"

#include <QBrush>

#include "compare/ui/state_marks.h"

namespace tallyscope::ui {

FolderComparisonModel::FolderComparisonModel(QObject* parent) : QAbstractItemModel(parent) {
  // StateIcon draws a new icon on each call, so the four icons are made once here and data() hands
  // out the stored ones.
  for (const EntryState state :
       {EntryState::Unchanged, EntryState::Changed, EntryState::Added, EntryState::Removed}) {
    icons_[static_cast<int>(state)] = StateIcon(state);
  }
}

void FolderComparisonModel::SetComparison(const CatalogComparison* comparison) {
  // The reset starts before comparison_ changes, so views drop indexes whose ids refer to the old
  // comparison's folders.
  beginResetModel();
  comparison_ = comparison;
  BuildVisible();
  endResetModel();
}

void FolderComparisonModel::SetOnlyChanged(bool onlyChanged) {
  // Returning early avoids a reset, which would make attached views lose their expansion and
  // selection.
  if (onlyChanged == onlyChanged_) return;
  beginResetModel();
  onlyChanged_ = onlyChanged;
  BuildVisible();
  endResetModel();
}

bool FolderComparisonModel::Visible(UnionIndex folder) const {
  // With the filter off this returns true without reading comparison_.
  return !onlyChanged_ || folder == 0 || comparison_->State(folder) != EntryState::Unchanged;
}

void FolderComparisonModel::BuildVisible() {
  visible_.clear();
  begin_.clear();
  row_.clear();
  // With no comparison or the filter off, the tables stay empty and the Visible* helpers read the
  // comparison directly.
  if (comparison_ == nullptr || !onlyChanged_) return;
  const UnionIndex size = comparison_->Size();
  // One extra entry lets begin_[u + 1] close the last folder's slice. For example, folder 0 has
  // visible children 1 and 2, and folder 1 has visible child 3. The result is visible_ = [1, 2, 3]
  // and begin_ = [0, 2, 3, 3, 3], so folder 1 has 3 - 2 = 1 child.
  begin_.resize(size_t(size) + 1);
  // Hidden folders keep -1; only visible children are given a row.
  row_.assign(size_t(size), -1);
  for (UnionIndex u = 0; u < size; ++u) {
    begin_[size_t(u)] = static_cast<int32_t>(visible_.size());
    const int children = comparison_->ChildCount(u);
    for (int row = 0; row < children; ++row) {
      const UnionIndex child = comparison_->Child(u, row);
      if (!Visible(child)) continue;
      // The row is the position within the parent's slice: entries pushed so far minus where that
      // slice began.
      row_[size_t(child)] = static_cast<int32_t>(visible_.size()) - begin_[size_t(u)];
      visible_.push_back(child);
    }
  }
  begin_[size_t(size)] = static_cast<int32_t>(visible_.size());
  // The root is no folder's child, so the loop never sets its row. It is row 0 at the top level.
  row_[0] = 0;
}

int FolderComparisonModel::VisibleRow(UnionIndex folder) const {
  return onlyChanged_ ? row_[size_t(folder)] : comparison_->Row(folder);
}

UnionIndex FolderComparisonModel::VisibleChild(UnionIndex folder, int row) const {
  // The child's place is the start of the parent's slice plus the row.
  return onlyChanged_ ? visible_[size_t(begin_[size_t(folder)] + row)]
                      : comparison_->Child(folder, row);
}

int FolderComparisonModel::VisibleChildCount(UnionIndex folder) const {
  return onlyChanged_ ? begin_[size_t(folder) + 1] - begin_[size_t(folder)]
                      : comparison_->ChildCount(folder);
}

QModelIndex FolderComparisonModel::IndexOf(UnionIndex folder) const {
  // An invalid index is returned for no comparison, an out-of-range folder or a hidden one, so
  // callers can test isValid() before selecting.
  if (comparison_ == nullptr || folder < 0 || folder >= comparison_->Size() || !Visible(folder)) {
    return {};
  }
  // A visible folder's ancestors are visible too: a changed folder makes its
  // parent changed.
  return createIndex(VisibleRow(folder), 0, quintptr(folder));
}

UnionIndex FolderComparisonModel::FolderOf(const QModelIndex& index) {
  // createIndex stored the union index as the internal id. An invalid index maps to kNoUnionFolder
  // instead.
  return index.isValid() ? static_cast<UnionIndex>(index.internalId()) : kNoUnionFolder;
}

QModelIndex FolderComparisonModel::index(int row, int column, const QModelIndex& parent) const {
  if (comparison_ == nullptr || row < 0 || column < 0 || column >= ColumnCount) return {};
  if (!parent.isValid()) {
    // The top level holds exactly one row, the root folder 0, in any of the columns.
    return row == 0 && comparison_->Size() > 0 ? createIndex(0, column, quintptr(0))
                                               : QModelIndex();
  }
  const UnionIndex folder = FolderOf(parent);
  // Checking against the visible count keeps VisibleChild inside the parent's slice.
  if (row >= VisibleChildCount(folder)) return {};
  return createIndex(row, column, quintptr(VisibleChild(folder, row)));
}

QModelIndex FolderComparisonModel::parent(const QModelIndex& child) const {
  const UnionIndex folder = FolderOf(child);
  // The root and invalid ids have no parent here; an invalid index means the top level.
  if (comparison_ == nullptr || folder <= 0) return {};
  const UnionIndex parentFolder = comparison_->Parent(folder);
  // A parent is given in column 0 with the same row that index() would produce for it, so both
  // directions agree.
  return createIndex(VisibleRow(parentFolder), 0, quintptr(parentFolder));
}

int FolderComparisonModel::rowCount(const QModelIndex& parent) const {
  if (comparison_ == nullptr || comparison_->Size() == 0) return 0;
  // The invisible root's one child is folder 0.
  if (!parent.isValid()) return 1;
  // Only name-column items have children.
  if (parent.column() != 0) return 0;
  return VisibleChildCount(FolderOf(parent));
}

int FolderComparisonModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant FolderComparisonModel::data(const QModelIndex& index, int role) const {
  const UnionIndex folder = FolderOf(index);
  if (comparison_ == nullptr || folder < 0) return {};
  const EntryState state = comparison_->State(folder);
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case NameColumn:
          return QString::fromStdString(comparison_->Name(folder));
        case CountsColumn:
          // A folder in one catalog only is itself the difference.
          return state == EntryState::Added || state == EntryState::Removed
                     ? StateText(state)
                     : CountsText(comparison_->Counts(folder));
        case SizeColumn:
          // Each side is shown as its text, or "—" when that catalog lacks the folder.
          return SizeChangeText(comparison_->OldSize(folder), comparison_->NewSize(folder));
      }
      return {};
    case Qt::DecorationRole:
      // The state icon appears only in the name column.
      return index.column() == NameColumn ? QVariant(icons_[static_cast<int>(state)]) : QVariant();
    case Qt::ForegroundRole:
      // Unchanged has no colour, so no brush is returned and the view keeps its palette text
      // colour.
      return StateColour(state).isValid() ? QVariant(QBrush(StateColour(state))) : QVariant();
    case Qt::ToolTipRole:
      return StateText(state);
    case Qt::TextAlignmentRole:
      // Size text is right-aligned so sizes line up.
      return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant();
  }
  return {};
}

QVariant FolderComparisonModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
  // Only horizontal display headers have text.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn:
      return tr("文件夹");
    case CountsColumn:
      return tr("变化");
    case SizeColumn:
      return tr("大小 (旧 → 新)");
  }
  return {};
}

}  // namespace tallyscope::ui
