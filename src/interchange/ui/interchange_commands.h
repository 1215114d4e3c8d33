// 文件 → 导出 and 文件 → 导入 ncdu 扫描结果 of the main window: a catalog
// written as ncdu JSON, CSV or an mtree manifest, and a catalog made from an
// ncdu (or gdu) JSON export.
//
// Both run on a worker thread behind the main window's progress panel, whose
// 取消 stops them; a stopped or failed job leaves every file as it was (the
// export and the catalog are saved whole or not at all). Errors go to the
// standard error box with the file and, for a damaged export, the line and
// column. One job at a time, and none while a catalog is being built: the
// menu items follow the create command's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "builder/ui/create_command.h"
#include "builder/ui/create_command_dialogs.h"
#include "interchange/catalog_export.h"
#include "widgets/worker_jobs.h"

class QAction;
class QFileDialog;
class QMenu;
class QTimer;

namespace tallyscope::ui {

class RememberedState;

struct ExportChoice {
  QString file;
  interchange::ExportFormat format = interchange::ExportFormat::Ncdu;
};

// The dialogs of both commands, behind an interface so that tests can answer
// them. The save dialog for the imported catalog, the messages and the
// questions are the create command's.
class InterchangeDialogs : public StandardCreateCommandDialogs {
 public:
  // The export's file and format, proposing `proposedName` (no extension).
  // No value when cancelled.
  virtual std::optional<ExportChoice> ChooseExportFile(QWidget* parent,
                                                       const QString& proposedName) = 0;
  // The ncdu JSON export to import. No value when cancelled.
  virtual std::optional<QString> ChooseNcduFile(QWidget* parent) = 0;
};

// The real dialogs; each starts in the folder it was last left in when a
// remembered state is given.
class StandardInterchangeDialogs : public InterchangeDialogs {
 public:
  explicit StandardInterchangeDialogs(std::shared_ptr<RememberedState> remembered = nullptr);
  ~StandardInterchangeDialogs() override;
  std::optional<ExportChoice> ChooseExportFile(QWidget* parent, const QString& proposedName) override;
  std::optional<QString> ChooseNcduFile(QWidget* parent) override;

 private:
  std::shared_ptr<RememberedState> remembered_;
};

// The export dialog's settings (object name exportDialog): one filter per
// format, ncdu JSON first. Choosing a filter never changes an extension the
// user typed; a name typed without one gets the chosen format's.
void ConfigureExportDialog(QFileDialog& dialog);
// The format whose filter is selected in a dialog set up as above.
interchange::ExportFormat SelectedExportFormat(const QFileDialog& dialog);

class InterchangeCommands : public QObject {
  Q_OBJECT

 public:
  InterchangeCommands(CreateCommandWindow window, std::unique_ptr<InterchangeDialogs> dialogs);
  // Stops a running job, which then writes nothing, and waits for it.
  ~InterchangeCommands() override;

  // Puts 导出 (exportAction) and 导入 ncdu 扫描结果 (importNcduAction) into
  // `menu` before `before`; both are enabled while `follow` is.
  void AddMenuItems(QMenu& menu, QAction* before, QAction* follow);

  // Asks for the file and format, then exports the catalog (the one on show,
  // when the window gives it through catalogOnShow).
  void Export();
  // Asks for the JSON file and the tree file, then imports.
  void Import();
  // The unattended forms: start the job and return.
  void ExportTo(const QString& treeFile, const ExportChoice& choice);
  void ImportFrom(const QString& jsonFile, const QString& treeFile);

  // 取消 on the progress panel: the running job stops and writes nothing.
  void Cancel();
  bool Busy() const { return workers_.Busy(); }

  // The tree file of the catalog on show, or empty.
  std::function<QString()> catalogOnShow;

 signals:
  // A job is over: its question answered or its message shown.
  void jobFinished();

 private:
  struct Outcome {
    QString error;
    bool stopped = false;
    uint64_t leftOut = 0;
  };

  void Start(const QString& progressLine, std::function<Outcome()> work,
             std::function<void(const Outcome&)> done);
  void ShowLatestProgress();

  CreateCommandWindow window_;
  std::unique_ptr<InterchangeDialogs> dialogs_;
  QTimer* progressTimer_;
  QString progressLine_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> done_{0};   // bytes read or written so far
  std::atomic<uint64_t> total_{0};  // bytes to read, 0 when not known
  bool reading_ = false;            // an import (else an export) runs
  // Last, so that a job's thread is joined before anything it touches goes.
  WorkerJobs workers_;
};

}  // namespace tallyscope::ui
