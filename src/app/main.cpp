// Start-up: the application, the main window, and every other window and
// command attached to it the same way (each hidden until its command shows
// it), then the message loop until the main window closes.
#include <QStringList>

#include "about/ui/main_window_about.h"
#include "browser/ui/icon_registry.h"
#include "browser/ui/main_window.h"
#include "builder/ui/main_window_create.h"
#include "collection/ui/main_window_collection.h"
#include "compare/ui/main_window_compare.h"
#include "duplicates/ui/main_window_duplicates.h"
#include "find/ui/main_window_find.h"
#include "interchange/ui/main_window_interchange.h"
#include "library/ui/library_windows.h"
#include "registration/ui/main_window_registration.h"
#include "widgets/interface_translation.h"
#include "widgets/program_resources.h"
#include "widgets/remembered_state.h"
#include "widgets/tallyscope_application.h"

int main(int argc, char** argv) {
  using namespace tallyscope::ui;
  TallyscopeApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tallyscope"));
  // Only the program remembers; the windows alone (as the tests make them)
  // do not.
  const auto remembered = std::make_shared<RememberedState>();
  // Before any window exists: windows take their texts as they are built.
  const InterfaceTranslation translation(
      LanguageOfChoice(remembered->Value(QLatin1String(kLanguageSetting)).toString()));
  InitProgramResources();
  EnsureIconTheme();
  QApplication::setWindowIcon(ProgramIcon());

  // Parameter 1: a tree file; parameter 2: the absolute index of a node.
  const QStringList parameters = QApplication::arguments().mid(1);

  MainWindow mainWindow(parameters);
  // Closing the main window ends the program, whatever else is open, once a
  // running build has saved its files.
  const auto createCommand = AttachCreateCommand(mainWindow);
  const auto findWindow = AttachFindWindow(mainWindow, parameters.value(0));
  const auto collectionWindow = AttachCollectionWindow(mainWindow);
  const auto compareWindow = AttachCompareWindow(mainWindow);
  const auto duplicatesWindow = AttachDuplicatesWindow(mainWindow);
  const auto aboutBox = AttachAboutBox(mainWindow);
  const auto library = AttachLibrary(mainWindow, *collectionWindow);
  AttachFileTypeRegistration(mainWindow);

  const auto interchange =
      AttachInterchangeCommands(mainWindow, std::make_unique<StandardInterchangeDialogs>(remembered));
  RememberedState::AttachToProgram(remembered);
  mainWindow.SetRememberedState(remembered);
  remembered->KeepGeometry(*findWindow, QStringLiteral("findWindow"));
  remembered->KeepGeometry(*collectionWindow, QStringLiteral("collectionWindow"));
  remembered->KeepGeometry(*compareWindow, QStringLiteral("compareWindow"));
  remembered->KeepGeometry(*duplicatesWindow, QStringLiteral("duplicatesWindow"));
  library->SetRememberedState(remembered);

  mainWindow.show();
  return app.exec();
}
