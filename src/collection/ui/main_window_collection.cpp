/*
 * Creates the collection window as the main window's child, sends its double-clicked hits to
 * ShowCatalogEntry, and installs the command that shows it.
 */
#include "collection/ui/main_window_collection.h"

#include "browser/ui/main_window.h"
#include "widgets/remembered_state.h"
#include "widgets/show_window.h"

namespace tallyscope::ui {

std::unique_ptr<CollectionWindow> AttachCollectionWindow(MainWindow& mainWindow) {
  auto window = std::make_unique<CollectionWindow>(
      [&mainWindow](const QString& treeFile, const QByteArray& folderPath,
                    const QByteArray& entryName) {
        mainWindow.ShowCatalogEntry(treeFile, folderPath, entryName);
      },
      &mainWindow);
  CollectionWindow* collection = window.get();
  collection->SetIconRegistry(mainWindow.Icons());
  // The mutable placed flag lives in the lambda, so only the first showing may place the window
  // over the main window, and only when no geometry was remembered.
  mainWindow.SetCollectionCommand([&mainWindow, collection, placed = false]() mutable {
    if (!placed) {
      if (!RememberedState::HasRememberedGeometry(*collection)) PlaceOver(*collection, mainWindow);
      placed = true;
    }
    ShowWindow(*collection);
  });
  return window;
}

}  // namespace tallyscope::ui
