// The orders of the entry list: by name (the catalog's order) or by the bytes
// a size text stands for, folders first either way.
#include "browser/entry_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/size_text.h"

namespace tallyscope {
namespace {

using ::testing::ElementsAre;

// One parse expectation: a size text and the bytes SizeTextBytes must return for it, or nullopt
// when the text is no size.
struct SizeCase {
  const char* text;
  std::optional<int64_t> bytes;
};

// The rejected texts are a unit with no number, a number with no unit, an unknown unit, a
// separator with no digits after it, a leading non-digit and a count past the int64_t range. The
// accepted ones show that leading blanks and the unit's letter case do not matter.
TEST(SizeTextBytesTest, ReadsEveryFormTheWriterUses) {
  const SizeCase cases[] = {
      {"0KB", 0},
      {"900KB", 900 * 1024},
      {"1024KB", 1024 * 1024},
      {"1MB", 1024 * 1024},
      {"1024MB", int64_t{1024} * 1024 * 1024},
      {"    1.20GB", int64_t{1288490188}},  // 1.2 * 2^30, the fraction cut
      {"    1,20GB", int64_t{1288490188}},  // a regional decimal comma
      {"1.20GB", int64_t{1288490188}},
      {"12mb", 12 * 1024 * 1024},
      {"", std::nullopt},
      {"KB", std::nullopt},
      {"12", std::nullopt},
      {"12TB", std::nullopt},
      {"1.GB", std::nullopt},
      {"x1KB", std::nullopt},
      {"99999999999999999999GB", std::nullopt},
  };
  for (const SizeCase& c : cases) {
    // The text is quoted in the failure message so that leading blanks and the empty text stay
    // visible.
    EXPECT_EQ(SizeTextBytes(c.text), c.bytes) << '"' << c.text << '"';
  }
}

// FormatSizeText rounds, so the round trip may lose bytes, but a larger count must never parse to
// fewer bytes than a smaller one.
TEST(SizeTextBytesTest, NeverReversesTheOrderOfTheBytesItWasWrittenFrom) {
  // Byte counts across every unit boundary, with both decimal separators.
  std::vector<int64_t> counts;
  for (const int64_t base : {int64_t{0}, int64_t{1} << 10, int64_t{1} << 20, int64_t{1} << 30,
                             int64_t{1} << 40}) {
    // The offsets straddle each power of 1024: base 1<<20 with -1 gives 1048575, just under 1MB.
    // Sums below zero occur only near 0 and 1<<10, and they are dropped.
    for (const int64_t delta : {-600000, -1025, -1, 0, 1, 1023, 524288, 600000}) {
      if (base + delta >= 0) counts.push_back(base + delta);
    }
  }
  // Ascending order is what the comparison with the previous parse relies on.
  std::sort(counts.begin(), counts.end());
  for (const char* separator : {".", ","}) {
    std::optional<int64_t> previous;
    for (const int64_t count : counts) {
      const std::optional<int64_t> parsed = SizeTextBytes(FormatSizeText(count, separator));
      // ASSERT ends the test at the first text that does not parse, since the comparison below
      // needs a value.
      ASSERT_TRUE(parsed.has_value()) << FormatSizeText(count, separator);
      if (previous) {
        EXPECT_LE(*previous, *parsed) << FormatSizeText(count, separator);
      }
      previous = parsed;
    }
  }
}

// Turns the index order returned by EntryOrder into names; each index must lie within rows.
std::vector<std::string> Names(const std::vector<EntryRow>& rows, const std::vector<int>& order) {
  std::vector<std::string> names;
  for (const int k : order) names.push_back(rows[size_t(k)].name);
  return names;
}

TEST(EntryOrderTest, FoldersComeFirstInEveryOrder) {
  const std::vector<EntryRow> rows = {
      {"Small", "1KB", EntryKind::Folder},       {"Big", "    1.20GB", EntryKind::Folder},
      {"Mid", "5MB", EntryKind::Folder},         {"c.bin", "    1.20GB", EntryKind::File},
      {"a.bin", "1MB", EntryKind::File},         {"b.bin", "900KB", EntryKind::File},
      {"old.zip", "1MB", EntryKind::Archive},    {"odd", "?", EntryKind::File},
  };
  // Name order keeps the catalog's order within each group, and descending reverses it with
  // folders still first. Archives sort together with files.
  EXPECT_THAT(Names(rows, EntryOrder(rows, EntrySortKey::Name, false)),
              ElementsAre("Small", "Big", "Mid", "c.bin", "a.bin", "b.bin", "old.zip", "odd"));
  EXPECT_THAT(Names(rows, EntryOrder(rows, EntrySortKey::Name, true)),
              ElementsAre("Mid", "Big", "Small", "odd", "old.zip", "b.bin", "a.bin", "c.bin"));
  // Equal sizes keep the catalog's order; a text that is no size is lowest.
  EXPECT_THAT(Names(rows, EntryOrder(rows, EntrySortKey::Size, false)),
              ElementsAre("Small", "Mid", "Big", "odd", "b.bin", "a.bin", "old.zip", "c.bin"));
  // Descending by size, a.bin still comes before old.zip at 1MB each, so ties keep the catalog's
  // order in both directions. The unreadable "?" moves to the end.
  EXPECT_THAT(Names(rows, EntryOrder(rows, EntrySortKey::Size, true)),
              ElementsAre("Big", "Mid", "Small", "c.bin", "a.bin", "old.zip", "b.bin", "odd"));
  // An empty row list yields an empty order.
  EXPECT_TRUE(EntryOrder({}, EntrySortKey::Size, true).empty());
}

}  // namespace
}  // namespace tallyscope
