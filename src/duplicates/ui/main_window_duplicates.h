// The copies window attached to the main window: 文件 → 重复文件和备份覆盖
// shows it (over the main window the first time); a double-clicked copy or
// uncovered file is shown in the main window.
#pragma once

#include <memory>

#include "duplicates/ui/duplicates_window.h"

namespace tallyscope::ui {

class MainWindow;

// The window lives as long as the returned object; keep it alive until the
// event loop has ended.
std::unique_ptr<DuplicatesWindow> AttachDuplicatesWindow(MainWindow& mainWindow);

}  // namespace tallyscope::ui
