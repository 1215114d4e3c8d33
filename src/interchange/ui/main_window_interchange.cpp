/*
 * Builds the interchange commands on the main window's hooks, gives them the window's catalog on
 * show, puts their items into the window's file menu by object name and ties the window's cancel
 * and closing signals to Cancel.
 */
#include "interchange/ui/main_window_interchange.h"

#include <QAction>
#include <QMenu>

#include "browser/ui/main_window.h"
#include "builder/ui/main_window_create.h"

namespace tallyscope::ui {

std::unique_ptr<InterchangeCommands> AttachInterchangeCommands(
    MainWindow& window, std::unique_ptr<InterchangeDialogs> dialogs) {
  auto commands = std::make_unique<InterchangeCommands>(MainWindowHooks(window), std::move(dialogs));
  InterchangeCommands* made = commands.get();
  // The lambda holds the window by reference, so it may be called only while the window lives.
  made->catalogOnShow = [&window] { return window.CatalogOnShow(); };
  // The menu is the window's own; the items go in by the parts' names.
  auto* fileMenu = window.findChild<QMenu*>(QStringLiteral("fileMenu"));
  auto* recentMenu = window.findChild<QMenu*>(QStringLiteral("recentMenu"));
  if (fileMenu != nullptr) {
    made->AddMenuItems(*fileMenu, recentMenu != nullptr ? recentMenu->menuAction() : nullptr,
                       window.findChild<QAction*>(QStringLiteral("createAction")));
  }
  QObject::connect(&window, &MainWindow::scanCancelRequested, made, &InterchangeCommands::Cancel);
  // Closing the window stops a running job as well, which then writes nothing.
  QObject::connect(&window, &MainWindow::closing, made, &InterchangeCommands::Cancel);
  return commands;
}

}  // namespace tallyscope::ui
