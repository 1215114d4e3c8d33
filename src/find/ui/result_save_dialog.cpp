#include "find/ui/result_save_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>
#include <memory>

namespace tallyscope::ui {
namespace {

// The dialog shows runs of blanks in these as one.
const QStringList kSaveFileTypes = {QStringLiteral("Rich TEXT File  (*.rtf)"),
                                    QStringLiteral("*.*"),
                                    QStringLiteral("TEXT FILE(*.txt)")};
constexpr int kPlainTextFileType = 2;  // 0-based: "TEXT FILE(*.txt)"

QString DefaultSuffixOf(int fileType) {
  return fileType == kPlainTextFileType ? QStringLiteral("txt") : QStringLiteral("rtf");
}

int FileTypeOf(const QFileDialog& dialog, const QString& filter) {
  return std::max(0, static_cast<int>(dialog.nameFilters().indexOf(filter)));
}

// The extension of the file type's first mask ("*" for "*.*"), which Qt's
// dialog puts in place of a typed extension when the type changes.
QString MaskSuffix(const QString& filter) {
  QString masks = filter;
  const qsizetype open = masks.lastIndexOf(QLatin1Char('('));
  if (open >= 0) masks = masks.mid(open + 1).chopped(masks.endsWith(QLatin1Char(')')) ? 1 : 0);
  return QFileInfo(masks.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)).suffix();
}

// Puts back the name the user typed when the dialog swaps its extension for
// that of a newly chosen file type. The swap is the one change of the name
// that comes with a change of type.
void KeepTypedExtension(QFileDialog* dialog) {
  auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (nameBox == nullptr) return;
  struct Typed {
    QString name;
    QString filter;  // the file type when the name was typed
  };
  auto typed = std::make_shared<Typed>(Typed{nameBox->text(), dialog->selectedNameFilter()});
  QObject::connect(nameBox, &QLineEdit::textChanged, dialog, [dialog, nameBox, typed](const QString& text) {
    const QString filter = dialog->selectedNameFilter();
    const QString typedSuffix = QFileInfo(typed->name).suffix();
    const QString maskSuffix = MaskSuffix(filter);
    const bool swapped = filter != typed->filter && !typedSuffix.isEmpty() &&
                         !maskSuffix.isEmpty() &&
                         text == typed->name.chopped(typedSuffix.size()) + maskSuffix;
    typed->filter = filter;
    if (swapped && text != typed->name) {
      nameBox->setText(typed->name);
      return;
    }
    typed->name = text;
  });
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                   [typed](const QString& filter) { typed->filter = filter; });
}

}  // namespace

bool ResultSaveChoice::asRtf() const { return fileType != kPlainTextFileType; }

QFileDialog* CreateResultSaveDialog(QWidget* parent) {
  auto* dialog = new QFileDialog(
      parent, QCoreApplication::translate("ResultSaveDialog", "保存查找的结果在..."));
  dialog->setObjectName(QStringLiteral("saveDialog"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setNameFilters(kSaveFileTypes);
  dialog->selectNameFilter(dialog->nameFilters().value(0));
  dialog->setDefaultSuffix(DefaultSuffixOf(0));
  KeepTypedExtension(dialog);
  // A name typed without an extension gets the chosen type's, as the
  // platform's save dialog does: "rtf" for the first two types.
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
    dialog->setDefaultSuffix(DefaultSuffixOf(FileTypeOf(*dialog, filter)));
  });
  return dialog;
}

ResultSaveChoice ChoiceOf(QFileDialog& dialog) {
  ResultSaveChoice choice;
  choice.fileType = FileTypeOf(dialog, dialog.selectedNameFilter());
  dialog.setDefaultSuffix(DefaultSuffixOf(choice.fileType));
  choice.fileName = dialog.selectedFiles().value(0);
  return choice;
}

void OfferAgain(QFileDialog& dialog, const ResultSaveChoice& choice) {
  dialog.selectNameFilter(dialog.nameFilters().value(choice.fileType));
  dialog.setDefaultSuffix(DefaultSuffixOf(choice.fileType));
  dialog.selectFile(choice.fileName);
}

}  // namespace tallyscope::ui
