// The file-type registration attached to the main window: it runs once, at
// the end of the window's first showing; a failure shows in the standard
// error box over the window.
#pragma once

namespace tallyscope::ui {

class MainWindow;

void AttachFileTypeRegistration(MainWindow& mainWindow);

}  // namespace tallyscope::ui
