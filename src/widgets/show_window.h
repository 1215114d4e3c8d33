// Bringing a window of the program to the front, the one way every command
// that shows a window does it; placing a secondary window over the main one;
// and Esc, which closes the secondary windows.
#pragma once

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace tallyscope::ui {

inline void ShowWindow(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

// Centres the window over `over` and keeps it inside that screen's
// available area, so that no part opens below the screen's edge.
inline void PlaceOver(QWidget& window, const QWidget& over) {
  QScreen* screen = over.screen() ? over.screen() : QGuiApplication::primaryScreen();
  QRect frame = window.frameGeometry();
  frame.moveCenter(over.frameGeometry().center());
  if (screen) {
    const QRect area = screen->availableGeometry();
    if (frame.width() > area.width() || frame.height() > area.height()) {
      window.resize(std::min(window.width(), area.width() - (frame.width() - window.width())),
                    std::min(window.height(), area.height() - (frame.height() - window.height())));
      frame = window.frameGeometry();
      frame.moveCenter(over.frameGeometry().center());
    }
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
  }
  window.move(frame.topLeft());
}

// Esc anywhere in the window closes it (a running job stops as on closing).
inline void CloseOnEscape(QWidget& window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setObjectName(QStringLiteral("closeOnEscape"));
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace tallyscope::ui
