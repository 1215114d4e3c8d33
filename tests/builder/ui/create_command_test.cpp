/*
 * Tests the create command, which scans a chosen folder on a worker, writes a tree file and its
 * list file, and then offers to open the result. A fake main window records the hooks the command
 * calls, and scripted dialogs answer the folder, save and yes/no prompts; the fixture hands both
 * to the command. Tests either call Run, which goes through the dialogs, or call BuildCatalog for
 * the unattended path, then wait for buildFinished with Busy false. HeldBuildTest swaps in
 * runBuild to park the worker mid-scan. The last group drives the real
 * StandardCreateCommandDialogs through their child widgets from zero-delay timers that fire inside
 * each modal dialog's event loop.
 */
#include "builder/ui/create_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "catalog/catalog_record.h"
#include "catalog/text_rules.h"
#include "support/temp_dir.h"
#include "support/widget_parts.h"

namespace tallyscope::ui {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::Q;
using testing::WriteFile;
namespace fs = std::filesystem;

// The main window as the command sees it: the four calls, recorded.
class FakeMainWindow : public QWidget {
  Q_OBJECT

 public:
  FakeMainWindow() { resize(633, 492); }

  // Each lambda captures this, so the window must outlive the command; in the fixture window_ is
  // declared before command_ and is therefore destroyed after it.
  CreateCommandWindow Hooks() {
    CreateCommandWindow w;
    w.window = this;
    // Keeps both the current state and the full history, so a test can check for exactly one true
    // followed by one false.
    w.setBusy = [this](bool on) {
      busy = on;
      busyChanges << on;
    };
    w.showProgress = [this](const QString& text) { progress = text; };
    w.openCatalog = [this](const QString& file) { opened << file; };
    // The bool adds 0 or 1, so errorsWhileBusy counts reports made before setBusy(false); the
    // error tests expect it to stay 0.
    w.showStandardError = [this](const QString& text) {
      // The box comes after the busy state has ended.
      errorsWhileBusy += busy;
      errors << text;
    };
    return w;
  }

  bool busy = false;
  QList<bool> busyChanges;
  QString progress;
  QStringList opened;
  QStringList errors;
  int errorsWhileBusy = 0;

 signals:
  void formClosing();

 protected:
  // The signal is emitted synchronously before the close is accepted, so MainWindowClosing runs
  // while the window still exists.
  void closeEvent(QCloseEvent* event) override {
    emit formClosing();
    event->accept();
  }
};

// Answers the dialogs from a script and records what they were asked.
class ScriptedDialogs : public CreateCommandDialogs {
 public:
  // An unset folder stands for a cancelled picker; the title is recorded so tests can check that
  // the picker opened, and how often.
  std::optional<QString> ChooseFolder(QWidget*, const QString& title) override {
    folderTitles << title;
    return folder;
  }
  // Returning the unset optional stands for a cancelled save dialog; the proposal is recorded so
  // tests can see whether the dialog was reached.
  std::optional<QString> ChooseTreeFile(QWidget*, const QString& proposedName) override {
    proposedNames << proposedName;
    return treeFile;
  }
  bool EntersArchives() const override { return entersArchives; }
  bool HashesFiles() const override { return hashesFiles; }
  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  // Stored as caption, text and details, in that order, so tests read them as [0], [1] and [2].
  bool AskYesNo(QWidget*, const QString& caption, const QString& text,
                const QString& details) override {
    questions << QStringList{caption, text, details};
    return answerYes;
  }

  std::optional<QString> folder;
  std::optional<QString> treeFile;
  // These defaults match the real dialogs' first state, where archives are entered and files are
  // not hashed.
  bool answerYes = false;
  bool entersArchives = true;
  bool hashesFiles = false;
  QStringList folderTitles, proposedNames, messages;
  QList<QStringList> questions;
};

class CreateCommandTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before ownership moves into the command, so tests can script dialogs
  // that the command owns; quitApplication only counts calls, so the test process keeps running.
  CreateCommandTest() {
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    command_ = std::make_unique<CreateCommand>(window_.Hooks(), std::move(scripted));
    command_->quitApplication = [this] { ++quits_; };
    QObject::connect(&window_, &FakeMainWindow::formClosing, command_.get(),
                     &CreateCommand::MainWindowClosing);
    WriteFile(dir_ / "Disc 01/readme.txt", "hello");
    WriteFile(dir_ / "Disc 01/docs/a.txt", "aaaa");
    fs::create_directories(dir_ / "out");
    window_.show();
  }
  // Restores the application flag, which the window-closing path turns off.
  ~CreateCommandTest() override { QGuiApplication::setQuitOnLastWindowClosed(true); }

