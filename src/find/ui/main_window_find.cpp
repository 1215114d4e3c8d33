#include "find/ui/main_window_find.h"

#include "browser/ui/main_window.h"
#include "widgets/show_window.h"

namespace tallyscope::ui {

std::unique_ptr<FindWindow> AttachFindWindow(MainWindow& mainWindow,
                                             const QString& commandLineTreeFile) {
  auto window = std::make_unique<FindWindow>(
      [&mainWindow] { return mainWindow.OpenDialogFileName(); }, commandLineTreeFile);
  FindWindow* find = window.get();
  find->SetEntryShower([&mainWindow](const QString& treeFile, const QByteArray& folder,
                                     const QByteArray& entry) {
    mainWindow.ShowCatalogEntry(treeFile, folder, entry);
  });
  mainWindow.SetFindCommand([find] { ShowWindow(*find); });
  return window;
}

}  // namespace tallyscope::ui
