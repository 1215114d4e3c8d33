// The whole-text search skips lines that cannot be hits and the streamed
// search sees the text in pieces; both must give exactly what the plain walk
// over every line gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/line_breaks.h"
#include "find/catalog_search.h"

namespace tallyscope {
namespace {

using Lines = std::vector<std::string>;

// A text with every kind of line and break the walk distinguishes.
std::string MixedText(unsigned seed) {
  // Three thousand lines mixing Windows and Unix headers with empty parts, lines that only look
  // like headers, and indented entries with or without a size; CR LF is picked half the time, LF
  // and CR a quarter each.
  std::mt19937 random(seed);
  auto pick = [&](std::initializer_list<const char*> choices) {
    return std::string(*(choices.begin() + random() % choices.size()));
  };
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const int kind = int(random() % 20);
    std::string line;
    if (kind == 0) {
      // The last choice is two bytes whose second is 0x5C, the same byte as a backslash, placed
      // among the path's separators.
      line = "folder:D:\\" + pick({"ab", "Work", "x:y", "AB b.t", ""}) + "\\" + pick({"Ab", "ba", "", "\x87\x5C"});
    } else if (kind == 1) {
      line = "folder:/m/" + pick({"ab", "a b", "Re: ab", ""});
    } else if (kind == 2) {
      line = pick({"FOLDER:D:\\ab", "folderab", "xx folder:ab", "folder", "no blank", ""});
    } else {
      line = "         " + pick({"ab", "AB", "b.t", "a", "xab.txt", "a b", "*?", "?a", "folder.ab"}) +
             pick({"", "b", ".t", "t", "A"}) + pick({"        1KB", "        2MB", "", " "});
    }
    text += line;
    text += pick({"\r\n", "\r\n", "\n", "\r"});
  }
  // Some seeds end the text with an unterminated line, others with a break.
  if (random() % 2 == 0) text += "         last ab        1KB";  // no final break
  return text;
}

Lines AsLines(const std::vector<std::string_view>& views) { return Lines(views.begin(), views.end()); }

// Lines are copied, as the views the callback gets point into a buffer that is trimmed after each
// feed.
struct Streamed {
  Lines lines;
  int64_t hits = 0;
};

Streamed StreamInPieces(std::string_view text, std::string_view pattern, const SearchOptions& options,
                        unsigned seed) {
  Streamed streamed;
  StreamSearch search(pattern, options, [&](std::string_view line) { streamed.lines.emplace_back(line); });
  std::mt19937 random(seed);
  std::string buffer;
  size_t at = 0;
  while (at < text.size()) {
    // Chunks of 1 to 200 bytes are added; only the prefix of whole lines is fed and the rest waits
    // for the next chunk. On the last chunk the prefix also takes an unterminated line, or it
    // would never be searched.
    const size_t take = std::min<size_t>(text.size() - at, 1 + random() % 200);
    buffer.append(text.substr(at, take));
    at += take;
    const size_t whole = WholeLinesPrefix(buffer, at == text.size());
    search.FeedLines(std::string_view(buffer).substr(0, whole));
    buffer.erase(0, whole);
  }
  streamed.hits = search.hitCount();
  return streamed;
}

TEST(SearchPathsAgree, SkippingAndStreamingGiveThePlainWalk) {
  const std::vector<std::pair<const char*, bool>> patterns = {
      {"ab", false},  {"A", false},   {"b.t", false},  {"folder", false}, {"x:", false},
      {" b", false},  {"\x5C", false}, {"*ab*", true},  {"a*b", true},     {"*.t?t", true},
      {"?", true},    {"*", true},    {"", true},      {"*a", true},      {"ab*", true},
      {"*?b*", true}, {"*b.t*", true}, {"*\x5C*", true}, {"folder*", true},
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string text = MixedText(seed);
    const std::vector<std::string_view> source = SplitSourceLines(text);
    for (const auto& [pattern, wildcards] : patterns) {
      // Bit 1 is case sensitivity, bit 2 folder names, bit 4 GB18030: flags 5, for one, is a
      // case-sensitive GB18030 search with folder names off.
      for (int flags = 0; flags < 8; ++flags) {
        SearchOptions options;
        options.wildcards = wildcards;
        options.caseSensitive = (flags & 1) != 0;
        options.folderNames = (flags & 2) != 0;
        options.flavour.encoding = (flags & 4) != 0 ? TextEncoding::Gb18030 : TextEncoding::Utf8;
        const std::string label = std::string("seed ") + std::to_string(seed) + " pattern '" +
                                  pattern + "' flags " + std::to_string(flags);
        // The plain walk over split lines is the reference; both other paths must equal it in
        // lines and hit count alike.
        const SearchResult plain = SearchLines(source, pattern, options);
        const SearchResult skipping = SearchText(text, pattern, options);
        EXPECT_EQ(AsLines(skipping.lines), AsLines(plain.lines)) << label;
        EXPECT_EQ(skipping.hitCount, plain.hitCount) << label;
        // The seed also picks the chunk sizes, so a failing case replays the same cuts.
        const Streamed streamed = StreamInPieces(text, pattern, options, seed);
        EXPECT_EQ(streamed.lines, AsLines(plain.lines)) << label;
        EXPECT_EQ(streamed.hits, plain.hitCount) << label;
      }
    }
  }
}

}  // namespace
}  // namespace tallyscope
