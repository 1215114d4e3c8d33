// The search walk's entry points on any text and pattern: the walk over the
// line list, the whole-text walk that skips lines, the streamed walk over
// pieces cut anywhere between lines, and the streamed walk over a file read
// through a small buffer (what `find` does) must all give the same lines and
// count.
//
// Input: one control byte (options), one pattern length byte, the pattern,
// then the text.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/line_breaks.h"
#include "catalog/list_file_reader.h"
#include "find/catalog_search.h"

namespace {

using namespace tallyscope;
using Lines = std::vector<std::string>;

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& TextPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/tallyscope-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    return std::string(folder) + "/results.txt";
  }();
  return path;
}

struct Streamed {
  Lines lines;
  int64_t hits = 0;
};

// Feeds the text in pieces of whole lines, cut where the cut bytes say.
Streamed StreamInPieces(std::string_view text, std::string_view pattern, const SearchOptions& options,
                        std::string_view cuts) {
  Streamed streamed;
  StreamSearch search(pattern, options, [&](std::string_view line) { streamed.lines.emplace_back(line); });
  std::string buffer;
  size_t at = 0;
  size_t cut = 0;
  while (at < text.size()) {
    const size_t take =
        std::min<size_t>(text.size() - at, cuts.empty() ? 7 : 1 + static_cast<unsigned char>(cuts[cut++ % cuts.size()]) % 32);
    buffer.append(text.substr(at, take));
    at += take;
    const size_t whole = WholeLinesPrefix(buffer, at == text.size());
    Check(whole <= buffer.size());
    search.FeedLines(std::string_view(buffer).substr(0, whole));
    buffer.erase(0, whole);
  }
  Check(buffer.empty());
  streamed.hits = search.hitCount();
  Check(search.resultLineCount() == static_cast<int64_t>(streamed.lines.size()));
  return streamed;
}

Streamed StreamFromFile(std::string_view text, std::string_view pattern, const SearchOptions& options,
                        size_t bufferBytes) {
  FILE* out = std::fopen(TextPath().c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(text.data(), 1, text.size(), out) == text.size());
  Check(std::fclose(out) == 0);
  Streamed streamed;
  StreamSearch search(pattern, options, [&](std::string_view line) { streamed.lines.emplace_back(line); });
  ListFileReader reader(bufferBytes);
  Check(reader.Open(TextPath()) == 0);
  Check(reader.Fill(bufferBytes / 2));
  Check(reader.ForEachPiece([&](std::string_view piece) { return search.FeedLines(piece); }));
  streamed.hits = search.hitCount();
  return streamed;
}

Lines AsLines(const std::vector<std::string_view>& views) { return Lines(views.begin(), views.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto control = static_cast<unsigned>(data[0]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t patternLength = std::min<size_t>(data[1] % 16, rest.size());
  const std::string_view pattern = rest.substr(0, patternLength);
  const std::string_view text = rest.substr(patternLength);

  SearchOptions options;
  options.wildcards = control & 1;
  options.caseSensitive = control & 2;
  options.folderNames = control & 4;
  options.flavour.encoding = control & 8 ? TextEncoding::Gb18030 : TextEncoding::Utf8;

  const std::vector<std::string_view> source = SplitSourceLines(text);
  const SearchResult plain = SearchLines(source, pattern, options);
  Check(!plain.stopped);
  Check(plain.hitCount <= static_cast<int64_t>(plain.lines.size()));
  Check(plain.hitCount * 2 >= static_cast<int64_t>(plain.lines.size()));  // a context line per hit at most
  const SearchResult skipping = SearchText(text, pattern, options);
  Check(AsLines(skipping.lines) == AsLines(plain.lines) && skipping.hitCount == plain.hitCount);

  const Streamed pieces = StreamInPieces(text, pattern, options, pattern);
  Check(pieces.lines == AsLines(plain.lines) && pieces.hits == plain.hitCount);
  const Streamed file = StreamFromFile(text, pattern, options, 64 + (control >> 4) * 8);
  Check(file.lines == AsLines(plain.lines) && file.hits == plain.hitCount);

  // Every result line is a source line, in source order.
  size_t at = 0;
  for (const std::string_view line : plain.lines) {
    while (at < source.size() && source[at].data() != line.data()) ++at;
    Check(at < source.size() && source[at] == line);
    ++at;
  }
  return 0;
}
