/*
 * Checks WildcardMatch against a table of pattern and name pairs, with one parameterized test for
 * each row, named by its label. It also checks how LiteralRuns and RequiredLiteral take the fixed
 * runs out of a pattern. The table's results follow from each part after a star being fixed at its
 * earliest place, and from matching one byte at a time.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "find/wildcard_match.h"

namespace tallyscope {
namespace {

// One row of the table. label becomes the test's name, so each label must be unique and a valid
// identifier. matches is the result that WildcardMatch(name, pattern) must return.
struct WildcardCase {
  const char* label;
  const char* pattern;
  const char* name;
  bool matches;
};

// The placement rule: every part after a star goes to its first possible
// place in the name and stays there. Users' stored habits rely on these
// results; they are not those of fnmatch.
const WildcardCase kWildcardCases[] = {
    {"SuffixMatches", "*.txt", "readme.txt", true},
    {"SuffixPlacedAtFirstOccurrence", "*.txt", "a.txt.txt", false},
    {"StarThenByteFirstOccurrenceOnly", "*a", "aba", false},
    {"StarThenByteTrailingRepeatFails", "*c", "abcc", false},
    {"InnerPartAfterRealign", "*ab*", "xaab", true},
    {"RealignWithinRun", "*aab", "aaab", true},
    {"QuestionThenStarMatches", "*ab?*", "abcabd", true},
    {"QuestionAtEndNotMovedRight", "*ab?", "abcabd", false},
    {"ExactMatches", "abc", "abc", true},
    {"ExactRejectsLongerName", "abc", "abcd", false},
    {"ExactRejectsShorterName", "abc", "ab", false},
    {"InnerStarMatches", "a*c", "abc", true},
    {"InnerStarFirstPlacement", "a*c", "abcbc", false},
    {"TwoStarsMatch", "a*b*c", "aXbYc", true},
    {"TwoStarsTrailingByteFails", "a*b*c", "aXbYcZ", false},
    {"StarMatchesAnyName", "*", "anything at all.doc", true},
    {"StarMatchesEmptyName", "*", "", true},
    {"DoubleStarRejectsEmptyName", "**", "", false},
    {"TrailingStarMatchesNothing", "a*", "a", true},
    {"TwoTrailingStarsRejectNothing", "a**", "a", false},
    {"StarQuestionOneByte", "*?", "x", true},
    {"StarQuestionRejectsTwoBytes", "*?", "xy", false},
    {"StarQuestionRejectsEmpty", "*?", "", false},
    {"QuestionsRejectLongerName", "??", "abc", false},
    {"HintExampleMatches", "*?ab?c*d*", "zzabxcd", true},
    {"HintExampleRejects", "*?ab?c*d*", "abxcd", false},
    {"EmptyPatternMatchesEmptyName", "", "", true},
    {"EmptyPatternRejectsName", "", "a", false},
    {"NameStarIsNoLiteral", "a*", "*", false},
    {"NameQuestionIsNoLiteral", "?", "?", true},
    {"NameQuestionAgainstLiteral", "a?c", "a?c", true},
    {"NameStarAgainstLiteralByte", "x*y", "x*y", true},
    {"QuestionIsOneByteOfDoubleByteChar", "?", "\xD6\xD0", false},
    {"TwoQuestionsCoverDoubleByteChar", "??", "\xD6\xD0", true},
};

// gtest uses this PrintTo overload when it prints a parameter, so a failing row shows its pattern
// and name rather than raw struct bytes.
void PrintTo(const WildcardCase& c, std::ostream* os) {
  *os << "'" << c.pattern << "' on '" << c.name << "'";
}

class WildcardMatchTable : public ::testing::TestWithParam<WildcardCase> {};

// Tracing the row "*a" on "aba": the part "a" is placed at byte 0, its first occurrence, and is
// never moved to the last byte. That leaves "ba" unmatched after the pattern has ended, so the
// result is false.
TEST_P(WildcardMatchTable, GivesTheListedResult) {
  const WildcardCase& c = GetParam();
  EXPECT_EQ(WildcardMatch(c.name, c.pattern), c.matches)
      << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

// The name generator gives each instance its row's label instead of a number, so a failure names
// the rule it breaks.
INSTANTIATE_TEST_SUITE_P(Examples, WildcardMatchTable, ::testing::ValuesIn(kWildcardCases),
                         [](const ::testing::TestParamInfo<WildcardCase>& info) {
                           return std::string(info.param.label);
                         });

// The runs every prefilter and index asks for: a wrong split makes a search
// skip lines that hold hits.
TEST(LiteralRunsTest, SplitAtWildcardsOnlyWhenTheyAreWildcards) {
  using Runs = std::vector<std::string_view>;
  // With the flag true, '*' and '?' split the pattern and empty runs are dropped, so "**" yields
  // nothing between its stars. With the flag false, the whole pattern is one literal run.
  EXPECT_EQ(LiteralRuns("*ab?cde**f*", true), (Runs{"ab", "cde", "f"}));
  EXPECT_EQ(LiteralRuns("a*b?", false), (Runs{"a*b?"}));
  EXPECT_EQ(LiteralRuns("*?*", true), Runs{});
  EXPECT_EQ(LiteralRuns("", false), Runs{});
  // "cde" and "xyz" both have three bytes, so the first of the longest runs is the one returned.
  // An all-wildcard pattern yields the empty string.
  EXPECT_EQ(RequiredLiteral("*ab?cde*xyz*", true), "cde");  // the first of the longest
  EXPECT_EQ(RequiredLiteral("a*b?", false), "a*b?");
  EXPECT_EQ(RequiredLiteral("*?", true), "");
}

}  // namespace
}  // namespace tallyscope