  // Both conditions are needed: Busy is already false before a build starts, and finished_ only
  // counts signals after Connect. A failed ASSERT here ends only this helper, not the test.
  void WaitUntilFinished() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !command_->Busy() && finished_ > 0; }, 60000));
  }
  // Must run before the build starts or the signal is missed and the wait times out; each call
  // adds one more connection, and each connection counts every signal.
  void Connect() {
    QObject::connect(command_.get(), &CreateCommand::buildFinished, [this] { ++finished_; });
  }

  TempDir dir_;
  FakeMainWindow window_;
  ScriptedDialogs* dialogs_;
  std::unique_ptr<CreateCommand> command_;
  int quits_ = 0;
  int finished_ = 0;
};

TEST_F(CreateCommandTest, ProposesTheFolderNameAndAsksToOpenTheNewCatalog) {
  Connect();
  // Scripting both dialogs lets Run go from picker to save dialog to build to completion question
  // without any user.
  dialogs_->folder = Q(dir_ / "Disc 01");
  dialogs_->treeFile = Q(dir_ / "out/Disc 01.KT");
  command_->Run();
  WaitUntilFinished();

  EXPECT_EQ(dialogs_->folderTitles,
            QStringList{QStringLiteral("请选择一个目录(文件夹)来虚拟,以便生成KT和KL文件")});
  EXPECT_EQ(dialogs_->proposedNames, QStringList{QStringLiteral("Disc 01")});
  ASSERT_EQ(dialogs_->questions.size(), 1);
  EXPECT_EQ(dialogs_->questions[0][0], QStringLiteral("完成创建KT和KL文件"));
  // The list file is the tree path with its extension replaced by lowercase kl: "out/Disc 01.KT"
  // gives "out/Disc 01.kl".
  EXPECT_EQ(dialogs_->questions[0][1],
            QStringLiteral("完成创建") + Q(dir_ / "out/Disc 01.KT") + QStringLiteral("和") +
                Q(dir_ / "out/Disc 01.kl") + QStringLiteral("文件.\r\n是否现在就立刻打开?"));
  // Nothing damaged or unreadable was met, so the details are empty.
  EXPECT_EQ(dialogs_->questions[0][2], QString());
  EXPECT_TRUE(fs::exists(dir_ / "out/Disc 01.KT"));
  EXPECT_TRUE(fs::exists(dir_ / "out/Disc 01.kl"));
  EXPECT_NE(ReadFile(dir_ / "out/Disc 01.kl").find("readme.txt"), std::string::npos);

  // No leaves the browser as it was.
  EXPECT_TRUE(window_.opened.isEmpty());
  // The busy state came and went.
  EXPECT_EQ(window_.busyChanges, (QList<bool>{true, false}));
  EXPECT_TRUE(window_.errors.isEmpty());
}

TEST_F(CreateCommandTest, YesOpensTheTreeFileAsTheOpenCommandDoes) {
  Connect();
  // BuildCatalog skips both pickers; answering Yes sends the tree path to openCatalog.
  dialogs_->answerYes = true;
  command_->BuildCatalog(Q(dir_ / "Disc 01"), Q(dir_ / "out/new.KT"));
  WaitUntilFinished();
  EXPECT_EQ(window_.opened, QStringList{Q(dir_ / "out/new.KT")});
}

