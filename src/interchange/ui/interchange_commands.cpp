/*
 * Adds export and ncdu-import commands to a menu and runs each as a background job behind the
 * window's progress panel. Export and Import ask for files through the dialogs object, then
 * ExportTo and ImportFrom check the paths and hand Start a work function, run by the workers, and
 * a done function, run when the work has ended. The work and the progress timer share done_ and
 * stop_: the work adds the bytes it writes or reads, the timer shows them, and Cancel sets stop_,
 * which the work checks between pieces. Each entry point returns at once while Busy().
 */
#include "interchange/ui/interchange_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <cerrno>
#include <ctime>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_record.h"
#include "catalog/error_text.h"
#include "interchange/ncdu_import.h"
#include "interchange/record_exact_data.h"
#include "widgets/catalog_file_dialog.h"
#include "widgets/local_path.h"
#include "widgets/modal_dialog.h"
#include "widgets/remembered_state.h"
#include "widgets/standard_error_box.h"

namespace tallyscope::ui {
namespace {

using interchange::ExportFormat;

// Thrown inside a job when 取消 was pressed; never leaves the job.
struct JobStopped {};

// The export's bytes, counted, with a stop between any two pieces.
class WatchedSource : public interchange::ByteSource {
 public:
  WatchedSource(int fd, const std::string& name, std::atomic<uint64_t>& done,
                const std::atomic<bool>& stop)
      : inner_(fd, name), done_(done), stop_(stop) {}
  size_t Read(char* buffer, size_t size) override {
    // Thrown rather than returning 0, which the reader would take as the end of the input.
    if (stop_) throw JobStopped{};
    const size_t n = inner_.Read(buffer, size);
    // These counts are the read figure ShowLatestProgress shows during an import.
    done_ += n;
    return n;
  }

 private:
  interchange::FdByteSource inner_;
  std::atomic<uint64_t>& done_;
  const std::atomic<bool>& stop_;
};

struct FormatFilter {
  ExportFormat format;
  const char* filter;  // "*/" first: see ConfigureCatalogFileDialog
  const char* suffix;
};
// The first entry is the default: FilterFor falls back on it and it gives the dialog's first
// suffix.
constexpr FormatFilter kFormatFilters[] = {
    {ExportFormat::Ncdu, "ncdu JSON (*/ *.json)", "json"},
    {ExportFormat::Csv, "CSV (*/ *.csv)", "csv"},
    {ExportFormat::Mtree, "mtree (*/ *.mtree)", "mtree"},
};

// With its details hidden the dialog gives a filter without its patterns.
const FormatFilter& FilterFor(const QString& selected) {
  for (const FormatFilter& f : kFormatFilters) {
    const QString filter = QLatin1String(f.filter);
    if (selected == filter || selected == filter.left(filter.indexOf(QLatin1String(" (")))) {
      return f;
    }
  }
  return kFormatFilters[0];
}

QString DataSize(uint64_t bytes) { return QLocale().formattedDataSize(qint64(bytes)); }

}  // namespace

// --- Dialogs -------------------------------------------------------------------

void ConfigureExportDialog(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("exportDialog"));
  dialog.setWindowTitle(QCoreApplication::translate("InterchangeCommands", "导出"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Because of this option the selected filter can come back without its patterns, which FilterFor
  // allows for.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const FormatFilter& f : kFormatFilters) filters << QLatin1String(f.filter);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QLatin1String(kFormatFilters[0].suffix));
  // The suffix follows the chosen filter, so a name typed without extension gets that format's.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    dialog.setDefaultSuffix(QLatin1String(FilterFor(filter).suffix));
  });
}

ExportFormat SelectedExportFormat(const QFileDialog& dialog) {
  return FilterFor(dialog.selectedNameFilter()).format;
}

StandardInterchangeDialogs::StandardInterchangeDialogs(std::shared_ptr<RememberedState> remembered)
    : remembered_(std::move(remembered)) {}

