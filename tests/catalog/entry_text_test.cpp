/*
 * Tests LastBlankPos and SplitEntryText, which cuts a catalog entry line at its last space into a
 * name and a size text, trimming blanks and control bytes from both. A round trip then checks that
 * lines made by TreeLine, FileLine and EntryText split back into the name they were given.
 */
#include "catalog/entry_text.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog_lines.h"

namespace tallyscope {
namespace {

// Positions are one-based, so 0 means no match: "a b  c" has spaces at 2, 4 and 5, which gives 5.
TEST(LastBlankPosTest, GivesTheOneBasedPositionOfTheLastOccurrence) {
  EXPECT_EQ(LastBlankPos(" ", "a b  c"), 5u);
  EXPECT_EQ(LastBlankPos(" ", " "), 1u);
  EXPECT_EQ(LastBlankPos(" ", "abc"), 0u);
  EXPECT_EQ(LastBlankPos(" ", ""), 0u);
  // An empty needle never matches, even in a non-empty text.
  EXPECT_EQ(LastBlankPos("", "a b"), 0u);
  // Longer needles: overlapping occurrences count, the last one wins.
  EXPECT_EQ(LastBlankPos("aa", "aaa"), 2u);
  EXPECT_EQ(LastBlankPos("ab", "abxab"), 4u);
}

// name becomes the gtest case name; entryName and sizeText are the parts the split must give.
struct SplitCase {
  const char* name;
  std::string text;
  const char* entryName;
  const char* sizeText;
};

class SplitEntryTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEntryTextTest, SplitsAtTheLastBlank) {
  const EntryParts parts = SplitEntryText(GetParam().text);
  EXPECT_EQ(parts.name, GetParam().entryName);
  EXPECT_EQ(parts.sizeText, GetParam().sizeText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitEntryTextTest,
    ::testing::Values(
        SplitCase{"TreeLineWithBlanksInName", "\tProgram Files        " "    2.50GB\r\n",
                  "Program Files", "2.50GB"},
        SplitCase{"FileLine", "         notes.txt        2KB", "notes.txt", "2KB"},
        SplitCase{"EntryText", "Work        " "    1.12GB", "Work", "1.12GB"},
        SplitCase{"NoBlankGivesEmptyName", "\t\tlonely\r", "", "lonely"},
        SplitCase{"OnlyBlanks", " \t  ", "", ""},
        SplitCase{"Empty", "", "", ""},
        SplitCase{"GbkNameWithBlank",
                  "         \xB1\xED\xB8\xF1 \x87\x5C.txt        3KB",
                  "\xB1\xED\xB8\xF1 \x87\x5C.txt", "3KB"},
        SplitCase{"ControlBytesAreTrimmed", "\x01name \x1F 5KB\x7F", "name",
                  "5KB\x7F"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitEntryTextTest, ReadsBackWhatTheLineComposersWrite) {
  // Names with colons, doubled blanks or multi-byte text survive, because only the last space, the
  // one before the size, is a cut.
  for (const char* name : {"a", "Re: notes.txt", "two  blanks", "\xD7\xCA\xC1\xCF"}) {
    for (const std::string& line :
         {TreeLine(3, name, "    1.12GB"), FileLine(name, "69KB"), EntryText(name, "0KB")}) {
      const EntryParts parts = SplitEntryText(line);
      EXPECT_EQ(parts.name, name) << line;
    }
  }
  EXPECT_EQ(SplitEntryText(FileLine("x", "    1.12GB")).sizeText, "1.12GB");
}

}  // namespace
}  // namespace tallyscope