// Saving over a catalog asks first, and No leaves it untouched; a name whose
// list file belongs to another catalog is refused. The unattended build
// replaces without asking.
TEST_F(CreateCommandTest, SavingOverACatalogAsksAndAnotherCatalogsListFileIsRefused) {
  WriteFile(dir_ / "out/Work.kt", "old tree");
  WriteFile(dir_ / "out/Work.kl", "old list");
  dialogs_->folder = Q(dir_ / "Disc 01");

  dialogs_->treeFile = Q(dir_ / "out/Work");  // its list file is Work.kt's
  command_->Run();
  EXPECT_FALSE(command_->Busy());
  // The refusal is a plain message, not a question, and no build starts, so Busy is false as soon
  // as Run returns.
  ASSERT_EQ(dialogs_->messages.size(), 1);
  EXPECT_TRUE(dialogs_->messages[0].contains(Q(dir_ / "out/Work.kt"))) << dialogs_->messages[0].toStdString();
  EXPECT_TRUE(dialogs_->questions.isEmpty());

  // Naming the existing tree file itself leads to the replacement question; answering No must
  // leave both old files byte for byte.
  dialogs_->treeFile = Q(dir_ / "out/Work.kt");
  dialogs_->answerYes = false;
  command_->Run();
  EXPECT_FALSE(command_->Busy());
  ASSERT_EQ(dialogs_->questions.size(), 1);
  EXPECT_EQ(dialogs_->questions[0][0], QStringLiteral("确认替换"));
  EXPECT_TRUE(dialogs_->questions[0][1].contains(Q(dir_ / "out/Work.kl")));
  EXPECT_EQ(ReadFile(dir_ / "out/Work.kt"), "old tree");
  EXPECT_EQ(ReadFile(dir_ / "out/Work.kl"), "old list");

  // Connected only now because the earlier runs never started a build.
  Connect();
  dialogs_->answerYes = true;
  command_->Run();
  WaitUntilFinished();
  EXPECT_NE(ReadFile(dir_ / "out/Work.kl").find("readme.txt"), std::string::npos);

  // Reset so the wait needs this second build's signal, not the one before.
  finished_ = 0;
  command_->BuildCatalog(Q(dir_ / "Disc 01"), Q(dir_ / "out/Work.kt"));
  WaitUntilFinished();
  // No replacement question for the unattended build: only its completion.
  EXPECT_EQ(dialogs_->questions.size(), 4);
  // Four questions by now: replace answered No, replace answered Yes, the completion after Run,
  // and this build's completion, so index 3 is the last.
  EXPECT_EQ(dialogs_->questions[3][0], QStringLiteral("完成创建KT和KL文件"));
}

// folderChosen or saveChosen set to false leave that answer unset, which stands for a cancel;
// message is the one expected message, or "" for none; saveDialogs counts how often the save
// dialog opened.
struct DialogCase {
  const char* name;
  bool folderChosen;
  const char* folder;  // below the temp folder; "" for an empty path
  bool saveChosen;
  const char* message;
  int saveDialogs;
};

class CreateCommandDialogTest : public CreateCommandTest,
                                public ::testing::WithParamInterface<DialogCase> {};

