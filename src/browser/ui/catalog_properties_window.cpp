/*
 * Builds and fills the properties dialog of one catalog. The constructor lays out a state label, a
 * form of caption and value rows, a note editor and Ok, Cancel and Apply buttons, and ShowCatalog
 * rebuilds the form from the catalog's record and totals each time it is called. ShowCatalog also
 * stores the tree file, the note as last saved and whether a note may be saved; SaveNote and
 * accept depend on that state, so ShowCatalog must run before either of them. Apply and Ok both go
 * through SaveNote, and Ok closes the dialog only when the note was saved or needed no saving; a
 * failed save goes to the error reporter.
 */
#include "browser/ui/catalog_properties_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "catalog/catalog_record.h"
#include "catalog/catalog_summary.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "widgets/local_path.h"
#include "widgets/song_font.h"
#include "widgets/standard_error_box.h"

namespace tallyscope::ui {
namespace {

// Converts using the string's explicit size, so an embedded zero byte does not end the text early.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The formatted size text with leading and trailing whitespace removed before it goes into a
// label.
QString SizeText(int64_t bytes) { return QString::fromStdString(FormatSizeText(bytes)).trimmed(); }

}  // namespace

CatalogPropertiesWindow::CatalogPropertiesWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("propertiesWindow"));
  setFont(SongFont());
  recordStateLabel_ = new QLabel;
  recordStateLabel_->setObjectName(QStringLiteral("recordStateLabel"));
  recordStateLabel_->setWordWrap(true);
  recordStateLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form_ = new QFormLayout;
  form_->setLabelAlignment(Qt::AlignLeft);
  auto* noteLabel = new QLabel(tr("备注:"));
  noteEdit_ = new QPlainTextEdit;
  noteEdit_->setObjectName(QStringLiteral("noteEdit"));
  // Tab moves the focus out of the note instead of inserting a tab character.
  noteEdit_->setTabChangesFocus(true);
  noteEdit_->setMaximumHeight(90);
  noteLabel->setBuddy(noteEdit_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                  QDialogButtonBox::Apply);
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("确定"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
  buttons_->button(QDialogButtonBox::Apply)->setText(tr("应用"));
  buttons_->button(QDialogButtonBox::Apply)->setObjectName(QStringLiteral("applyButton"));
  // Ok goes to the overridden accept, which saves the note first; Apply saves without closing, and
  // its bool result is dropped here.
  connect(buttons_, &QDialogButtonBox::accepted, this, &CatalogPropertiesWindow::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &CatalogPropertiesWindow::reject);
  connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          &CatalogPropertiesWindow::SaveNote);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(recordStateLabel_);
  layout->addLayout(form_);
  layout->addWidget(noteLabel);
  layout->addWidget(noteEdit_);
  layout->addWidget(buttons_);
  // The default reporter is the standard error box over this dialog; SetErrorReporter can replace
  // it, as the main window does.
  errorReporter_ = [this](const QString& message) { ShowStandardErrorBox(this, message); };
}

// Each value is a mouse-selectable plain-text label, so catalog text that looks like markup shows
// as written; the object name lets the value be found by name.
void CatalogPropertiesWindow::AddRow(const char* name, const QString& caption, const QString& value) {
  auto* label = new QLabel(value);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setTextFormat(Qt::PlainText);
  form_->addRow(caption, label);
}

