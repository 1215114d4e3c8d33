// The collection window attached to the main window: 文件 → 在所有目录中查找
// shows it (over the main window the first time, where the user left it
// later); a double-clicked hit is shown in the main window.
#pragma once

#include <memory>

#include "collection/ui/collection_window.h"

namespace tallyscope::ui {

class MainWindow;

// The window lives as long as the returned object; keep it alive until the
// event loop has ended.
std::unique_ptr<CollectionWindow> AttachCollectionWindow(MainWindow& mainWindow);

}  // namespace tallyscope::ui
