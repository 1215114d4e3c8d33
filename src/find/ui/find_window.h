// The find window: searches the open catalog's list file or the current
// results, and saves them.
//
// The result pane's text is the only store of results. It shows the
// catalog's text converted for display; a search converts it back to the
// catalog's bytes, so a GBK catalog is searched byte for byte. Until the user
// edits the pane, the bytes it was filled from stand in for that conversion.
//
// Over a list file of a million lines, reading it, the walk and building the
// pane's text document take seconds, so they run on a worker thread (one job
// at a time: the start button is disabled meanwhile) and the window stays
// usable; the interface thread only swaps the finished document in. Closing
// the window raises StopSearch: the walk ends at its next line and its
// partial results go to the hidden pane; the next showing waits for that and
// then loads the list file again.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalog/text_rules.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

class FindWindow : public QWidget {
  Q_OBJECT

 public:
  // openDialogFileName: the main window's open-dialog file name, asked on
  // every showing (it wins over the command line). commandLineTreeFile: the
  // program's first argument, or empty.
  FindWindow(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
         QWidget* parent = nullptr);
  ~FindWindow() override;

  // The outcome of the save dialog: the file name and the file type
  // (0-based position in the dialog's list), which alone decides the format.
  struct SaveChoice {
    QString fileName;
    int fileType = 0;
  };
  // Runs SaveDialog3; nothing when the user cancelled. Tests replace it.
  using SaveDialogRunner = std::function<std::optional<SaveChoice>(QFileDialog&)>;
  void setSaveDialogRunner(SaveDialogRunner runner);
  // What an accepted dialog holds; a name typed without an extension gets
  // the chosen type's.
  static SaveChoice ChoiceOf(QFileDialog& dialog);
  // Shows an error that a command does not catch; the standard error box
  // unless replaced.
  using ErrorReporter = std::function<void(const QString&)>;
  void setErrorReporter(ErrorReporter reporter);
  // Called on the worker thread before the walk starts, with StopSearch.
  // Lets tests hold a search open until the window closes.
  using WalkHook = std::function<void(const std::atomic<bool>&)>;
  void setBeforeWalkHook(WalkHook hook);

  // A search, or the loading of the list file on showing, is under way.
  bool busy() const { return static_cast<bool>(job_); }
  const QString& searchTreeFile() const { return SearchTreeFile; }
  const QString& searchListFile() const { return SearchListFile; }

 signals:
  // A search has written its results (complete or stopped) to the pane.
  void searchFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 public:
  struct PaneJob;  // defined and used in FindWindow.cpp only

 private:

  void FormCreate();
  void FormShow();
  void FormClose();
  void Button1Click();
  void Button3Click();

  void CentreOnMainWindowScreen();
  QString PaneText() const;
  void StartJob(std::shared_ptr<PaneJob> job);
  void FinishJob();
  void SetPaneDocument(class QTextDocument* document);
  void SavePane(const QString& fileName, bool asRtf);

  std::function<QString()> openDialogFileName_;
  QString commandLineTreeFile_;

  QString SearchTreeFile;
  QString SearchListFile;
  std::atomic<bool> StopSearch{false};
  // Flavour of the catalog whose list file was last read; decides the
  // pane's display encoding and the header rule of the walk.
  tallyscope::CatalogFlavour flavour_;
  // The catalog bytes the pane shows, kept while the user does not edit it.
  std::shared_ptr<const std::string> paneBytes_;

  QToolButton* SpeedButton1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QToolButton* Button1 = nullptr;
  QCheckBox* CheckBoxAllinFile = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QToolButton* Button3 = nullptr;
  QToolButton* Button4 = nullptr;
  QPlainTextEdit* RichEdit1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* statusPanels_[3] = {};
  QFileDialog* SaveDialog3 = nullptr;
  Qt::CursorShape paneCursor_ = Qt::IBeamCursor;

  SaveDialogRunner saveDialogRunner_;
  ErrorReporter errorReporter_;
  WalkHook beforeWalk_;

  bool placed_ = false;
  std::shared_ptr<PaneJob> job_;
  std::thread worker_;
};
