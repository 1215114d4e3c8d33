// Bringing a window of the program to the front, the one way every command
// that shows a window does it.
#pragma once

#include <QWidget>

namespace tallyscope::ui {

inline void ShowWindow(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace tallyscope::ui