StandardInterchangeDialogs::~StandardInterchangeDialogs() = default;

std::optional<ExportChoice> StandardInterchangeDialogs::ChooseExportFile(QWidget* parent,
                                                                         const QString& proposedName) {
  QFileDialog dialog(parent);
  ConfigureExportDialog(dialog);
  // The remembered folder is kept under the dialog's object name, and saved again below once a
  // file is chosen.
  if (remembered_) dialog.setDirectory(remembered_->DialogFolder(QStringLiteral("exportDialog")));
  dialog.selectFile(proposedName);
  if (!ExecDialog(dialog)) return std::nullopt;
  // value(0) gives an empty string when nothing was selected, refused on the next line.
  const QString file = dialog.selectedFiles().value(0);
  if (file.isEmpty()) return std::nullopt;
  if (remembered_) {
    remembered_->SetDialogFolder(QStringLiteral("exportDialog"), QFileInfo(file).absolutePath());
  }
  return ExportChoice{file, SelectedExportFormat(dialog)};
}

std::optional<QString> StandardInterchangeDialogs::ChooseNcduFile(QWidget* parent) {
  QFileDialog dialog(parent, QCoreApplication::translate("InterchangeCommands", "导入 ncdu 扫描结果"));
  dialog.setObjectName(QStringLiteral("importNcduDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The second filter lets any file be picked; the reader then judges its content.
  dialog.setNameFilters({QStringLiteral("ncdu JSON (*.json *.JSON)"), QStringLiteral("*.* (*)")});
  if (remembered_) dialog.setDirectory(remembered_->DialogFolder(QStringLiteral("importNcduDialog")));
  if (!ExecDialog(dialog)) return std::nullopt;
  const QString file = dialog.selectedFiles().value(0);
  if (file.isEmpty()) return std::nullopt;
  if (remembered_) {
    remembered_->SetDialogFolder(QStringLiteral("importNcduDialog"), QFileInfo(file).absolutePath());
  }
  return file;
}

// --- Commands ------------------------------------------------------------------

InterchangeCommands::InterchangeCommands(CreateCommandWindow window,
                                         std::unique_ptr<InterchangeDialogs> dialogs)
    : window_(std::move(window)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<StandardInterchangeDialogs>()),
      progressTimer_(new QTimer(this)) {
  // Ten progress refreshes a second while a job runs; the timer is a child of this object and goes
  // with it.
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, &InterchangeCommands::ShowLatestProgress);
}

// Asks a running job to stop at its next check of stop_.
InterchangeCommands::~InterchangeCommands() { stop_ = true; }

void InterchangeCommands::AddMenuItems(QMenu& menu, QAction* before, QAction* follow) {
  auto* exportAction = new QAction(tr("导出 ......"), &menu);
  exportAction->setObjectName(QStringLiteral("exportAction"));
  auto* importAction = new QAction(tr("导入 ncdu 扫描结果 ......"), &menu);
  importAction->setObjectName(QStringLiteral("importNcduAction"));
  menu.insertAction(before, exportAction);
  menu.insertAction(before, importAction);
  connect(exportAction, &QAction::triggered, this, &InterchangeCommands::Export);
  connect(importAction, &QAction::triggered, this, &InterchangeCommands::Import);
  if (follow != nullptr) {
    // One job behind the progress panel at a time: a build disables the
    // create command, and so does a job here (through setBusy).
    connect(follow, &QAction::changed, exportAction, [follow, exportAction, importAction] {
      // Both actions copy follow's enabled state each time it changes.
      exportAction->setEnabled(follow->isEnabled());
      importAction->setEnabled(follow->isEnabled());
    });
  }
}

void InterchangeCommands::Export() {
  if (Busy()) return;
  // Without a catalogOnShow callback the name is empty and the message below is shown.
  const QString treeFile = catalogOnShow ? catalogOnShow() : QString();
  if (treeFile.isEmpty()) {
    dialogs_->ShowMessage(window_.window, tr("请先打开要导出的KT文件。"));
    return;
  }
  const std::optional<ExportChoice> choice =
      dialogs_->ChooseExportFile(window_.window, QFileInfo(treeFile).completeBaseName());
  if (!choice) return;
  ExportTo(treeFile, *choice);
}

void InterchangeCommands::ExportTo(const QString& treeFile, const ExportChoice& choice) {
  if (Busy()) return;
  // The export would replace the catalog it reads.
  const QString target = QFileInfo(choice.file).absoluteFilePath();
  for (const std::string& own : {LocalPath(treeFile), ListFilePathFor(LocalPath(treeFile)),
                                 RecordFilePathFor(LocalPath(treeFile))}) {
    if (QFileInfo(FromLocalPath(own)).absoluteFilePath() == target) {
      dialogs_->ShowMessage(window_.window, tr("不能导出到%1：它是这个目录自己的文件。").arg(target));
      return;
    }
  }
  // Plain strings are made here so the work function holds its own copies.
  const std::string tree = LocalPath(treeFile);
  const std::string file = LocalPath(choice.file);
  const ExportFormat format = choice.format;
  // With reading_ false ShowLatestProgress shows only the bytes written.
  reading_ = false;
  Start(
      tr("正在导出 %1").arg(QFileInfo(choice.file).absoluteFilePath()),
      [this, tree, file, format] {
        Outcome outcome;
        try {
          interchange::ExportOptions options;
          options.format = format;
          options.timestamp = int64_t(std::time(nullptr));
          // exact must outlive ExportCatalog, as options.exact points into it; the pointer is null
          // without a usable record.
          interchange::CatalogExactData exact(tree);
          options.exact = exact.Source();
          AtomicFileWriter writer(file);
          interchange::ExportCatalog(
              tree,
              [this, &writer](std::string_view bytes) {
                // Checked before each piece, so a cancel stops the export at the next write.
                if (stop_) throw JobStopped{};
                writer.Write(bytes);
                done_ += bytes.size();
              },
              options);
          // A cancel after the last piece still keeps Commit from running.
          if (stop_) throw JobStopped{};
          writer.Commit();
        } catch (const JobStopped&) {
          outcome.stopped = true;
        } catch (const std::exception& error) {
          // Start shows this error through showStandardError; the done function then shows no
          // message of its own.
          outcome.error = ErrorMessageText(error.what());
        }
        return outcome;
      },
      [this, file = choice.file](const Outcome& outcome) {
        if (outcome.stopped) {
          dialogs_->ShowMessage(window_.window, tr("导出已取消，%1未写入。").arg(file));
        } else if (outcome.error.isEmpty()) {
          dialogs_->ShowMessage(window_.window, tr("已导出到%1。").arg(QFileInfo(file).absoluteFilePath()));
        }
      });
}

void InterchangeCommands::Import() {
  if (Busy()) return;
  const std::optional<QString> json = dialogs_->ChooseNcduFile(window_.window);
  if (!json) return;
  const std::optional<QString> treeFile =
      dialogs_->ChooseTreeFile(window_.window, QFileInfo(*json).completeBaseName());
  if (!treeFile) return;
  if (!ConfirmCatalogTarget(*dialogs_, window_.window, *treeFile)) return;
  ImportFrom(*json, *treeFile);
}

void InterchangeCommands::ImportFrom(const QString& jsonFile, const QString& treeFile) {
  if (Busy()) return;
  const QString jsonPath = QFileInfo(jsonFile).absoluteFilePath();
  const std::string json = LocalPath(jsonPath);
  const std::string tree = LocalPath(treeFile);
  reading_ = true;
  // A total is taken only for a regular file; a pipe or device leaves 0, and a negative size is
  // clamped to 0.
  total_ = QFileInfo(jsonFile).isFile() ? uint64_t(std::max<qint64>(QFileInfo(jsonFile).size(), 0)) : 0;
  Start(
      tr("正在导入 %1").arg(jsonPath),
      [this, json, tree] {
        Outcome outcome;
        // O_CLOEXEC keeps the descriptor out of any program started while the import runs.
        const int fd = ::open(json.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          outcome.error = ErrorMessageText(CatalogFileErrorMessage(json, errno));
          return outcome;
        }
        try {
          WatchedSource source(fd, json, done_, stop_);
          // leftOut counts excluded entries the import could not turn into catalog lines, reported
          // once the job is done.
          outcome.leftOut = interchange::ImportNcdu(source, json, tree).leftOut;
        } catch (const JobStopped&) {
          outcome.stopped = true;
        } catch (const std::exception& error) {
          outcome.error = ErrorMessageText(error.what());
        }
        ::close(fd);
        return outcome;
      },
      [this, treeFile](const Outcome& outcome) {
        if (outcome.stopped) {
          dialogs_->ShowMessage(window_.window, tr("导入已取消，没有写入任何文件。"));
          return;
        }
        // An error was already shown by Start before this function runs.
        if (!outcome.error.isEmpty()) return;
        const QString listFile =
            QFileInfo(FromLocalPath(ListFilePathFor(LocalPath(treeFile)))).absoluteFilePath();
        const QString details =
            outcome.leftOut == 0
                ? QString()
                : tr("%n个被排除的项目未导入（ncdu 没有记下它们的类型和大小）。", nullptr,
                     int(std::min<uint64_t>(outcome.leftOut, INT32_MAX)));
        if (dialogs_->AskYesNo(window_.window, tr("导入完成"),
                               tr("完成导入%1和%2文件.\r\n是否现在就立刻打开?")
                                   .arg(QFileInfo(treeFile).absoluteFilePath(), listFile),
                               details)) {
          window_.openCatalog(treeFile);
        }
      });
}

void InterchangeCommands::Cancel() {
  // Nothing happens while idle; Start clears stop_ for the next job anyway.
  if (Busy()) stop_ = true;
}

void InterchangeCommands::Start(const QString& progressLine, std::function<Outcome()> work,
                                std::function<void(const Outcome&)> done) {
  // Cleared first so a cancel of the previous job cannot stop this one.
  stop_ = false;
  done_ = 0;
  progressLine_ = progressLine;
  window_.setBusy(true);
  // Shows the first line at once instead of after the first 100 ms tick.
  ShowLatestProgress();
  progressTimer_->start();
  // The work fills this and the done function reads it; the shared pointer keeps it alive between
  // the two.
  auto outcome = std::make_shared<Outcome>();
  workers_.Start([outcome, work = std::move(work)] { *outcome = work(); },
                 [this, outcome, done = std::move(done)] {
                   progressTimer_->stop();
                   window_.setBusy(false);
                   // The error is shown before done, which then returns without a message of its
                   // own.
                   if (!outcome->error.isEmpty()) window_.showStandardError(outcome->error);
                   done(*outcome);
                   // Clears the import's file size; ExportTo never sets total_.
                   total_ = 0;
                   emit jobFinished();
                 });
}

void InterchangeCommands::ShowLatestProgress() {
  // Each counter is read once, so the figures on one line agree with each other.
  const uint64_t done = done_;
  const uint64_t total = total_;
  QString figures;
  if (!reading_) {
    figures = tr("已写入 %1").arg(DataSize(done));
  } else if (total > 0) {
    // Example: 30 MiB read of 120 MiB shows 25%; the cap at 100 covers a file that grew after its
    // size was taken.
    figures = tr("已读取 %1 / %2 (%3%)")
                  .arg(DataSize(done), DataSize(total))
                  .arg(std::min<uint64_t>(100, done * 100 / total));
  } else {
    // A pipe or a device: its size is not known.
    figures = tr("已读取 %1").arg(DataSize(done));
  }
  window_.showProgress(progressLine_ + QLatin1Char('\n') + figures);
}

}  // namespace tallyscope::ui
