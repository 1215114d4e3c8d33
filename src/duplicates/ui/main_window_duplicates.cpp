/*
 * Builds the copies window as a child of the main window and wires it in. A double-click in the
 * window is forwarded to the main window's ShowCatalogEntry, and the main window's duplicates
 * command places the window over it once, fills an empty catalog from the catalog on show, then
 * shows it.
 */
#include "duplicates/ui/main_window_duplicates.h"

#include "browser/ui/main_window.h"
#include "widgets/show_window.h"

namespace tallyscope::ui {

std::unique_ptr<DuplicatesWindow> AttachDuplicatesWindow(MainWindow& mainWindow) {
  auto window = std::make_unique<DuplicatesWindow>(
      [&mainWindow](const QString& treeFile, const QByteArray& folderPath, const QByteArray& entryName) {
        mainWindow.ShowCatalogEntry(treeFile, folderPath, entryName);
      },
      &mainWindow);
  DuplicatesWindow* duplicates = window.get();
  // placed lives in the mutable lambda, so PlaceOver runs only on the first invocation. The raw
  // pointer stays valid only while the returned unique_ptr does.
  mainWindow.SetDuplicatesCommand([&mainWindow, duplicates, placed = false]() mutable {
    if (!placed) {
      PlaceOver(*duplicates, mainWindow);
      placed = true;
    }
    // The catalog on show is the one whose coverage is most likely wanted.
    if (duplicates->Catalog().isEmpty()) duplicates->SetCatalog(mainWindow.CatalogOnShow());
    ShowWindow(*duplicates);
  });
  return window;
}

}  // namespace tallyscope::ui
