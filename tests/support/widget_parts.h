// Small helpers for the widget tests, which find a window's parts by the
// object names the windows give them (their roles: "upButton", "patternEdit").
#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tallyscope::testing {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// Thrown by Part for a part the window does not have. GoogleTest catches it
// and fails the test it ends; the rest of the test binary runs on.
struct MissingPart : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The part of WINDOW with object name NAME and type T; never null. A missing
// part fails the test and ends it, instead of crashing the binary on the
// null pointer.
template <typename T>
T* Part(const QObject& window, const char* name) {
  T* part = window.findChild<T*>(QLatin1String(name));
  if (part == nullptr) {
    ADD_FAILURE() << "no part named " << name << " of that type";
    throw MissingPart(std::string("missing part ") + name);
  }
  return part;
}

}  // namespace tallyscope::testing
