// Start-up: the application title, the main window, the find window and the
// about window (both hidden), then the message loop until the main window
// closes.
#include <QStringList>

#include "app/ui/about_box.h"
#include "app/ui/interface_translation.h"
#include "app/ui/program_resources.h"
#include "app/ui/tallyscope_application.h"
#include "browser/ui/icon_registry.h"
#include "browser/ui/main_window.h"
#include "builder/ui/main_window_create.h"
#include "compare/ui/main_window_compare.h"
#include "find/ui/find_window.h"
#include "registration/ui/register_file_type.h"

int main(int argc, char** argv) {
  TallyscopeApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tallyscope"));
  tallyscope::ui::InstallInterfaceTranslation(app);
  tallyscope::ui::InitProgramResources();
  tallyscope::ui::EnsureIconTheme();
  QApplication::setWindowIcon(tallyscope::ui::ProgramIcon());

  // Parameter 1: a tree file; parameter 2: the absolute index of a node.
  const QStringList parameters = QApplication::arguments().mid(1);

  MainWindow mainWindow(parameters);
  FindWindow findWindow([&mainWindow] { return mainWindow.OpenDialogFileName(); },
                        parameters.value(0), nullptr);
  AboutBox aboutBox(&mainWindow);
  mainWindow.SetFindWindow(&findWindow);
  findWindow.setShowCatalogEntry(
      [&mainWindow](const QString& treeFile, const QByteArray& folder, const QByteArray& entry) {
        mainWindow.ShowCatalogEntry(treeFile, folder, entry);
      });
  mainWindow.SetAboutWindow(&aboutBox);
  // Closing the main window ends the program, whatever else is open, once a
  // running build has saved its files.
  const auto createCommand = tallyscope::ui::AttachCreateCommand(mainWindow);
  const auto compareWindow = tallyscope::ui::AttachCompareWindow(mainWindow);
  mainWindow.SetFileTypeRegistration([&mainWindow] {
    tallyscope::ui::RegisterTreeFileType(
        [&mainWindow](const QString& message) { mainWindow.ShowStandardError(message); });
  });

  mainWindow.show();
  return app.exec();
}
