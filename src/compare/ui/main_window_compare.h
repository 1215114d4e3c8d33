// The compare window attached to the main window: 文件 → 比较KT文件 shows it
// and asks for the two tree files (starting at the catalog most recently
// opened); a file chosen in it is shown in the main window.
#pragma once

#include <memory>

#include "compare/ui/compare_window.h"

namespace tallyscope::ui {

class MainWindow;

// The window lives as long as the returned object; keep it alive until the
// event loop has ended.
std::unique_ptr<CompareWindow> AttachCompareWindow(MainWindow& mainWindow);

}  // namespace tallyscope::ui
