/*
 * Builds the whole program, with the main window and every command and window attached, in a
 * chosen language inside a temporary folder. ProgramWindows redirects the XDG folders, copies the
 * fixture catalogs and opens work-posix.KT, and its destructor takes everything down in reverse
 * order. WindowOpeners lists named steps that drive the program into each window, menu, dialog and
 * message box. ReadingModalDialogs runs such a step while polling for modal dialogs; it reads each
 * dialog's texts and rejects it so the step can return. Steps that start work wait on signals,
 * each bounded by kTimeoutMs.
 */
#include "language/ui/program_windows.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include "about/ui/about_box.h"
#include "about/ui/main_window_about.h"
#include "browser/ui/main_window.h"
#include "builder/ui/create_command_dialogs.h"
#include "builder/ui/main_window_create.h"
#include "collection/collection_folders.h"
#include "collection/ui/collection_window.h"
#include "collection/ui/main_window_collection.h"
#include "compare/ui/compare_window.h"
#include "compare/ui/main_window_compare.h"
#include "duplicates/ui/duplicates_window.h"
#include "duplicates/ui/main_window_duplicates.h"
#include "find/ui/find_window.h"
#include "find/ui/main_window_find.h"
#include "interchange/ui/main_window_interchange.h"
#include "language/ui/shown_texts.h"
#include "library/ui/library_windows.h"
#include "registration/ui/register_file_type.h"
#include "support/widget_parts.h"

namespace tallyscope::testing {

using ui::InterfaceLanguage;

// The bound for every wait on a signal or condition in this file.
constexpr int kTimeoutMs = 60000;

// The create command's dialogs: an answer given beforehand, else the real
// dialog.
class ForwardingCreateDialogs : public ui::CreateCommandDialogs {
 public:
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title) override {
    return folder ? folder : standard_.ChooseFolder(parent, title);
  }
  std::optional<QString> ChooseTreeFile(QWidget* parent, const QString& proposedName) override {
    return treeFile ? treeFile : standard_.ChooseTreeFile(parent, proposedName);
  }
  // Messages and questions always go to the real boxes, so their texts get read.
  void ShowMessage(QWidget* parent, const QString& text) override {
    standard_.ShowMessage(parent, text);
  }
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                const QString& details) override {
    return standard_.AskYesNo(parent, caption, text, details);
  }

  std::optional<QString> folder;
  std::optional<QString> treeFile;

 private:
  ui::StandardCreateCommandDialogs standard_;
};

ProgramWindows::ProgramWindows(InterfaceLanguage language) {
  // The XDG folders are set before any window exists, so the program's configuration, cache and
  // data all land under the temporary folder.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir / "config"));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir / "cache"));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir / "data"));
  // Both the tree file and its list file are copied, so the catalog opens complete.
  for (const char* ext : {".KT", ".kl"}) {
    WriteFile(dir / (std::string("discs/work-posix") + ext),
              ReadFile(FixturePath(std::string("catalogs/work-posix") + ext)));
  }
  // A tree file without its list file: the collection window skips it.
  WriteFile(dir / "discs/broken.KT", ReadFile(FixturePath("catalogs/work-posix.KT")));
  treeFile = dir / "discs/work-posix.KT";
  // Saved under the redirected configuration folder. The collection window's searches then cover
  // discs, with work-posix and the list-less broken.KT.
  SaveCollectionFolders(dir / "config/tallyscope/collection-folders", {dir / "discs"});

  // The translation is installed before the main window is built, so texts set in constructors use
  // the chosen language.
  translation_ = std::make_unique<ui::InterfaceTranslation>(language);
  main_ = std::make_unique<ui::MainWindow>();
  auto dialogs = std::make_unique<ForwardingCreateDialogs>();
  // A raw pointer is kept before ownership moves into the create command. It stays valid while
  // create_ lives.
  createDialogs_ = dialogs.get();
  create_ = ui::AttachCreateCommand(*main_, std::move(dialogs));
  // Replaced by a no-op, so a create step that calls it leaves the test process running.
  create_->quitApplication = [] {};
  find_ = ui::AttachFindWindow(*main_, {});
  collection_ = ui::AttachCollectionWindow(*main_);
  compare_ = ui::AttachCompareWindow(*main_);
  about_ = ui::AttachAboutBox(*main_);
  interchange_ = ui::AttachInterchangeCommands(*main_);
  // The library attaches to the collection window, so the collection window must exist first.
  library_ = ui::AttachLibrary(*main_, *collection_);
  duplicates_ = ui::AttachDuplicatesWindow(*main_);
  // File-type registration writes into the desktop's folders at the first
  // showing; here its own opener runs it.
  main_->resize(800, 560);
  main_->show();
  // The catalog is opened after show, so every opener starts from a visible window with a catalog
  // on show.
  main_->OpenCatalog(QString::fromStdString(treeFile));
}

