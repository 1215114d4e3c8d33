// What tallyscope-cli lets reach a terminal: each case whole and cut at every
// byte into two writes, as a stream may hand it over.
#include "cli/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyscope::cli {
namespace {

// Bytes as a catalog or stream may give them, and what PrintableText must make of them.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// C0 controls other than TAB and LF, DEL and C1 controls written as UTF-8 become '?', while bytes
// that are not valid UTF-8 become U+FFFD one per byte: a raw 0x9B is therefore U+FFFD, not '?',
// and "\xFF\xC0\xAF" gives three replacements.
TEST(PrintableTextTest, ControlsBecomeQuestionMarksAndOtherTextStays) {
  using namespace std::string_literals;
  const Case cases[] = {
      {"plain", "Albums/2004\tb.jpg\t1.12GB\n", "Albums/2004\tb.jpg\t1.12GB\n"},
      {"Chinese from a GBK catalog", "资料\\嘰\\表格 嘰.txt", "资料\\嘰\\表格 嘰.txt"},
      {"four-byte character", "\xF0\x9F\x8E\xB5.mp3", "\xF0\x9F\x8E\xB5.mp3"},
      {"title sequence", "\x1B]0;owned\x07x", "?]0;owned?x"},
      {"colour sequence", "a\x1B[31mred", "a?[31mred"},
      {"NUL", "n\0ul"s, "n?ul"},
      {"CR moves back over the line", "safe\rfake", "safe?fake"},
      {"backspace and DEL", "ab\b\x7F", "ab??"},
      {"every other C0 control", "\x01\x0B\x0C\x1F", "????"},
      {"C1 CSI as UTF-8", "x\xC2\x9B" "2J", "x?2J"},
      {"C1 range ends before NBSP", "\xC2\x80\xC2\x9F\xC2\xA0", "??\xC2\xA0"},
      {"raw C1 byte", "x\x9B" "2J", "x\xEF\xBF\xBD" "2J"},
      {"invalid bytes", "\xFF\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut character at the end", "ab\xE4\xB8", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lead byte before ASCII", "\xE4x", "\xEF\xBF\xBDx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(c.in), c.out);
    // Amid long plain runs, which are skipped 16 bytes at a time.
    const std::string before(37, 'a');
    // "cut character at the end" gives two replacements only where the text ends, so it is left
    // out of the runs with text following it.
    if (!c.in.ends_with('\xB8')) {  // not where the text ends
      const std::string after(21, 'b');
      EXPECT_EQ(PrintableText(before + c.in + after), before + c.out + after);
      // The case twice in a row checks that one case leaves nothing behind that changes how the
      // next copy is read.
      EXPECT_EQ(PrintableText(before + c.in + c.in + before), before + c.out + c.out + before);
    }
    // Cuts at 0 and at the full size give one empty write; Finish must flush any partial character
    // held back between writes, so every cut yields the same text as the whole.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      PrintableFilter filter;
      std::string out;
      filter.Append(std::string_view(c.in).substr(0, cut), out);
      filter.Append(std::string_view(c.in).substr(cut), out);
      filter.Finish(out);
      EXPECT_EQ(out, c.out) << "cut at " << cut;
    }
  }
}

// A four-byte character arriving one byte per write must come out whole, and an ESC in a later
// write still becomes '?'.
TEST(PrintableTextTest, CharacterCutOverManyWrites) {
  PrintableFilter filter;
  std::string out;
  for (char byte : std::string("\xF0\x9F\x8E\xB5")) filter.Append(std::string_view(&byte, 1), out);
  filter.Append("\x1B", out);
  filter.Finish(out);
  EXPECT_EQ(out, "\xF0\x9F\x8E\xB5?");
}

}  // namespace
}  // namespace tallyscope::cli
