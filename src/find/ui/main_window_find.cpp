#include "find/ui/main_window_find.h"

#include "browser/ui/main_window.h"
#include "widgets/show_window.h"

namespace tallyscope::ui {

std::unique_ptr<FindWindow> AttachFindWindow(MainWindow& mainWindow,
                                             const QString& commandLineTreeFile) {
  // The catalog on show, however it was opened; before one has loaded, the
  // open dialog's file, else the command line's.
  auto window = std::make_unique<FindWindow>(
      [&mainWindow] {
        return mainWindow.CatalogOnShow().isEmpty() ? mainWindow.OpenDialogFileName()
                                                    : mainWindow.CatalogOnShow();
      },
      commandLineTreeFile);
  FindWindow* find = window.get();
  find->SetEntryShower([&mainWindow](const QString& treeFile, const QByteArray& folder,
                                     const QByteArray& entry) {
    mainWindow.ShowCatalogEntry(treeFile, folder, entry);
  });
  mainWindow.SetFindCommand([find] { ShowWindow(*find); });
  QObject::connect(&mainWindow, &MainWindow::catalogShown, find, [find] { find->FollowCatalog(); });
  return window;
}

}  // namespace tallyscope::ui