TEST_P(CreateCommandDialogTest, EndsTheCommandWithoutWriting) {
  const DialogCase& c = GetParam();
  // "" maps to an empty path, which is a chosen folder, unlike a cancelled picker.
  if (c.folderChosen) dialogs_->folder = *c.folder ? Q(dir_ / c.folder) : QString();
  if (c.saveChosen) dialogs_->treeFile = Q(dir_ / "out/x.KT");
  command_->Run();
  EXPECT_FALSE(command_->Busy());
  EXPECT_EQ(dialogs_->proposedNames.size(), c.saveDialogs);
  EXPECT_EQ(dialogs_->messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
  EXPECT_TRUE(dialogs_->questions.isEmpty());
  EXPECT_FALSE(fs::exists(dir_ / "out/x.KT"));
  // No build started, so setBusy was never called.
  EXPECT_TRUE(window_.busyChanges.isEmpty());
}

// A cancelled picker never reaches the save dialog (0), a cancelled save dialog was shown once
// (1), and an empty folder path is refused with a message before the save dialog opens (0).
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateCommandDialogTest,
    ::testing::Values(DialogCase{"FolderPickerCancelled", false, "", true, "", 0},
                      DialogCase{"SaveDialogCancelled", true, "Disc 01", false, "", 1},
                      DialogCase{"EmptyPath", true, "", true, "你选择的目录路径无效", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// errorStart is the expected prefix of the error text; "" is a prefix of any text, so that case
// only checks that exactly one error was shown.
struct ErrorCase {
  const char* name;
  const char* folder;
  const char* treeFile;
  const char* errorStart;
};

class CreateCommandErrorTest : public CreateCommandTest,
                               public ::testing::WithParamInterface<ErrorCase> {};

// Failures go to showStandardError, not to the completion question, and only after busy has ended.
TEST_P(CreateCommandErrorTest, ShowsTheStandardErrorBoxAfterTheBusyState) {
  Connect();
  command_->BuildCatalog(Q(dir_ / GetParam().folder), Q(dir_ / GetParam().treeFile));
  WaitUntilFinished();
  ASSERT_EQ(window_.errors.size(), 1);
  EXPECT_TRUE(window_.errors[0].startsWith(QString::fromUtf8(GetParam().errorStart)))
      << window_.errors[0].toStdString();
  EXPECT_EQ(window_.errorsWhileBusy, 0);
  EXPECT_TRUE(dialogs_->questions.isEmpty());
  EXPECT_FALSE(window_.busy);
}

// In the second case the tree file's parent folder does not exist, so the tree file cannot be
// created.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateCommandErrorTest,
    ::testing::Values(ErrorCase{"FolderGone", "no such folder", "out/x.KT", ""},
                      ErrorCase{"TreeFileCannotBeSaved", "Disc 01", "no such folder/x.KT",
                                "Cannot create file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds the worker at its third folder until the test lets it go (or the
// build is told to stop), so that the test sees the build running.
class HeldBuildTest : public CreateCommandTest {
 protected:
  HeldBuildTest() {
    Connect();
    // Six more folders, so that the scan still has folders left when it is held.
    for (int i = 0; i < 6; ++i) {
      WriteFile(dir_ / ("Disc 01/f" + std::to_string(i) + "/x.txt"), "x");
    }
    command_->runBuild = [this](CatalogBuild& build, const std::string& folder,
                                const std::string& tree, const BuildOptions& options) {
      // The original callback is copied first because the new lambda calls it; reading
      // build.onProgress inside the lambda would call the lambda itself.
      auto report = build.onProgress;
      build.onProgress = [this, report, &build](const ScanProgress& progress) {
        report(progress);
        // Progress is reported before the hold, so the window already shows the count of 3 while
        // the worker waits.
        if (progress.folders == 3) {
          held_ = true;
          // A stop request through AbortScan also frees the worker; the close test relies on this
          // because it never sets release_.
          while (!release_ && !build.AbortScan) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
      };
      return build.Run(folder, tree, options);
    };
  }
  // Runs before the base fixture destroys the command, so a test that fails before releasing does
  // not leave the worker spinning.
  ~HeldBuildTest() override { release_ = true; }

  // Atomic because the worker thread writes held_ and reads release_, while the test thread does
  // the opposite.
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
};

TEST_F(HeldBuildTest, BusyStateShowsProgressAndRefusesASecondBuild) {
  dialogs_->folder = Q(dir_ / "Disc 01");
  dialogs_->treeFile = Q(dir_ / "out/held.KT");
  command_->Run();
  ASSERT_TRUE(QTest::qWaitFor([this] { return held_.load(); }, 60000));

  EXPECT_TRUE(window_.busy);
  // The panel follows the scan: its folder and the counts so far.
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return window_.progress.contains(QStringLiteral("已扫描 3 个文件夹")); }, 60000))
      << window_.progress.toStdString();
  // The progress text begins with the folder being scanned.
  EXPECT_TRUE(window_.progress.startsWith(Q(dir_ / "Disc 01")));

  // The window answers while the worker is held; the command is refused.
  window_.resize(700, 500);
  // Processing events here shows that the GUI thread still handles the resize while the worker is
  // parked.
  QTest::qWait(20);
  command_->Run();
  // Still one title: the second Run returned without opening the picker because a build was
  // running.
  EXPECT_EQ(dialogs_->folderTitles.size(), 1);

  release_ = true;
  WaitUntilFinished();
  // Only the held build's completion question; the refused Run added none.
  EXPECT_EQ(dialogs_->questions.size(), 1);
  EXPECT_FALSE(window_.busy);
}

TEST_F(HeldBuildTest, ClosingTheWindowSavesWhatWasBegunAndThenQuits) {
  command_->BuildCatalog(Q(dir_ / "Disc 01"), Q(dir_ / "out/closed.KT"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return held_.load(); }, 60000));
  window_.close();
  // The command keeps the application alive until the partial catalog is saved; it then calls
  // quitApplication once.
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  WaitUntilFinished();

  EXPECT_EQ(quits_, 1);
  // A build ended by closing shows no completion question.
  EXPECT_TRUE(dialogs_->questions.isEmpty());
  EXPECT_TRUE(window_.errors.isEmpty());
  const std::string tree = ReadFile(dir_ / "out/closed.KT");
  const std::string list = ReadFile(dir_ / "out/closed.kl");
  // Folders are entered in name order: Disc 01, docs, f0 have begun; f5 has not.
  EXPECT_NE(tree.find("Disc 01"), std::string::npos);
  EXPECT_NE(tree.find("docs"), std::string::npos);
  EXPECT_NE(tree.find("f0"), std::string::npos);
  EXPECT_EQ(tree.find("f5"), std::string::npos);
  EXPECT_NE(list.find("readme.txt"), std::string::npos);
}

// The build runs to its end without a question in between; what it met is
// the completion question's detailed text.
TEST_F(CreateCommandTest, DamagedArchiveAndUnreadableFolderAreListedInTheDetails) {
  Connect();
  // The file looks like a zip at first but is not one, so entering it fails and it becomes a line
  // in the details.
  WriteFile(dir_ / "Disc 01/broken.zip", "PK\x03\x04 this is no archive");
  // Root ignores permission bits, so the locked folder would still be readable; for root it is not
  // created and one detail line is expected instead of two.
  const bool root = geteuid() == 0;
  if (!root) {
    WriteFile(dir_ / "Disc 01/locked/secret.txt", "s");
    fs::permissions(dir_ / "Disc 01/locked", fs::perms::none);
  }
  command_->BuildCatalog(Q(dir_ / "Disc 01"), Q(dir_ / "out/d.KT"));
  WaitUntilFinished();

  ASSERT_EQ(dialogs_->questions.size(), 1);
  // One line per problem, each beginning with the path and ": ".
  const QStringList details = dialogs_->questions[0][2].split(QLatin1Char('\n'));
  ASSERT_EQ(details.size(), root ? 1 : 2) << dialogs_->questions[0][2].toStdString();
  EXPECT_TRUE(details.filter(Q(dir_ / "Disc 01/broken.zip") + QStringLiteral(": ")).size() == 1);
  if (!root) {
    EXPECT_TRUE(details.filter(Q(dir_ / "Disc 01/locked") + QStringLiteral(": ")).size() == 1);
  }
  EXPECT_TRUE(window_.errors.isEmpty());
}

// The choice made with the folder goes to the build: archives listed as
// files, not entered.
TEST_F(CreateCommandTest, ArchivesAreNotEnteredWhenTheBoxIsCleared) {
  Connect();
  // Not a real archive; with entering off it is only listed, so it causes no detail line.
  WriteFile(dir_ / "Disc 01/broken.tar.gz", "no archive");
  dialogs_->folder = Q(dir_ / "Disc 01");
  dialogs_->treeFile = Q(dir_ / "out/d.KT");
  dialogs_->entersArchives = false;
  command_->Run();
  WaitUntilFinished();
  const std::string list = ReadFile(dir_ / "out/d.kl");
  EXPECT_NE(list.find(" broken.tar.gz "), std::string::npos);
  EXPECT_EQ(list.find("folder:" + dir_ / "Disc 01/broken.tar.gz"), std::string::npos);
  ASSERT_EQ(dialogs_->questions.size(), 1);
  EXPECT_EQ(dialogs_->questions[0][2], QString());  // nothing was opened, nothing to tell
}

// The hash choice made with the folder goes to the build as create --hash:
// checked, the record holds every file's SHA-256; unchecked, no hashes.
TEST_F(CreateCommandTest, FilesAreHashedOnlyWhenTheBoxIsChecked) {
  Connect();
  dialogs_->folder = Q(dir_ / "Disc 01");
  // SHA-256 of "hello", the bytes of readme.txt.
  const Sha256 hello = {0x2c, 0xf2, 0x4d, 0xba, 0x5f, 0xb0, 0xa3, 0x0e, 0x26, 0xe8, 0x3b,
                        0x2a, 0xc5, 0xb9, 0xe2, 0x9e, 0x1b, 0x16, 0x1e, 0x5c, 0x1f, 0xa7,
                        0x42, 0x5e, 0x73, 0x04, 0x33, 0x62, 0x93, 0x8b, 0x98, 0x24};
  // Runs the hashed build, then the plain one, into separate tree files, so each record is checked
  // on its own.
  for (const bool hash : {true, false}) {
    SCOPED_TRACE(hash);
    const fs::path tree = dir_ / (hash ? "out/hashed.KT" : "out/plain.KT");
    dialogs_->treeFile = Q(tree);
    dialogs_->hashesFiles = hash;
    finished_ = 0;
    command_->Run();
    WaitUntilFinished();
    // Reads the written tree file back, so the hash choice is checked in the stored record and not
    // only in the command.
    const RecordLoad load = LoadCatalogRecord(tree.string());
    ASSERT_TRUE(load.Loaded()) << load.message;
    EXPECT_EQ(load.record.withHashes, hash);
    if (!hash) {
      EXPECT_TRUE(load.record.hashes.empty());
      continue;
    }
    ASSERT_EQ(load.record.hashed.size(), 2u);  // readme.txt and docs/a.txt
    EXPECT_EQ(load.record.hashed, (std::vector<uint8_t>{1, 1}));
    // The hash of readme.txt must be among the stored hashes.
    EXPECT_NE(std::find(load.record.hashes.begin(), load.record.hashes.end(), hello),
              load.record.hashes.end());
  }
  EXPECT_TRUE(window_.errors.isEmpty());
}

// The real dialogs, driven through their widgets.

// Answers the next folder picker over parent with dir: notes in checkedAtFirst
// how the check box named box was shown, and turns it to setTo if given.
void AnswerFolderPicker(QWidget& parent, const TempDir& dir, const QString& box,
                        std::optional<bool> setTo, bool& checkedAtFirst) {
  // ChooseFolder blocks in the dialog's event loop; the zero-delay timer fires inside that loop,
  // so the picker exists by then. The reference captures stay valid only because the timer fires
  // before ChooseFolder returns.
  QTimer::singleShot(0, [&parent, &dir, box, setTo, &checkedAtFirst] {
    auto* picker = parent.findChild<QFileDialog*>();
    auto* check = picker == nullptr ? nullptr : picker->findChild<QCheckBox*>(box);
    // With no picker or no box found, the dialog is left untouched.
    if (check == nullptr) return;
    checkedAtFirst = check->isChecked();
    if (setTo) check->setChecked(*setTo);
    // Pointing the picker at the temporary folder makes the accepted choice a real path, so
    // has_value holds.
    picker->setDirectory(Q(dir.path()));
    static_cast<QDialog*>(picker)->accept();  // QFileDialog::accept, which is protected there
  });
}

TEST(StandardCreateCommandDialogsTest, FolderPickerAsksWhetherToEnterArchives) {
  TempDir dir;
  StandardCreateCommandDialogs dialogs;
  // Archives are entered until the box is cleared.
  EXPECT_TRUE(dialogs.EntersArchives());
  QWidget parent;
  bool checkedAtFirst = false;
  const QString box = QStringLiteral("enterArchivesBox");
  AnswerFolderPicker(parent, dir, box, false, checkedAtFirst);
  ASSERT_TRUE(dialogs.ChooseFolder(&parent, QStringLiteral("t")).has_value());
  EXPECT_TRUE(checkedAtFirst);
  EXPECT_FALSE(dialogs.EntersArchives());
  // The next picker remembers the choice.
  AnswerFolderPicker(parent, dir, box, std::nullopt, checkedAtFirst);
  ASSERT_TRUE(dialogs.ChooseFolder(&parent, QStringLiteral("t")).has_value());
  EXPECT_FALSE(checkedAtFirst);
  EXPECT_FALSE(dialogs.EntersArchives());
}

TEST(StandardCreateCommandDialogsTest, FolderPickerAsksWhetherToHashFiles) {
  TempDir dir;
  StandardCreateCommandDialogs dialogs;
  // Hashing is off until the box is checked.
  EXPECT_FALSE(dialogs.HashesFiles());
  QWidget parent;
  bool checkedAtFirst = true;
  const QString box = QStringLiteral("hashFilesBox");
  AnswerFolderPicker(parent, dir, box, true, checkedAtFirst);
  ASSERT_TRUE(dialogs.ChooseFolder(&parent, QStringLiteral("t")).has_value());
  EXPECT_FALSE(checkedAtFirst);
  EXPECT_TRUE(dialogs.HashesFiles());
  EXPECT_TRUE(dialogs.EntersArchives());  // the other box is left as it was
  // The next picker remembers the choice.
  AnswerFolderPicker(parent, dir, box, std::nullopt, checkedAtFirst);
  ASSERT_TRUE(dialogs.ChooseFolder(&parent, QStringLiteral("t")).has_value());
  EXPECT_TRUE(checkedAtFirst);
  EXPECT_TRUE(dialogs.HashesFiles());
}

TEST(StandardCreateCommandDialogsTest, SaveDialogProposesTheNameWithoutOverwriteQuestion) {
  StandardCreateCommandDialogs dialogs;
  QWidget parent;
  QFileDialog* seen = nullptr;
  QStringList filters;
  QString title, suffix, proposal;
  bool confirmsOverwrite = true;
  // Reads the dialog's settings while it is open, then rejects it, which makes ChooseTreeFile
  // return nullopt.
  QTimer::singleShot(0, [&] {
    seen = parent.findChild<QFileDialog*>(QStringLiteral("createSaveDialog"));
    if (seen == nullptr) return;
    title = seen->windowTitle();
    filters = seen->nameFilters();
    suffix = seen->defaultSuffix();
    // Overwrite confirmation is off because the command asks its own replacement question, as the
    // scripted test above shows.
    confirmsOverwrite = !seen->testOption(QFileDialog::DontConfirmOverwrite);
    proposal = QFileInfo(seen->selectedFiles().value(0)).fileName();
    seen->reject();
  });
  EXPECT_EQ(dialogs.ChooseTreeFile(&parent, QStringLiteral("DISC01")), std::nullopt);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(title, QStringLiteral("保存一个KT文件"));
  EXPECT_EQ(filters.size(), 2);
  EXPECT_EQ(suffix, QStringLiteral("KT"));
  EXPECT_FALSE(confirmsOverwrite);
  // The dialog reports the proposal with its default extension.
  EXPECT_EQ(proposal, QStringLiteral("DISC01.KT"));
}

TEST(StandardCreateCommandDialogsTest, AnEmptyProposalLeavesNoEarlierNameInTheSaveDialog) {
  QWidget parent;
  StandardCreateCommandDialogs dialogs;
  const auto typedName = [&](const QString& proposal) {
    // The marker text tells a missing dialog apart from an empty name box.
    QString typed = QStringLiteral("<not shown>");
    QTimer::singleShot(0, [&] {
      auto* dialog = parent.findChild<QFileDialog*>(QStringLiteral("createSaveDialog"));
      if (dialog == nullptr) return;
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) typed = edit->text();
      dialog->reject();
    });
    EXPECT_EQ(dialogs.ChooseTreeFile(&parent, proposal), std::nullopt);
    return typed;
  };
  EXPECT_EQ(typedName(QStringLiteral("DISC01")), QStringLiteral("DISC01"));
  // A drive root without a volume label proposes the empty name.
  EXPECT_EQ(typedName(QString()), QString());
}

// Runs the real save dialog, lets the user's part be played inside it, and
// returns the file it gives.
std::optional<QString> ChooseWithTheSaveDialog(StandardCreateCommandDialogs& dialogs,
                                               QWidget& parent,
                                               const std::function<void(QFileDialog&)>& user) {
  // The user callback runs inside the modal dialog, started by a zero-delay timer; the proposal is
  // always DISC01.
  QTimer::singleShot(0, [&] {
    auto* dialog = parent.findChild<QFileDialog*>(QStringLiteral("createSaveDialog"));
    if (dialog == nullptr) return;
    user(*dialog);
  });
  return dialogs.ChooseTreeFile(&parent, QStringLiteral("DISC01"));
}

void ChooseFilter(QFileDialog& dialog, int index) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  types->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so it is
  // emitted by hand to act as the user.
  emit types->activated(index);
}

