// 文件 → 导出 and 文件 → 导入 ncdu 扫描结果 attached to the main window: the
// items go into the file menu before 最近打开的KT文件, the export takes the
// catalog on show, an imported catalog opens as a new one would, and 取消 on
// the progress panel or closing the window stops a running job.
#pragma once

#include <memory>

#include "interchange/ui/interchange_commands.h"

namespace tallyscope::ui {

class MainWindow;

// The commands live as long as the returned object; keep it alive until the
// event loop has ended. dialogs: the real ones unless given.
std::unique_ptr<InterchangeCommands> AttachInterchangeCommands(
    MainWindow& window, std::unique_ptr<InterchangeDialogs> dialogs = nullptr);

}  // namespace tallyscope::ui
