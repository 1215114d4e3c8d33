// Searching a list file, or earlier results, by name. Qt-free; the find
// window and `tallyscope-cli find` both call it. Works on the bytes of the
// catalog's encoding and never transcodes.
//
// Source lines are of two kinds: header lines (the first six bytes are
// "folder") and entry lines. Entry lines are tested by the name part of their
// entry text, header lines by their folder's own name. Results are the source
// lines unchanged, each matching entry line preceded once by the header line
// of its folder (a context line) unless that header was itself a hit.
//
// The first source line is treated as a pending header even when it is no
// header line: text typed into the window's pane, or the no-results line
// searched again, is tested by its text after the last '\' or ':'.
//
// Limits: names are compared as bytes; case folding touches A-Z only, also
// where such a byte is the second byte of a double-byte character, and a
// substring hit may begin in the middle of a character. Stored habits rely on
// both, and on the wildcard matcher's first-fit placement (see WildcardMatch).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"
#include "find/wildcard_match.h"

namespace tallyscope {

// UTF-8; NoResultsLine() gives it in a catalog's encoding.
inline constexpr std::string_view kNoResultsLine = "没有找到任何相关文件";

struct SearchOptions {
  bool folderNames = true;     // 搜索文件夹名
  bool caseSensitive = false;  // 区分大小写
  bool wildcards = false;      // 使用通配符(*?)
  // The encoding decides the double-byte rule for header names; the path
  // flavour of a header is read from the header itself (a path that begins
  // with '/' is POSIX), so mixed text such as typed lines works too.
  CatalogFlavour flavour;
};

struct SearchResult {
  std::vector<std::string_view> lines;  // views into the source text
  int64_t hitCount = 0;                 // result lines less context lines
  bool stopped = false;                 // the stop flag ended the walk
};

// Splits at every CR, LF or CR LF. A line break at the very end adds no empty
// line; an empty text gives no lines.
std::vector<std::string_view> SplitSourceLines(std::string_view text);

// The walk over the source lines; checks stop before each line (relaxed
// loads: a raised flag ends the walk at the next line, with the partial
// results).
SearchResult SearchLines(const std::vector<std::string_view>& source, std::string_view pattern,
                         const SearchOptions& options, const std::atomic<bool>* stop = nullptr);

// The same walk straight over a whole text, split as SplitSourceLines does,
// without building the line list first; the result's lines view `text`. It
// looks only at the first line, the header lines and the lines that hold the
// pattern (for wildcards, the pattern's longest run without '*' and '?'),
// found 16 bytes at a time: the other lines cannot be hits and change
// nothing. The stop flag is checked before each line looked at and after
// every 64 KiB of skipped text. The fastest way to search a pane or a file.
SearchResult SearchText(std::string_view text, std::string_view pattern,
                        const SearchOptions& options, const std::atomic<bool>* stop = nullptr);

// The same walk over a text that arrives in pieces, such as a large list
// file read through a small buffer. Each piece must consist of whole lines
// (WholeLinesPrefix, catalog/line_breaks.h); the last piece may end without
// a line break.
// Result lines, context lines included, go to the sink as they are found, in
// order; the view passed is valid during the call only.
class StreamSearch {
 public:
  using LineSink = std::function<void(std::string_view line)>;

  StreamSearch(std::string_view pattern, const SearchOptions& options, LineSink sink);
  ~StreamSearch();
  StreamSearch(const StreamSearch&) = delete;
  StreamSearch& operator=(const StreamSearch&) = delete;

  // False once the stop flag has ended the walk; later pieces are ignored.
  bool FeedLines(std::string_view lines, const std::atomic<bool>* stop = nullptr);

  int64_t hitCount() const;         // result lines less context lines
  int64_t resultLineCount() const;  // 0: the no-results line is due
  bool stopped() const { return stopped_; }

  class Walk;

 private:
  std::unique_ptr<Walk> walk_;
  size_t fed_ = 0;
  bool stopped_ = false;
};

// SearchText, with each result line, context lines included, passed to the
// sink in order instead of kept in the result (whose list stays empty); the
// views are into text, and the walk never reads again the bytes before the
// line break that ends the line just given: the sink may overwrite them.
SearchResult SearchTextTo(std::string_view text, std::string_view pattern,
                          const SearchOptions& options, const StreamSearch::LineSink& sink,
                          const std::atomic<bool>* stop = nullptr);

// The pane's new text: every result line followed by CR LF, or the
// no-results line (in the given encoding) and CR LF when there are none.
std::string ResultText(const SearchResult& result, TextEncoding encoding = TextEncoding::Utf8);

// "没有找到任何相关文件" in the catalog's encoding, without a line break.
std::string_view NoResultsLine(TextEncoding encoding);

// "共找到N个相关文件夹或文件", UTF-8.
std::string StatusText(int64_t hitCount);

// The name a header line is tested by: the line without its first "folder:"
// (any letter case), then the text after the last '/' when that rest begins
// with '/', else after the last '\' or ':' (trail bytes of double-byte
// characters skipped in GB18030 text); the whole rest when there is none.
// A drive root ("folder:D:\") or "folder:/" gives an empty name.
std::string HeaderFolderName(std::string_view line, TextEncoding encoding);

// The name an entry line is tested by: the name part of its entry text
// (text before the last blank of the trimmed line, trimmed); empty when the
// trimmed line holds no blank.
std::string_view EntryLineName(std::string_view line);


}  // namespace tallyscope

namespace tallyscope {

// One source line tested on its own, as the walk tests it: a header line by
// its folder's own name (when folder names are searched), any other line by
// the name part of its entry text, with the same case folding and the same
// substring or wildcard test. Which lines are hits never depends on the lines
// around them (only which context lines go with them does), so a search that
// reaches lines another way, such as through an index, finds exactly the
// walk's hits. The first source line is tested by its folder name even when
// it is no header line.
class LineMatcher {
 public:
  LineMatcher(std::string_view typedPattern, const SearchOptions& options);

  // The first six bytes are "folder".
  static bool IsHeader(std::string_view line);

  bool IsHit(std::string_view line, bool firstLine = false) const;
  // The test alone, on a name taken from a line as the walk takes it.
  bool NameMatches(std::string_view name) const;

 private:
  std::string pattern_;  // folded unless case-sensitive
  SearchOptions options_;
  bool (*test_)(std::string_view name, std::string_view pattern);
};

}  // namespace tallyscope
