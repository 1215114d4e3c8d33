// The 属性 window of a catalog: the volume it was made of, when and how it
// was catalogued, whether the scan ran to its end, its totals, and the note,
// which the user edits here.
//
// Everything is read afresh from the files each time the window is shown
// for a catalog, so a note set meanwhile by `tallyscope-cli note` shows. The
// note is saved by rewriting the record as the command does (all of it or
// nothing). A catalog without a record shows its counts and total size text
// and says it has none; one whose record was ignored says why, and neither
// can take a note.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;

namespace tallyscope::ui {

class CatalogPropertiesWindow : public QDialog {
  Q_OBJECT

 public:
  using ErrorReporter = std::function<void(const QString& message)>;

  explicit CatalogPropertiesWindow(QWidget* parent = nullptr);

  // Reads the catalog's files and fills the window (it is not shown).
  void ShowCatalog(const QString& treeFile);
  // Where a note that cannot be saved is reported: the standard error box
  // unless replaced.
  void SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }

  // Saves the note when it was changed; false when it could not be saved
  // (the error has been reported and the window stays).
  bool SaveNote();

  void accept() override;

 signals:
  // The note has been saved in the catalog's record.
  void noteSaved(const QString& treeFile);

 private:
  // A caption and its value; the value's object name is `name`.
  void AddRow(const char* name, const QString& caption, const QString& value);

  QString treeFile_;
  QString savedNote_;
  bool noteAllowed_ = false;
  QLabel* recordStateLabel_ = nullptr;
  QFormLayout* form_ = nullptr;
  QPlainTextEdit* noteEdit_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  ErrorReporter errorReporter_;
};

}  // namespace tallyscope::ui
