#include "builder/ui/main_window_create.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

#include "browser/ui/main_window.h"

namespace tallyscope::ui {

std::unique_ptr<CreateCommand> AttachCreateCommand(MainWindow& form,
                                                   std::unique_ptr<CreateCommandDialogs> dialogs) {
  CreateCommandWindow window;
  window.window = &form;
  window.tree = form.TreeView1;
  window.list = form.ListView1;
  window.progressPanel = form.Ppath;
  window.createAction = form.create1;
  window.createButton = form.SpeedButton2;
  window.setOpenDialogFileName = [&form](const QString& file) { form.SetOpenDialogFileName(file); };
  window.openCatalog = [&form](const QString& file) { form.OpenCatalog(file); };
  window.showStandardError = [&form](const QString& text) { form.ShowStandardError(text); };
  if (!dialogs) dialogs = std::make_unique<StandardCreateCommandDialogs>(form.SaveDialog1);

  auto command = std::make_unique<CreateCommand>(std::move(window), std::move(dialogs));
  CreateCommand* created = command.get();
  form.onCreate = [created] { created->create1Click(); };
  QObject::connect(&form, &MainWindow::formClosing, created, &CreateCommand::MainWindowClosing);
  // Without a build the program ends now; with one, when it has saved.
  QObject::connect(
      &form, &MainWindow::formClosing, created,
      [created] {
        if (!created->Busy()) created->quitApplication();
      },
      Qt::QueuedConnection);
  return command;
}

}  // namespace tallyscope::ui
