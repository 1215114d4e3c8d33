/*
 * Connects a CreateCommand to the main window: the hooks forward each call to the window, and
 * attaching hands the window the 新建 and dropped-folder actions and connects its cancel request and
 * closing signal to the command.
 */
#include "builder/ui/main_window_create.h"

#include "browser/ui/main_window.h"

namespace tallyscope::ui {

CreateCommandWindow MainWindowHooks(MainWindow& window) {
  CreateCommandWindow hooks;
  hooks.window = &window;
  // Each hook captures the window by reference, so the hooks must not be called after the window
  // is gone.
  hooks.setBusy = [&window](bool busy) { window.SetBusy(busy); };
  hooks.showProgress = [&window](const QString& text) { window.ShowProgress(text); };
  hooks.openCatalog = [&window](const QString& file) {
    window.SetOpenDialogFileName(file);
    window.OpenCatalog(file);
  };
  hooks.showStandardError = [&window](const QString& text) { window.ShowStandardError(text); };
  return hooks;
}

std::unique_ptr<CreateCommand> AttachCreateCommand(MainWindow& window,
                                                   std::unique_ptr<CreateCommandDialogs> dialogs) {
  auto command = std::make_unique<CreateCommand>(MainWindowHooks(window), std::move(dialogs));
  CreateCommand* created = command.get();
  // The callbacks keep a raw pointer, so the returned command must outlive any use of them by the
  // window.
  window.SetCreateCommand([created] { created->Run(); });
  window.SetCreateFromFolderCommand([created](const QString& folder) { created->RunFor(folder); });
  QObject::connect(&window, &MainWindow::closing, created, &CreateCommand::MainWindowClosing);
  QObject::connect(&window, &MainWindow::scanCancelRequested, created, &CreateCommand::CancelScan);
  // Without a build the program ends now; with one, when it has saved.
  QObject::connect(
      &window, &MainWindow::closing, created,
      [created] {
        // Queued, this runs once the event loop regains control, after the direct
        // MainWindowClosing call has already told a running build to wind down.
        if (!created->Busy()) created->quitApplication();
      },
      Qt::QueuedConnection);
  return command;
}

}  // namespace tallyscope::ui
