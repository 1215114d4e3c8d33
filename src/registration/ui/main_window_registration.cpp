/*
 * Gives the main window a callback that registers the tree-file type and shows any message through
 * the window's ShowStandardError.
 */
#include "registration/ui/main_window_registration.h"

#include "browser/ui/main_window.h"
#include "registration/ui/register_file_type.h"

namespace tallyscope::ui {

void AttachFileTypeRegistration(MainWindow& mainWindow) {
  mainWindow.SetFileTypeRegistration([&mainWindow] {
    RegisterTreeFileType([&mainWindow](const QString& message) { mainWindow.ShowStandardError(message); });
  });
}

}  // namespace tallyscope::ui
