#include "find/rtf_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tallyscope::testing::TempDir;
using tallyscope::testing::WriteFile;

TEST(RtfWriterTest, DocumentCarriesThePaneFontColourAndOneParagraphPerLine) {
  const std::string rtf = RtfDocument({"folder:/data", "         a.txt        1KB", ""});
  // rfind from position 0 is a starts-with test: the document must open with the RTF header and
  // the code page 936 setting.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
  // 宋体 in the font table as GBK bytes, GB2312 charset.
  EXPECT_THAT(rtf, HasSubstr("{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"));
  // The colour table's first entry is the empty default, so \cf1 selects the blue one.
  EXPECT_THAT(rtf, HasSubstr("{\\colortbl ;\\red0\\green0\\blue255;}"));
  EXPECT_THAT(rtf, HasSubstr("\\cf1"));
  // \fs20 is in half-points, so the text is 10 point.
  EXPECT_THAT(rtf, HasSubstr("\\fs20 "));
  // Blank runs are written as they are; every line, the empty one too, ends
  // in \par.
  EXPECT_THAT(rtf, HasSubstr("folder:/data\\par\r\n         a.txt        1KB\\par\r\n\\par\r\n}"));
  EXPECT_EQ(rtf.back(), '\n');
}

TEST(RtfWriterTest, EscapesDelimitersAndWritesEveryOtherCharacterSoItReadsBackExactly) {
  struct Case {
    const char* name;
    std::string line;
    std::string written;
  } cases[] = {
      {"delimiters", "a\\b{c}", "a\\\\b\\{c\\}"},
      {"tab", "a\tb", "a\\tab b"},
      {"control byte", "a\x01", "a\\'01"},
      {"ideographs as GBK bytes", "说明", "\\'cb\\'b5\\'c3\\'f7"},
      {"GBK trail byte 0x5C", "嘰", "\\'87\\'5c"},
      {"other characters as unicode", "é€한", "\\u233\\'3f\\u8364\\'3f\\u-10916\\'3f"},
      {"beyond the BMP as a surrogate pair", "𝄞", "\\u-10188\\'3f\\u-8930\\'3f"},
      {"invalid UTF-8", "a\xFF", "a\\u-3\\'3f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rtf = RtfDocument({c.line});
    // The lone line follows the header's last control word, so its text must come right after that
    // word's delimiting space.
    EXPECT_THAT(rtf, HasSubstr(" " + c.written + "\\par\r\n")) << rtf;
  }
  EXPECT_THAT(RtfDocument({"x"}), HasSubstr("\\uc1"));
}

// unrtf's plain-text output with Unicode characters as &#N; (its stock text
// configuration drops them).
std::string UnrtfText(const TempDir& dir, const std::string& rtfPath) {
  // The stock config plus a unisymbol_print entry makes unrtf print each Unicode unit as &#N;. -P
  // searches the temp config dir before the installed one, and 2>&1 puts errors into the output
  // shown on failure.
  WriteFile(dir / "config/plain.conf",
            tallyscope::testing::ReadFile("/usr/share/unrtf/text.conf") +
                "\nunisymbol_print\n\t&#%;\n");
  const std::string command =
      "unrtf -P '" + dir / "config" + ":/usr/share/unrtf' -t plain '" + rtfPath + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // With no pipe the output is empty, and the caller's search for the dashed rule then fails.
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << output;
  return output;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Plain UTF-8 encoding; € is U+20AC and takes the three-byte branch, giving E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes &#N; (joining surrogate pairs, which unrtf prints one by one) and
// folds blank runs, which unrtf's text output collapses; line ends after the
// last line do not count.
std::string Normalise(const std::string& text) {
  std::string decoded;
  static const std::regex entity("&#(\\d+);");
  char32_t high = 0;
  size_t last = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entity);
       it != std::sregex_iterator(); ++it) {
    decoded += text.substr(last, static_cast<size_t>(it->position()) - last);
    last = static_cast<size_t>(it->position() + it->length());
    const auto unit = static_cast<char32_t>(std::stoul((*it)[1]));
    // A high surrogate waits for the low one after it: 55348 and 56606 give 0x10000 + (0x34 << 10)
    // + 0x11E = 0x1D11E.
    if (unit >= 0xD800 && unit < 0xDC00) {
      high = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000 && high) {
      AppendUtf8(decoded, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else {
      AppendUtf8(decoded, unit);
    }
  }
  decoded += text.substr(last);
  // Applied to both sides, so blank runs and line ends after the last line never decide the
  // comparison.
  decoded = std::regex_replace(decoded, std::regex(" +"), " ");
  while (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
  return decoded;
}

TEST(RtfWriterTest, AnIndependentReaderReadsTheTextBack) {
  const std::vector<std::string_view> lines = {
      "folder:/home/用户/文档",
      "         说明书 {第1版}.txt        12.5KB",
      "         C:\\路径\\嘰.doc        3B",
      "",
      "folder:/data/Résumé € 한국어 𝄞",
      "         没有找到任何相关文件",
  };
  TempDir dir;
  const std::string path = dir / "results.rtf";
  WriteFile(path, RtfDocument(lines));

  const std::string output = UnrtfText(dir, path);
  // The body follows the reader's banner and its dashed rule.
  const size_t rule = output.find("-----------------\n");
  ASSERT_NE(rule, std::string::npos) << output;
  // Adding 18 skips the 17 dashes and the newline.
  std::string body = output.substr(rule + 18);
  std::string expected;
  for (const auto line : lines) expected += std::string(line) + "\n";
  EXPECT_EQ(Normalise(body), Normalise(expected));
  EXPECT_THAT(body, Not(HasSubstr("?")));
}

}  // namespace
}  // namespace tallyscope
