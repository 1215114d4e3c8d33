// The program's windows as start-up makes them (app/main.cpp), on an
// ASCII-named catalog, in a folder of the test's own for settings, caches
// and new catalogs; and the list of ways to open each window, dialog and
// message box, which the language tests run in English and in Chinese.
//
// A window added to the program is added here twice: attached in
// ProgramWindows' constructor as main.cpp attaches it, and given an entry in
// WindowOpeners() that opens it the way a user would.
#pragma once

#include <QString>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "language/ui/shown_texts.h"
#include "support/temp_dir.h"
#include "widgets/interface_translation.h"

class QAction;
class QWidget;

namespace tallyscope::ui {
class AboutBox;
class CollectionWindow;
class CompareWindow;
class CreateCommand;
class DuplicatesWindow;
class FindWindow;
class InterchangeCommands;
class LibraryWindows;
class MainWindow;
}  // namespace tallyscope::ui

namespace tallyscope::testing {

class ForwardingCreateDialogs;

class ProgramWindows {
 public:
  // Windows built under LANGUAGE's translation.
  explicit ProgramWindows(ui::InterfaceLanguage language);
  ~ProgramWindows();

  TempDir dir;
  // The catalog on show: work-posix (ASCII names), copied into dir.
  std::string treeFile;

  ui::MainWindow& Main() { return *main_; }
  ui::FindWindow& Find() { return *find_; }
  ui::CollectionWindow& Collection() { return *collection_; }
  ui::CompareWindow& Compare() { return *compare_; }
  ui::CreateCommand& Create() { return *create_; }
  // What the create command's dialogs answer without showing themselves;
  // unset, the real dialog comes up.
  std::optional<QString>& CreateFolderAnswer();
  std::optional<QString>& CreateTreeFileAnswer();

  // The main window's action or menu with that object name; a missing one
  // fails the test.
  QAction& Action(const char* name);

 private:
  std::unique_ptr<ui::InterfaceTranslation> translation_;
  std::unique_ptr<ui::MainWindow> main_;
  ForwardingCreateDialogs* createDialogs_ = nullptr;
  std::unique_ptr<ui::CreateCommand> create_;
  std::unique_ptr<ui::FindWindow> find_;
  std::unique_ptr<ui::CollectionWindow> collection_;
  std::unique_ptr<ui::CompareWindow> compare_;
  std::unique_ptr<ui::AboutBox> about_;
  std::unique_ptr<ui::InterchangeCommands> interchange_;
  std::unique_ptr<ui::LibraryWindows> library_;
  std::unique_ptr<ui::DuplicatesWindow> duplicates_;
};

struct WindowOpener {
  const char* name;  // a test name: letters and digits
  // Opens the window as a user would. A modal dialog or message box that
  // comes up meanwhile is read and then cancelled, so that the opener goes
  // on.
  std::function<void(ProgramWindows&)> open;
  // Leaves what the opener started (a held scan); read like open.
  std::function<void(ProgramWindows&)> close = nullptr;
};

const std::vector<WindowOpener>& WindowOpeners();
// For test names and failure messages.
void PrintTo(const WindowOpener& opener, std::ostream* out);

// Runs STEP; every modal dialog that comes up meanwhile has its texts added
// to TEXTS and is then rejected.
void ReadingModalDialogs(const std::function<void()>& step, std::vector<ShownText>& texts);

}  // namespace tallyscope::testing
