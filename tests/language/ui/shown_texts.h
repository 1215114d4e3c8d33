// Every text a person can see in the program's windows, or reach in them by
// opening a menu: window titles, labels, buttons, check boxes, edit boxes,
// menus and their actions, tool tips, column headers, the rows of item
// views (but not a file dialog's listing of the disk), status bar messages
// and a message box's details.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace tallyscope::testing {

struct ShownText {
  QString where;  // the widget's class and object name, for the failure message
  QString text;
};

// The texts of WINDOW and of its visible parts, and of every menu in it.
std::vector<ShownText> ShownTexts(const QWidget& window);

// The texts of every visible window of the program: main windows, dialogs,
// message boxes and open pop-up menus.
std::vector<ShownText> TextsOfVisibleWindows();

// True when TEXT holds a Chinese (CJK) character or CJK punctuation.
bool HasChinese(const QString& text);

}  // namespace tallyscope::testing
