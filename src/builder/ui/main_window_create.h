// The create command attached to the main window: create1 and SpeedButton2
// run it, and closing the window ends the program once a running build has
// saved its files (at once when none runs).
#pragma once

#include <memory>

#include "builder/ui/create_command.h"

class MainWindow;

namespace tallyscope::ui {

// The command lives as long as the returned object; keep it alive until the
// event loop has ended. dialogs: the real ones over form.SaveDialog1 unless
// given.
std::unique_ptr<CreateCommand> AttachCreateCommand(
    MainWindow& form, std::unique_ptr<CreateCommandDialogs> dialogs = nullptr);

}  // namespace tallyscope::ui