// Before, choosing a filter put its pattern's extension in place of the typed
// one: "Work.KT" became "Work.[Kk][Tt]", and "*.*" made it "Work.*".
TEST(StandardCreateCommandDialogsTest, ATypedExtensionIsKeptAndOnlyANameWithoutOneGetsKT) {
  TempDir dir;
  QWidget parent;
  StandardCreateCommandDialogs dialogs;
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"Work.KT", "Work.KT"}, {"Work.txt", "Work.txt"}, {"Work", "Work.KT"},
               {"Disc.2004", "Disc.2004"}};
  for (const auto& c : cases) {
    const std::optional<QString> chosen =
        ChooseWithTheSaveDialog(dialogs, parent, [&](QFileDialog& dialog) {
          dialog.setDirectory(Q(dir.path()));
          auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          ASSERT_NE(name, nullptr);
          name->clear();
          QTest::keyClicks(name, QString::fromUtf8(c.typed));
          // Switching to the other filter and back must not rewrite the typed extension.
          ChooseFilter(dialog, 1);
          ChooseFilter(dialog, 0);
          QTest::keyClick(name, Qt::Key_Return);
        });
    ASSERT_TRUE(chosen.has_value()) << c.typed;
    EXPECT_EQ(QFileInfo(*chosen).fileName(), QString::fromUtf8(c.saved)) << c.typed;
  }
}

