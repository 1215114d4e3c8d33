// Start-up: the application title, the main window, the find window and the
// about window (both hidden), then the message loop until the main window
// closes.
#include <QStringList>

#include "app/ui/about_box.h"
#include "app/ui/interface_translation.h"
#include "builder/ui/main_window_create.h"
#include "app/ui/program_resources.h"
#include "app/ui/tallyscope_application.h"
#include "browser/ui/main_window.h"
#include "browser/ui/icon_registry.h"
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

  MainWindow form1(parameters);
  FindWindow form3([&form1] { return form1.OpenDialogFileName(); }, parameters.value(0), nullptr);
  AboutBox aboutBox(&form1);
  form1.SetFindWindow(&form3);
  form1.SetAboutWindow(&aboutBox);
  // Closing the main window ends the program, whatever else is open, once a
  // running build has saved its files.
  const auto createCommand = tallyscope::ui::AttachCreateCommand(form1);
  form1.onRegisterFileType = [&form1] {
    tallyscope::ui::RegisterTreeFileType(
        [&form1](const QString& message) { form1.ShowStandardError(message); });
  };

  form1.show();
  return app.exec();
}