// Rebuilds the window for treeFile. Old rows are removed first because the same window is reused;
// volume rows are added only for a loaded record, totals rows come from SummarizeCatalog in every
// case, and the note editor and Apply are enabled only for a loaded record.
void CatalogPropertiesWindow::ShowCatalog(const QString& treeFile) {
  treeFile_ = treeFile;
  setWindowTitle(tr("属性 - %1").arg(QFileInfo(treeFile).fileName()));
  while (form_->rowCount() > 0) form_->removeRow(0);

  const std::string path = LocalPath(treeFile);
  const RecordLoad load = LoadCatalogRecord(path);
  const QLocale locale;
  const QString unknown = tr("未知");
  // count uses the locale's digit grouping; bytes shows a negative value as unknown, otherwise for
  // example 1536 becomes "1,536 字节" (in a comma-grouping locale) followed by the size text in
  // parentheses.
  const auto count = [&](uint64_t n) { return locale.toString(qulonglong(n)); };
  const auto bytes = [&](int64_t n) {
    if (n < 0) return unknown;
    return tr("%1 字节 (%2)").arg(locale.toString(qlonglong(n)), SizeText(n));
  };
  // An empty record field shows as 未知.
  const auto orUnknown = [&](const std::string& text) { return text.empty() ? unknown : Utf8(text); };

  AddRow("catalogValue", tr("目录文件:"), QFileInfo(treeFile).absoluteFilePath());
  switch (load.state) {
    case RecordState::Absent:
      recordStateLabel_->setText(tr("这个目录没有记录(较早的或在 Windows 上生成的目录): "
                                    "只有文件夹和文件的数目与总大小的文字, 也不能保存备注."));
      break;
    case RecordState::Ignored:
      recordStateLabel_->setText(tr("目录的记录已被忽略: %1")
                                     .arg(ErrorMessageText(WithFullStop(load.message))));
      break;
    case RecordState::Loaded:
      recordStateLabel_->clear();
      break;
  }
  // The state label is hidden for a loaded record, so no empty line shows above the form.
  recordStateLabel_->setVisible(!load.Loaded());
  if (load.Loaded()) {
    const VolumeRecord& volume = load.record.volume;
    AddRow("labelValue", tr("卷标:"), orUnknown(volume.label));
    AddRow("uuidValue", tr("UUID:"), orUnknown(volume.uuid));
    AddRow("fileSystemValue", tr("文件系统:"), orUnknown(volume.fileSystem));
    AddRow("sourceValue", tr("设备:"), orUnknown(volume.source));
    AddRow("capacityValue", tr("容量:"), bytes(volume.capacity));
    AddRow("freeSpaceValue", tr("可用空间:"), bytes(volume.freeSpace));
    // The catalogued folder is converted back with FromLocalPath, not read as UTF-8 like the other
    // text fields.
    AddRow("folderValue", tr("编目的文件夹:"),
           volume.path.empty() ? unknown : FromLocalPath(volume.path));
    AddRow("cataloguedValue", tr("编目时间:"),
           orUnknown(RecordTimeText(volume.cataloguedAt, /*withNanoseconds=*/false)));
    // Nanoseconds are shown as seconds with three decimals: 2500000000 gives "2.500 秒" (decimal
    // mark by locale); a negative duration is unknown.
    AddRow("durationValue", tr("扫描用时:"),
           volume.durationNs < 0 ? unknown
                                 : tr("%1 秒").arg(locale.toString(double(volume.durationNs) / 1e9, 'f', 3)));
    AddRow("versionValue", tr("程序版本:"), orUnknown(volume.programVersion));
    AddRow("completeValue", tr("扫描:"),
           volume.complete ? tr("完整") : tr("已取消 (目录不完整, 只有取消之前已扫描的文件夹和文件)"));
    // A negative problem count is clamped to 0 before the unsigned conversion, so it cannot wrap
    // to a huge number.
    AddRow("problemsValue", tr("扫描问题:"), count(uint64_t(std::max<int64_t>(volume.problems, 0))));
  }
  CatalogSummary summary;
  std::string error;
  // Totals are summarized whether or not the record loaded, with the load result passed along.
  // When summary.bytes is negative, the catalog's own size text, converted from its encoding and
  // trimmed, is shown in place of a byte count.
  if (SummarizeCatalog(path, load, summary, error)) {
    AddRow("foldersValue", tr("文件夹:"), count(summary.folders));
    AddRow("filesValue", tr("文件:"), count(summary.files));
    AddRow("totalValue", tr("总大小:"),
           summary.bytes >= 0 ? bytes(summary.bytes)
                              : QString::fromStdString(ToUtf8(summary.sizeText, summary.encoding)).trimmed());
  } else {
    // A failed summary replaces the three totals rows with a single row that carries the error.
    AddRow("totalsValue", tr("文件夹和文件:"), ErrorMessageText(WithFullStop(error)));
  }

  // Without a loaded record the note is empty, read-only and disabled, and Apply is off; SaveNote
  // then returns at once.
  noteAllowed_ = load.Loaded();
  savedNote_ = noteAllowed_ ? Utf8(load.record.volume.note) : QString();
  noteEdit_->setPlainText(savedNote_);
  noteEdit_->setReadOnly(!noteAllowed_);
  noteEdit_->setEnabled(noteAllowed_);
  buttons_->button(QDialogButtonBox::Apply)->setEnabled(noteAllowed_);
  // The number of rows differs from catalog to catalog, so the dialog is resized to fit its new
  // contents.
  adjustSize();
}

// Returns true without writing when no note is allowed or the text equals the last saved note, so
// Ok on an unchanged note just closes. Only CatalogError is caught; on it savedNote_ keeps the old
// text and noteSaved is not emitted.
bool CatalogPropertiesWindow::SaveNote() {
  if (!noteAllowed_) return true;
  const QString note = noteEdit_->toPlainText();
  if (note == savedNote_) return true;
  try {
    SaveRecordNote(LocalPath(treeFile_), note.toUtf8().toStdString());
  } catch (const CatalogError& error) {
    errorReporter_(ErrorMessageText(error.what()));
    return false;
  }
  savedNote_ = note;
  emit noteSaved(treeFile_);
  return true;
}

// Closes only after a successful or unnecessary save; a failed save keeps the dialog open with the
// edited text intact.
void CatalogPropertiesWindow::accept() {
  if (SaveNote()) QDialog::accept();
}

}  // namespace tallyscope::ui
