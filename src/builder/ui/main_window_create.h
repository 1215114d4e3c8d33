// The create command attached to the main window: 新建 (menu item and button)
// runs it, and closing the window ends the program once a running build has
// saved its files (at once when none runs), and 取消 on the progress panel
// stops a running scan.
#pragma once

#include <memory>

#include "builder/ui/create_command.h"

namespace tallyscope::ui {

class MainWindow;

// The main window as a long job behind its progress panel sees it: busy
// state, progress text, opening a new catalog (remembered as the open
// dialog's file name) and the standard error box.
CreateCommandWindow MainWindowHooks(MainWindow& window);

// The command lives as long as the returned object; keep it alive until the
// event loop has ended. dialogs: the real ones unless given.
std::unique_ptr<CreateCommand> AttachCreateCommand(
    MainWindow& window, std::unique_ptr<CreateCommandDialogs> dialogs = nullptr);

}  // namespace tallyscope::ui
