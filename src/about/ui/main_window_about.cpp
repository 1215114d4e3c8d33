/*
 * Creates the about box under the main window and makes the window's about command show it.
 */
#include "about/ui/main_window_about.h"

#include "browser/ui/main_window.h"
#include "widgets/show_window.h"

namespace tallyscope::ui {

std::unique_ptr<AboutBox> AttachAboutBox(MainWindow& mainWindow) {
  auto box = std::make_unique<AboutBox>(&mainWindow);
  AboutBox* about = box.get();
  mainWindow.SetAboutCommand([about] { ShowWindow(*about); });
  return box;
}

}  // namespace tallyscope::ui