ProgramWindows::~ProgramWindows() {
  // Popups left open by an opener are closed first. The break stops the loop when a popup refuses
  // to close, since it would then stay the active popup forever.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->close()) break;
  }
  // As the program does: the main window closes before anything goes.
  main_->hide();
  // Attachments go in reverse order of creation, all before the main window they were attached to.
  // The translation goes last, after every window that used it.
  duplicates_.reset();
  library_.reset();
  interchange_.reset();
  about_.reset();
  compare_.reset();
  collection_.reset();
  find_.reset();
  create_.reset();
  main_.reset();
  translation_.reset();
  // Unset so later tests see the real environment again.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) qunsetenv(name);
}

// Returned by reference, so an opener can set an answer before it triggers the action.
std::optional<QString>& ProgramWindows::CreateFolderAnswer() { return createDialogs_->folder; }
std::optional<QString>& ProgramWindows::CreateTreeFileAnswer() { return createDialogs_->treeFile; }

QAction& ProgramWindows::Action(const char* name) { return *Part<QAction>(*main_, name); }

// The timer fires every 20 ms while the step runs, including inside the event loop of a modal
// dialog's exec(). Without it, a step that opens a blocking dialog would never return.
void ReadingModalDialogs(const std::function<void()>& step, std::vector<ShownText>& texts) {
  QTimer reader;
  reader.setInterval(20);
  QObject::connect(&reader, &QTimer::timeout, [&texts] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    for (ShownText& shown : ShownTexts(*dialog)) texts.push_back(std::move(shown));
    // Rejecting returns the dialog with no answer, so the command that opened it carries on as if
    // cancelled.
    dialog->reject();
  });
  reader.start();
  step();
  // Runs after the step, for a box raised by a queued call once the step has returned.
  QTest::qWait(50);  // a box that comes up after a queued call
}

namespace {

// A failing ASSERT returns only from this helper; the opener that called it carries on, with the
// failure recorded.
void Wait(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, kTimeoutMs)); }

ui::FindWindow& OpenFindWindow(ProgramWindows& program) {
  program.Action("findAction").trigger();
  auto* start = Part<QToolButton>(program.Find(), "startButton");
  // The start button becomes enabled only once the list file has loaded, so a search started now
  // sees the whole catalog.
  Wait([start] { return start->isEnabled(); });  // the list file has loaded
  return program.Find();
}

void ClickAndWait(QAbstractButton* button, QObject* sender, const char* signal) {
  QSignalSpy finished(sender, signal);
  button->click();
  // The count check covers a signal already emitted during click(), before wait() could start
  // listening.
  ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
}

// A small folder to catalog, with sub-folders to scan.
QString DataFolder(ProgramWindows& program) {
  // Three sub-folders with one five-byte file each, so a scan reports progress folder by folder.
  for (const char* name : {"d0", "d1", "d2"}) {
    WriteFile(program.dir / (std::string("Data/") + name + "/file.txt"), "12345");
  }
  return QString::fromStdString(program.dir / "Data");
}

void BuildAndWait(ProgramWindows& program) {
  QSignalSpy finished(&program.Create(), &ui::CreateCommand::buildFinished);
  program.Action("createAction").trigger();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
}

}  // namespace

