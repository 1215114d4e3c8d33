// Small helpers for the widget tests, which find a window's parts by the
// object names the windows give them.
#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tallyscope::testing {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// A part a test asked for and the window lacks. Thrown rather than handed
// back as null: GoogleTest fails the test with this text and goes on with
// the next one, where a null part would end the whole test program.
class MissingPart : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The part of WINDOW with object name NAME; a missing part fails the test.
template <typename T>
T* Part(const QWidget& window, const char* name) {
  T* part = window.findChild<T*>(QLatin1String(name));
  if (part == nullptr) {
    throw MissingPart(std::string("no ") + T::staticMetaObject.className() + " named '" + name +
                      "' in " + window.metaObject()->className());
  }
  return part;
}

}  // namespace tallyscope::testing
