// The version the windows show is the project's, from the generated header.
#include <gtest/gtest.h>

#include <QLabel>

#include "about/ui/about_box.h"
#include "tallyscope_version.h"

namespace {
using tallyscope::ui::AboutBox;

TEST(VersionTextTest, AboutBoxShowsTheTitleAndTheFullVersion) {
  AboutBox box;
  QString text;
  for (const QLabel* label : box.findChildren<QLabel*>()) text += label->text();
  EXPECT_TRUE(text.contains(QLatin1String(tallyscope::kVersionTitle))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String(tallyscope::kVersion))) << text.toStdString();
  // The title is the name and the major.minor of the full version.
  const QString full = QLatin1String(tallyscope::kVersion);
  EXPECT_EQ(QLatin1String(tallyscope::kVersionTitle),
            QStringLiteral("TallyscopeV") + full.section(QLatin1Char('.'), 0, 1));
}

}  // namespace