const std::vector<WindowOpener>& WindowOpeners() {
  // Built once and shared by every parameterised test. Each name becomes part of a test's name.
  static const std::vector<WindowOpener> openers = {
      {"MainWindowWithACatalog", [](ProgramWindows&) {}},
      {"RecentCatalogsMenu",
       [](ProgramWindows& program) {
         // popup() does not block. The destructor closes the menu afterwards.
         Part<QMenu>(program.Main(), "recentMenu")->popup(program.Main().geometry().center());
       }},
      {"CatalogWithoutItsListFile",
       [](ProgramWindows& program) {
         // A tree file with no list file beside it.
         WriteFile(program.dir / "alone.KT", ReadFile(FixturePath("catalogs/work-posix.KT")));
         program.Main().OpenCatalog(QString::fromStdString(program.dir / "alone.KT"));
       }},
      {"MissingCatalogErrorBox",
       [](ProgramWindows& program) {
         program.Main().OpenCatalog(QString::fromStdString(program.dir / "missing.KT"));
       }},
      {"UnknownAddress",
       [](ProgramWindows& program) {
         auto* address = Part<QLineEdit>(program.Main(), "addressEdit");
         address->setText(QStringLiteral("/nowhere"));
         QTest::keyClick(address, Qt::Key_Return);
       }},
      {"OpenDialog", [](ProgramWindows& program) { program.Action("openAction").trigger(); }},
      {"FindWindowAfterASearch",
       [](ProgramWindows& program) {
         ui::FindWindow& find = OpenFindWindow(program);
         Part<QLineEdit>(find, "patternEdit")->setText(QStringLiteral("o"));
         // After a search for "o", a context-menu event at (5, 5) in the result pane's viewport
         // opens the menu on the first result.
         ClickAndWait(Part<QToolButton>(find, "startButton"), &find, SIGNAL(searchFinished()));
         // The result pane's context menu, with 转到文件夹.
         QWidget* pane = Part<QWidget>(find, "resultPane");
         QWidget* viewport = pane->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
         const QPoint at(5, 5);
         QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
         QApplication::sendEvent(viewport, &event);
       }},
      {"FindSaveDialog",
       [](ProgramWindows& program) {
         Part<QToolButton>(OpenFindWindow(program), "saveButton")->click();
       }},
      {"CollectionWindowWithResults",
       [](ProgramWindows& program) {
         program.Action("collectionAction").trigger();
         ui::CollectionWindow& collection = program.Collection();
         Part<QLineEdit>(collection, "patternEdit")->setText(QStringLiteral("o"));
         ClickAndWait(Part<QToolButton>(collection, "searchButton"), &collection,
                      SIGNAL(searchFinished()));
       }},
      {"CollectionWindowWithoutFolders",
       [](ProgramWindows& program) {
         program.Action("collectionAction").trigger();
         ui::CollectionWindow& collection = program.Collection();
         // The only folder is removed, so the search runs with no folders. The add button then
         // opens its folder dialog.
         Part<QListWidget>(collection, "folderList")->setCurrentRow(0);
         Part<QPushButton>(collection, "removeFolderButton")->click();
         Part<QLineEdit>(collection, "patternEdit")->setText(QStringLiteral("o"));
         ClickAndWait(Part<QToolButton>(collection, "searchButton"), &collection,
                      SIGNAL(searchFinished()));
         Part<QPushButton>(collection, "addFolderButton")->click();  // its folder dialog
       }},
      {"CompareWindowAfterAComparison",
       [](ProgramWindows& program) {
         // The newer catalog: notes.txt grew, added.txt is new.
         std::string list =
             ReadFile(program.treeFile.substr(0, program.treeFile.size() - 3) + ".kl");
         const std::string notes = "         notes.txt        2KB\r\n";
         // The notes.txt line at 2KB is replaced by two lines: added.txt at 1KB, then notes.txt at
         // 3KB.
         list.replace(list.find(notes), notes.size(),
                      "         added.txt        1KB\r\n         notes.txt        3KB\r\n");
         WriteFile(program.dir / "newer/work-posix.kl", list);
         // The same tree file is used, so the two catalogs differ only in their list files.
         WriteFile(program.dir / "newer/work-posix.KT", ReadFile(program.treeFile));
         program.Action("compareAction").trigger();  // its file dialog
         ui::CompareWindow& compare = program.Compare();
         QSignalSpy finished(&compare, &ui::CompareWindow::comparisonFinished);
         // The compare action's file dialog has already been read and rejected, so the comparison
         // is started directly.
         compare.Compare(QString::fromStdString(program.treeFile),
                         QString::fromStdString(program.dir / "newer/work-posix.KT"));
         ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));
         Part<QPushButton>(compare, "saveButton")->click();  // its save dialog
       }},
      {"CreateFolderPicker",
       [](ProgramWindows& program) { program.Action("createAction").trigger(); }},
      {"CreateSaveDialog",
       [](ProgramWindows& program) {
         // The folder is answered and the tree file is not, so the save dialog comes up.
         program.CreateFolderAnswer() = DataFolder(program);
         program.Action("createAction").trigger();
       }},
      {"CreateQuestionsAndMessages",
       [](ProgramWindows& program) {
         program.CreateFolderAnswer() = DataFolder(program);
         program.CreateTreeFileAnswer() = QString::fromStdString(program.dir / "Data.KT");
         // The first build completes and asks whether to open. The second trigger, with the same
         // answer, asks whether to replace. Data.kt then collides with Data.KT's list file, which
         // raises a message.
         BuildAndWait(program);                     // the completion question
         program.Action("createAction").trigger();  // whether to replace it
         // Data.kt would take Data.KT's list file.
         program.CreateTreeFileAnswer() = QString::fromStdString(program.dir / "Data.kt");
         program.Action("createAction").trigger();
       }},
      {"ScanInProgressAndCancelled",
       [](ProgramWindows& program) {
         program.CreateFolderAnswer() = DataFolder(program);
         program.CreateTreeFileAnswer() = QString::fromStdString(program.dir / "Data.KT");
         // Static, so the captureless runBuild lambda can reach it. Atomic, because the worker
         // thread sets it while the GUI thread polls it.
         static std::atomic<bool> held;
         held = false;
         program.Create().runBuild = [](CatalogBuild& build, const std::string& folder,
                                        const std::string& tree, const BuildOptions& options) {
           auto report = build.onProgress;
           build.onProgress = [&build, report](const ScanProgress& progress) {
             report(progress);
             // When progress reaches two folders, the worker blocks inside its own callback until
             // AbortScan is set by the cancel. This keeps the scan in progress while the windows
             // are read.
             if (progress.folders == 2) {
               held = true;
               while (!build.AbortScan) std::this_thread::sleep_for(std::chrono::milliseconds(1));
             }
           };
           return build.Run(folder, tree, options);
         };
         program.Action("createAction").trigger();
         Wait([] { return held.load(); });
         QTest::qWait(250);  // the progress panel's next refresh
       },
       [](ProgramWindows& program) {
         // The close step: cancel the scan and wait for the build to finish. The partial-result
         // question raised meanwhile is read by ReadingModalDialogs.
         QSignalSpy finished(&program.Create(), &ui::CreateCommand::buildFinished);
         Part<QPushButton>(program.Main(), "cancelScanButton")->click();
         ASSERT_TRUE(finished.count() > 0 || finished.wait(kTimeoutMs));  // the question
       }},
      {"AboutBox", [](ProgramWindows& program) { program.Action("aboutAction").trigger(); }},
      {"PropertiesWindow",
       [](ProgramWindows& program) { program.Action("propertiesAction").trigger(); }},
      {"ExportDialog", [](ProgramWindows& program) { program.Action("exportAction").trigger(); }},
      {"ImportDialog",
       [](ProgramWindows& program) { program.Action("importNcduAction").trigger(); }},
      {"CopiesWindow",
       [](ProgramWindows& program) { program.Action("duplicatesAction").trigger(); }},
      {"PublishToLibrary",
       [](ProgramWindows& program) { program.Action("publishToLibraryAction").trigger(); }},
      {"FileTypeRegistrationError",
       [](ProgramWindows& program) {
         // A data folder that is a file: registration fails and says so.
         WriteFile(program.dir / "not-a-folder", "");
         // The data folder points at a file, so registration cannot create its folders. The
         // destructor unsets the variable afterwards.
         qputenv("XDG_DATA_HOME", QByteArray::fromStdString(program.dir / "not-a-folder"));
         // The failure is shown through the main window's standard error box, which
         // ReadingModalDialogs then reads.
         ui::RegisterTreeFileType(
             [&program](const QString& message) { program.Main().ShowStandardError(message); });
       }},
  };
  return openers;
}

// Lets googletest print an opener by its name instead of as raw bytes.
void PrintTo(const WindowOpener& opener, std::ostream* out) { *out << opener.name; }

}  // namespace tallyscope::testing
