#include "interchange/ui/main_window_interchange.h"

#include <QAction>
#include <QMenu>

#include "browser/ui/main_window.h"

namespace tallyscope::ui {

std::unique_ptr<InterchangeCommands> AttachInterchangeCommands(
    MainWindow& window, std::unique_ptr<InterchangeDialogs> dialogs) {
  CreateCommandWindow hooks;
  hooks.window = &window;
  hooks.setBusy = [&window](bool busy) { window.SetBusy(busy); };
  hooks.showProgress = [&window](const QString& text) { window.ShowProgress(text); };
  hooks.openCatalog = [&window](const QString& file) {
    window.SetOpenDialogFileName(file);
    window.OpenCatalog(file);
  };
  hooks.showStandardError = [&window](const QString& text) { window.ShowStandardError(text); };

  auto commands = std::make_unique<InterchangeCommands>(std::move(hooks), std::move(dialogs));
  InterchangeCommands* made = commands.get();
  made->catalogOnShow = [&window] { return window.CatalogOnShow(); };
  // The menu is the window's own; the items go in by the parts' names.
  auto* fileMenu = window.findChild<QMenu*>(QStringLiteral("fileMenu"));
  auto* recentMenu = window.findChild<QMenu*>(QStringLiteral("recentMenu"));
  if (fileMenu != nullptr) {
    made->AddMenuItems(*fileMenu, recentMenu != nullptr ? recentMenu->menuAction() : nullptr,
                       window.findChild<QAction*>(QStringLiteral("createAction")));
  }
  QObject::connect(&window, &MainWindow::scanCancelRequested, made, &InterchangeCommands::Cancel);
  QObject::connect(&window, &MainWindow::closing, made, &InterchangeCommands::Cancel);
  return commands;
}

}  // namespace tallyscope::ui
