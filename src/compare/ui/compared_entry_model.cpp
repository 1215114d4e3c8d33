/*
 * Holds the compared entries of one folder as a flat table of name, state and both sizes. Each
 * SetEntries call rebuilds the table, and data() and Entry() read it back row by row. The
 * constructor loads each icon once, so data() only picks one per row.
 */
#include "compare/ui/compared_entry_model.h"

#include <QApplication>
#include <QBrush>
#include <QStyle>

#include "compare/ui/state_marks.h"

namespace tallyscope::ui {

ComparedEntryModel::ComparedEntryModel(QObject* parent) : QAbstractTableModel(parent) {
  // stateIcons_ is indexed by the state's integer value, the same cast data() uses to look one up.
  for (const EntryState state :
       {EntryState::Unchanged, EntryState::Changed, EntryState::Added, EntryState::Removed}) {
    stateIcons_[static_cast<int>(state)] = StateIcon(state);
  }
  folderIcon_ = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  fileIcon_ = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

// The vector is taken by value so that kept entries are moved rather than copied; with
// onlyChanged, Unchanged entries are dropped. The reset makes attached views forget every old row.
void ComparedEntryModel::SetEntries(std::vector<ComparedEntry> entries, bool onlyChanged) {
  beginResetModel();
  entries_.clear();
  for (ComparedEntry& entry : entries) {
    if (!onlyChanged || entry.state != EntryState::Unchanged) entries_.push_back(std::move(entry));
  }
  endResetModel();
}

int ComparedEntryModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: only the invisible root has rows, so a valid parent has none.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int ComparedEntryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ComparedEntryModel::data(const QModelIndex& index, int role) const {
  // A row past the end gives an empty value instead of reading outside entries_.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ComparedEntry& entry = entries_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case NameColumn:
          return QString::fromStdString(entry.name);
        case StateColumn:
          return StateText(entry.state);
        case OldSizeColumn:
          // An empty size shows as a dash, so the cell never looks blank.
          return entry.oldSize.empty() ? QStringLiteral("—")
                                       : QString::fromStdString(entry.oldSize);
        case NewSizeColumn:
          return entry.newSize.empty() ? QStringLiteral("—")
                                       : QString::fromStdString(entry.newSize);
      }
      return {};
    case Qt::DecorationRole:
      if (index.column() == NameColumn) return entry.isFolder ? folderIcon_ : fileIcon_;
      if (index.column() == StateColumn) return stateIcons_[static_cast<int>(entry.state)];
      return {};
    case Qt::ForegroundRole:
      // A state without a valid colour keeps the view's default text colour.
      return StateColour(entry.state).isValid() ? QVariant(QBrush(StateColour(entry.state)))
                                                : QVariant();
    case Qt::TextAlignmentRole:
      // Both size columns come after StateColumn, so both are right-aligned and their digits line
      // up.
      return index.column() >= OldSizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                             : QVariant();
  }
  return {};
}

QVariant ComparedEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal column titles are given.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn:
      return tr("名称");
    case StateColumn:
      return tr("状态");
    case OldSizeColumn:
      return tr("旧大小");
    case NewSizeColumn:
      return tr("新大小");
  }
  return {};
}

}  // namespace tallyscope::ui
