/*
 * Tests natural ordering of names. Each case pair must compare below in one direction and above in
 * the other, and sorting a mixed listing must put folders before other items.
 */
#include "shell/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tallyscope::shell {
namespace {

struct OrderCase {
  const char* name;
  const char* before;
  const char* after;
};

class NaturalOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NaturalOrderTest, OrdersAndIsAntisymmetric) {
  EXPECT_LT(NaturalCompare(GetParam().before, GetParam().after), 0);
  EXPECT_GT(NaturalCompare(GetParam().after, GetParam().before), 0);
}

// Digit runs compare by value even past 64 bits, so twenty nines come before 1 followed by twenty
// zeros. Letters ignore case, but a tie in value or case falls back to bytes: '0' before '7', 'R'
// before 'r'. A prefix sorts first, the UTF-8 lead byte 0xC3 sorts after 'z', and digits sort
// before letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalOrderTest,
    ::testing::Values(OrderCase{"DigitRunsByValue", "file2", "file10"},
                      OrderCase{"LongRunsBeyond64Bits", "n99999999999999999999", "n100000000000000000000"},
                      OrderCase{"CaseIgnoredForLetters", "apple", "Banana"},
                      OrderCase{"LeadingZerosTieThenBytes", "a007", "a7"},
                      OrderCase{"CaseTieBrokenByBytes", "README", "readme"},
                      OrderCase{"PrefixFirst", "file", "file1"},
                      OrderCase{"NonAsciiByBytes", "z", "\xC3\xA9"},
                      OrderCase{"DigitsBeforeLetters", "1a", "a1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NaturalOrderTest, OnlyIdenticalNamesCompareEqual) {
  EXPECT_EQ(NaturalCompare("same", "same"), 0);
  // Equal numeric value is not equality, so a1 and a01 still differ.
  EXPECT_NE(NaturalCompare("a1", "a01"), 0);
}

TEST(CompareFolderItemsTest, FoldersComeFirst) {
  std::vector<std::pair<bool, std::string>> items = {
      {false, "a10.txt"}, {true, "zeta"}, {false, "A2.txt"}, {true, "Alpha"}, {false, "b.zip"}};
  // Folders lead, then names in natural order, so A2.txt comes before a10.txt whatever the case.
  std::sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
    return CompareFolderItems(x.first, x.second, y.first, y.second) < 0;
  });
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, "Alpha"}, {true, "zeta"}, {false, "A2.txt"}, {false, "a10.txt"}, {false, "b.zip"}};
  EXPECT_EQ(items, expected);
}

}  // namespace
}  // namespace tallyscope::shell
