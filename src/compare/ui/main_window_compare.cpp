/*
 * Creates the compare window and wires it to the main window. Entries the window asks to show open
 * in the main window, its errors go to a standard error box, and the main window's compare command
 * shows it and asks for files starting from the last opened one.
 */
#include "compare/ui/main_window_compare.h"

#include "browser/ui/main_window.h"
#include "widgets/remembered_state.h"
#include "widgets/show_window.h"
#include "widgets/standard_error_box.h"

namespace tallyscope::ui {

std::unique_ptr<CompareWindow> AttachCompareWindow(MainWindow& mainWindow) {
  auto window = std::make_unique<CompareWindow>();
  CompareWindow* compare = window.get();
  compare->SetEntryShower([&mainWindow](const QString& treeFile, const QByteArray& folderPath,
                                        const QByteArray& entryName) {
    mainWindow.ShowCatalogEntry(treeFile, folderPath, entryName);
  });
  compare->SetErrorReporter(
      [compare](const QString& message) { ShowStandardErrorBox(compare, message); });
  // placed is a mutable capture, so its value persists across calls of this command.
  mainWindow.SetCompareCommand([&mainWindow, compare, placed = false]() mutable {
    // Over the main window the first time; where the user leaves it later.
    if (!placed) {
      if (!RememberedState::HasRememberedGeometry(*compare)) PlaceOver(*compare, mainWindow);
      placed = true;
    }
    ShowWindow(*compare);
    compare->AskAndCompare(mainWindow.OpenDialogFileName());
  });
  return window;
}

}  // namespace tallyscope::ui
