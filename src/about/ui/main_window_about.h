// The about box attached to the main window: 帮助 → 关于 shows it.
#pragma once

#include <memory>

#include "about/ui/about_box.h"

namespace tallyscope::ui {

class MainWindow;

// The box lives as long as the returned object; keep it alive until the
// event loop has ended.
std::unique_ptr<AboutBox> AttachAboutBox(MainWindow& mainWindow);

}  // namespace tallyscope::ui