TEST(StandardCreateCommandDialogsTest, TheTreeFileFilterShowsTreeFilesInAnyLetterCase) {
  TempDir dir;
  // The match ignores letter case; "ekt" has no dot and d.txt another extension, so neither may
  // appear.
  for (const char* name : {"a.kt", "b.KT", "c.Kt", "d.txt", "ekt"}) WriteFile(dir / name, "x");
  QWidget parent;
  StandardCreateCommandDialogs dialogs;
  QStringList shown;
  ChooseWithTheSaveDialog(dialogs, parent, [&](QFileDialog& dialog) {
    dialog.setDirectory(Q(dir.path()));
    auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    // The file list fills in asynchronously; the short wait after three rows lets any further
    // match arrive so that it would be counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) >= 3; }, 10000));
    QTest::qWait(50);
    for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row) {
      shown << files->model()->index(row, 0, files->rootIndex()).data().toString();
    }
    dialog.reject();
  });
  shown.sort();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("a.kt"), QStringLiteral("b.KT"), QStringLiteral("c.Kt")}));
}

// The completion list of the name box shows once the dialog has read the
// folder. Before, Enter right after typing closed the dialog first, and the
// list came up afterwards on its own, where it took the next click.
TEST(StandardCreateCommandDialogsTest, NoCompletionListOutlivesTheDialog) {
  TempDir dir;
  // Fifty names starting with Work give the name box's completer many matches for the typed text.
  for (int k = 0; k < 50; ++k) WriteFile(dir / ("Work" + std::to_string(k) + ".KT"), "x");
  QWidget parent;
  parent.show();
  StandardCreateCommandDialogs dialogs;
  const std::optional<QString> chosen =
      ChooseWithTheSaveDialog(dialogs, parent, [&](QFileDialog& dialog) {
        dialog.setDirectory(Q(dir.path()));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Work"));
        // Enter comes right after the typing, before the folder has been read.
        QTest::keyClick(name, Qt::Key_Return);
      });
  ASSERT_TRUE(chosen.has_value());
  // The typed name had no extension, so KT was added.
  EXPECT_EQ(QFileInfo(*chosen).fileName(), QStringLiteral("Work.KT"));
  // Time for the folder to be read.
  QTest::qWait(500);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // Any visible popup top-level window left after the dialog closed would be a stray completion
  // list.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(window->isVisible() && window->windowType() == Qt::Popup)
        << window->metaObject()->className();
  }
}

