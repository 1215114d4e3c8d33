// Running the program's dialogs and message boxes: each comes up centred on
// the window it belongs to, and no pop-up of it (a file name's completion
// list) stays on screen once it has closed.
#pragma once

class QDialog;
class QWidget;

namespace tallyscope::ui {

// Runs the dialog modally over its parent window (or the program's main
// window when it has none); true when it was accepted.
bool ExecDialog(QDialog& dialog);

// The program's main window, or null before it exists.
QWidget* ProgramMainWindow();

}  // namespace tallyscope::ui
