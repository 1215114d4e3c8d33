/*
 * Tests FormatSizeText. Counts below one MiB print as whole KB rounded up, then as whole MB, then
 * as GB with two decimals right-aligned to ten characters. The decimal separator is passed in, and
 * DecimalSeparatorOfEnvironment takes it from LC_NUMERIC. ScopedEnvironment and LocaleInstalled
 * let the locale tests change the environment, or skip when the German locale is missing. One test
 * runs the built program and reads its catalog.
 */
#include "catalog/size_text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

struct SizeCase {
  const char* name;
  int64_t bytes;
  const char* text;
};

class SizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTest, FormatsWithFullStop) {
  EXPECT_EQ(FormatSizeText(GetParam().bytes, "."), GetParam().text);
}

// The GB cases sit at rounding edges. 1073688137 bytes is just over 0.99995 GiB, so four decimals
// give 1.0000 and the unit becomes GB, while one byte less gives 0.9999 and stays 1024MB.
// 1079056847 bytes is just over 1.00495 GiB, stored as 1.0050, whose tie stays at the even 1.00.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeTextTest,
    ::testing::Values(
        SizeCase{"Zero", 0, "0KB"}, SizeCase{"OneByte", 1, "1KB"},
        SizeCase{"OneKiB", 1024, "1KB"}, SizeCase{"OneKiBAndAByte", 1025, "2KB"},
        SizeCase{"OneMiBLessAByte", 1048575, "1024KB"}, SizeCase{"OneMiB", 1048576, "1MB"},
        SizeCase{"JustBelowHalfMiB", 1572863, "1MB"}, SizeCase{"HalfMiBRoundsUp", 1572864, "2MB"},
        SizeCase{"LastMB", 1073688136, "1024MB"},
        SizeCase{"FirstGB", 1073688137, "    1.00GB"},
        SizeCase{"OneAndHalfGiB", 1610612736, "    1.50GB"},
        // 1.025 GiB is stored as 1.0250 and then rounded half to even.
        SizeCase{"TieToEvenStays", 1100585370, "    1.02GB"},
        // 1.03495 is stored as 1.0350, whose tie goes up to the even 1.04.
        SizeCase{"TieToEvenGoesUp", 1111269101, "    1.04GB"},
        // Rounded twice: 1.014950 becomes 1.0150, then 1.02 (once would give 1.01).
        SizeCase{"DoubleRoundingUp", 1089794265, "    1.02GB"},
        SizeCase{"BelowDoubleRounding", 1089794264, "    1.01GB"},
        SizeCase{"DoubleRoundingToEvenStays", 1079056847, "    1.00GB"},
        SizeCase{"TenGiB", 10 * (int64_t(1) << 30), "   10.00GB"},
        SizeCase{"TenThousandGiBFillsTheWidth", 10000 * (int64_t(1) << 30), "10000.00GB"},
        SizeCase{"LongerNumbersAreNotCut", 107374182400000, "100000.00GB"},
        SizeCase{"LargestCount", INT64_MAX, "8589934592.00GB"},
        SizeCase{"NoSizeGivesZero", -1, "0KB"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The separator replaces only the full stop in GB text and counts as one character of the ten-wide
// field, so the padding stays four blanks. KB and MB texts have no separator.
TEST(SizeTextSeparatorTest, OnlyTheSeparatorChanges) {
  EXPECT_EQ(FormatSizeText(1610612736, ","), "    1,50GB");
  EXPECT_EQ(FormatSizeText(107374182400000, ","), "100000,00GB");
  EXPECT_EQ(FormatSizeText(1048576, ","), "1MB");
  EXPECT_EQ(FormatSizeText(1025, ","), "2KB");
  // A separator of several bytes (U+066B in UTF-8) is one character wide.
  EXPECT_EQ(FormatSizeText(1610612736, "\xD9\xAB"), "    1\xD9\xAB" "50GB");
}

// Sets environment variables for one test and restores them.
class ScopedEnvironment {
 public:
  // Saves the variable's current value, or its absence, before each change; a null value unsets
  // the variable.
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores in reverse order, so a variable set twice ends with the value saved before its first
  // change.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Loads only the numeric category of the named locale. A null result means it cannot be loaded; a
// loaded locale is freed at once.
bool LocaleInstalled(const char* name) {
  locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

TEST(RegionalDecimalSeparatorTest, FollowsLcNumericOfTheEnvironment) {
  if (!LocaleInstalled("de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  ScopedEnvironment env;
  // LC_ALL is cleared and LANG is set to C, so only LC_NUMERIC can bring in the comma.
  env.Set("LC_ALL", nullptr);
  env.Set("LANG", "C");
  env.Set("LC_NUMERIC", "de_DE.UTF-8");
  EXPECT_EQ(DecimalSeparatorOfEnvironment(), ",");
  EXPECT_EQ(FormatSizeText(1610612736, DecimalSeparatorOfEnvironment()), "    1,50GB");
  env.Set("LC_ALL", "C");  // LC_ALL wins over LC_NUMERIC
  EXPECT_EQ(DecimalSeparatorOfEnvironment(), ".");
}

// The separator is read once per process, so a fresh program checks what
// the program itself does with LC_NUMERIC=de_DE.UTF-8: its catalog says 1,50GB.
TEST(RegionalDecimalSeparatorTest, ProgramFormatsWithTheLocalesComma) {
  if (!LocaleInstalled("de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  testing::TempDir dir;
  testing::WriteFile(dir / "top/big.img", "");
  // truncate grows the empty file to 1610612736 bytes (1.5 GiB) without writing it, so the catalog
  // line ends in 1,50GB.
  ASSERT_EQ(::truncate((dir / "top/big.img").c_str(), 1610612736), 0);
  // env -u LC_ALL drops any inherited LC_ALL, which would otherwise override LC_NUMERIC in the
  // child. TALLYSCOPE_CLI is a string macro holding the program's path.
  const std::string command = "env -u LC_ALL LC_NUMERIC=de_DE.UTF-8 '" TALLYSCOPE_CLI "' create '" +
                              dir / "top" + "' '" + dir / "cat.KT" + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testing::ReadFile(dir / "cat.KT"), "top            1,50GB\r\n");
}

// A locale that cannot be loaded falls back to the full stop, as the C locale does.
TEST(RegionalDecimalSeparatorTest, UnknownLocaleGivesFullStop) {
  ScopedEnvironment env;
  env.Set("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(DecimalSeparatorOfEnvironment(), ".");
  env.Set("LC_ALL", "C");
  EXPECT_EQ(DecimalSeparatorOfEnvironment(), ".");
}

}  // namespace
}  // namespace tallyscope

namespace tallyscope {
namespace {

TEST(AppendSizeTextTest, AppendsWhatFormatSizeTextGives) {
  for (const int64_t bytes :
       {int64_t(0), int64_t(1), int64_t(1024), int64_t(1025), int64_t(1048575), int64_t(1048576),
        int64_t(1572863), int64_t(1572864), int64_t(1073688136), int64_t(1073688137),
        int64_t(1610612736), int64_t(107374182400000), INT64_MAX}) {
    std::string text = "x";
    AppendSizeText(text, bytes);
    // Each edge count is appended after an existing "x" and must match the one-argument
    // FormatSizeText, so appending keeps what the string already held.
    EXPECT_EQ(text, "x" + FormatSizeText(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace tallyscope
