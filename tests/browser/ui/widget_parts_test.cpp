// The widget tests' way to a window's parts: a part that is missing, or of
// another type, fails the test it is asked for and ends it, and the other
// tests of the binary still run.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "support/widget_parts.h"

namespace {

using tallyscope::testing::MissingPart;
using tallyscope::testing::Part;

TEST(WidgetPartsTest, FindsAPartByRoleAndFailsTheTestForAMissingOne) {
  QWidget window;
  auto* up = new QPushButton(&window);
  up->setObjectName(QStringLiteral("upButton"));
  EXPECT_EQ(Part<QPushButton>(window, "upButton"), up);

  const auto ask = [&window](auto* typed, const char* name) {
    try {
      Part<std::remove_pointer_t<decltype(typed)>>(window, name);
    } catch (const MissingPart&) {
      return;
    }
    ADD_FAILURE() << "no MissingPart for " << name;
  };
  EXPECT_NONFATAL_FAILURE(ask(static_cast<QPushButton*>(nullptr), "downButton"), "downButton");
  EXPECT_NONFATAL_FAILURE(ask(static_cast<QLabel*>(nullptr), "upButton"), "upButton");
}

}  // namespace
