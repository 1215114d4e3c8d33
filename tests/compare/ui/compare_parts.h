// The compare window's models, reached through its views as a user's clicks
// would reach them.
#pragma once

#include <QTreeView>

#include "compare/ui/compare_window.h"
#include "compare/ui/compared_entry_model.h"
#include "compare/ui/folder_comparison_model.h"
#include "support/widget_parts.h"

namespace tallyscope::testing {

inline ui::FolderComparisonModel* FolderModelOf(const ui::CompareWindow& window) {
  return qobject_cast<ui::FolderComparisonModel*>(Part<QTreeView>(window, "folderView")->model());
}

inline ui::ComparedEntryModel* EntryModelOf(const ui::CompareWindow& window) {
  return qobject_cast<ui::ComparedEntryModel*>(Part<QTreeView>(window, "entryView")->model());
}

}  // namespace tallyscope::testing
