#include "catalog/size_text.h"

#include <gtest/gtest.h>

namespace tallyscope {
namespace {

struct SizeCase {
  int64_t bytes;
  const char* text;
};

class SizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTest, FormatsWithFullStop) {
  EXPECT_EQ(FormatSizeText(GetParam().bytes, "."), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, SizeTextTest,
    ::testing::Values(SizeCase{0, "0KB"}, SizeCase{1, "1KB"}, SizeCase{1024, "1KB"},
                      SizeCase{1025, "2KB"}, SizeCase{1048575, "1024KB"},
                      SizeCase{1048576, "1MB"}, SizeCase{1572863, "1MB"},
                      SizeCase{1572864, "2MB"}, SizeCase{1073688136, "1024MB"},
                      SizeCase{1073688137, "    1.00GB"}, SizeCase{1610612736, "    1.50GB"},
                      // 1.025 GiB is stored as 1.0250 and then rounded to even.
                      SizeCase{1100585370, "    1.02GB"},
                      SizeCase{107374182400000, "100000.00GB"}));

TEST(SizeTextLocaleTest, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(FormatSizeText(1610612736, ","), "    1,50GB");
  EXPECT_EQ(FormatSizeText(1048576, ","), "1MB");
}

}  // namespace
}  // namespace tallyscope
