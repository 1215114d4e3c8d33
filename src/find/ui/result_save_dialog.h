// The find window's save dialog: where the results go and in which format.
//
// The file type chosen in the dialog alone decides the format; the name's
// own extension plays no part. A name typed with an extension keeps it,
// whatever type is chosen afterwards (Qt's own dialog would swap it for the
// type's first mask, "results.*" for "*.*"); a name without one gets the
// chosen type's default suffix.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace tallyscope::ui {

// The outcome of the save dialog: the file name and the file type (0-based
// position in the dialog's list).
struct ResultSaveChoice {
  QString fileName;
  int fileType = 0;

  bool asRtf() const;
};

// The dialog, a child of `parent` that lives as long as it. Its object name
// is "saveDialog".
QFileDialog* CreateResultSaveDialog(QWidget* parent);

// What an accepted dialog holds.
ResultSaveChoice ChoiceOf(QFileDialog& dialog);

// Offers the choice again the next time the dialog shows.
void OfferAgain(QFileDialog& dialog, const ResultSaveChoice& choice);

}  // namespace tallyscope::ui
