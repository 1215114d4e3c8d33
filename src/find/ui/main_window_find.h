// The find window attached to the main window: 查找 (menu item, button)
// shows it; 转到文件夹 on a result line shows the line's folder there.
#pragma once

#include <QString>
#include <memory>

#include "find/ui/find_window.h"

namespace tallyscope::ui {

class MainWindow;

// The window lives as long as the returned object; keep it alive until the
// event loop has ended. commandLineTreeFile: the program's first argument.
std::unique_ptr<FindWindow> AttachFindWindow(MainWindow& mainWindow,
                                             const QString& commandLineTreeFile);

}  // namespace tallyscope::ui