TEST(StandardCreateCommandDialogsTest, CompletionQuestionCarriesTheDetails) {
  StandardCreateCommandDialogs dialogs;
  QWidget parent;
  QString caption, text, details;
  QTimer::singleShot(0, [&] {
    // Found by object name; clicking Yes makes AskYesNo return true.
    auto* box = parent.findChild<QMessageBox*>(QStringLiteral("completionQuestion"));
    if (box == nullptr) return;
    caption = box->windowTitle();
    text = box->text();
    details = box->detailedText();
    box->button(QMessageBox::Yes)->click();
  });
  // CompletionQuestionText puts the tree path first and the list path second, as the expected text
  // shows.
  EXPECT_TRUE(dialogs.AskYesNo(&parent, QStringLiteral("完成创建KT和KL文件"),
                               CompletionQuestionText(QStringLiteral("/c/a.KT"), QStringLiteral("/c/a.kl")),
                               QStringLiteral("/d/x.zip: damaged")));
  EXPECT_EQ(caption, QStringLiteral("完成创建KT和KL文件"));
  EXPECT_EQ(text, QStringLiteral("完成创建/c/a.KT和/c/a.kl文件.\r\n是否现在就立刻打开?"));
  EXPECT_EQ(details, QStringLiteral("/d/x.zip: damaged"));
}

}  // namespace
}  // namespace tallyscope::ui

#include "create_command_test.moc"
