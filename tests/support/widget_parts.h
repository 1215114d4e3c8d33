// Small helpers for the widget tests, which find a window's parts by the
// object names the windows give them.
#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace tallyscope::testing {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// The part of WINDOW with object name NAME; a missing part fails the test.
template <typename T>
T* Part(const QWidget& window, const char* name) {
  T* part = window.findChild<T*>(QLatin1String(name));
  EXPECT_NE(part, nullptr) << name;
  return part;
}

}  // namespace tallyscope::testing
