/*
 * Searches catalog text, where header lines name folders and the other lines are entries, for
 * names that contain the pattern or match it as a wildcard. A Walker state machine decides hits
 * and adds each folder line once, as context, before the first entry hit under it. SearchLines
 * walks pre-split lines, SearchText and SearchTextTo walk whole text, and StreamSearch walks text
 * fed piece by piece. Each picks a template instance from caseSensitive and wildcards, lowering
 * the pattern when folding. The text walks use LiteralScanner to skip lines without the pattern's
 * required literal. LineMatcher gives the same test line by line.
 */
#include "find/catalog_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "catalog/catalog_lines.h"
#include "catalog/entry_text.h"
#include "catalog/line_breaks.h"
#include "catalog/text_rules.h"
#include "find/literal_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyscope {
namespace {

using wildcard_detail::kFold;
using wildcard_detail::NameByte;

constexpr std::string_view kFolderPrefix = kHeaderPrefix;

// "没有找到任何相关文件" in GB18030.
constexpr std::string_view kNoResultsLineGb18030 =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xC8\xCE\xBA\xCE\xCF\xE0\xB9\xD8\xCE\xC4\xBC\xFE";

// The pattern's bytes occur contiguously in the name; an empty pattern
// occurs nowhere.
template <bool kFoldName>
bool ContainsImpl(std::string_view name, std::string_view pattern) {
  const size_t m = pattern.size();
  // Rejecting a pattern longer than the name also keeps the subtraction for lastStart from
  // wrapping. For name "abcd" and pattern "cd", lastStart is 2, so starts 0 to 2 are tried.
  if (m == 0 || m > name.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  const char* text = name.data();
  const size_t lastStart = name.size() - m;
  const unsigned char first = p[0];
  if constexpr (!kFoldName) {
    size_t at = 0;
    while (at <= lastStart) {
      // memchr jumps to the next place the first byte occurs, searching only starts that still
      // leave room for all m bytes; memcmp then checks the other m - 1 bytes.
      const void* found = std::memchr(text + at, first, lastStart - at + 1);
      if (found == nullptr) return false;
      at = size_t(static_cast<const char*>(found) - text);
      if (std::memcmp(text + at + 1, p + 1, m - 1) == 0) return true;
      ++at;
    }
    return false;
  } else {
    // Each name byte is read as NameByte<true> gives it and compared with the pattern, which
    // callers pass already lowered with LowerAscii.
    for (size_t at = 0; at <= lastStart; ++at) {
      if (NameByte<true>(text, at) != first) continue;
      size_t k = 1;
      while (k < m && NameByte<true>(text, at + k) == p[k]) ++k;
      if (k == m) return true;
    }
    return false;
  }
}

inline bool IsHeader(std::string_view line) {
  return line.size() >= kHeaderMark.size() &&
         std::memcmp(line.data(), kHeaderMark.data(), kHeaderMark.size()) == 0;
}

// Position of the first "folder:" in any letter case, or npos.
size_t FindFolderPrefix(std::string_view line) {
  const size_t length = kFolderPrefix.size();
  if (line.size() < length) return std::string_view::npos;
  for (size_t at = 0; at + length <= line.size(); ++at) {
    size_t k = 0;
    while (k < length && kFold[static_cast<unsigned char>(line[at + k])] ==
                             static_cast<unsigned char>(kFolderPrefix[k])) {
      ++k;
    }
    if (k == length) return at;
  }
  return std::string_view::npos;
}

// The path flavour is judged from the rest of the line itself; only the last path component is the
// folder's name.
std::string_view FolderNameOfRest(std::string_view rest, TextEncoding encoding) {
  return LastComponent(rest, CatalogFlavour{PathFlavourOf(rest), encoding});
}

// HeaderFolderName with a caller-owned buffer for the rare line whose
// "folder:" is not at its start (the rest is then two pieces joined).
std::string_view HeaderFolderNameInto(std::string_view line, TextEncoding encoding,
                                      std::string& scratch) {
  // Three cases: with no prefix the whole line is the path; at the start only the text after it
  // is; elsewhere the text before and after it is joined in scratch. The returned view may point
  // into scratch, so it is valid only until scratch changes.
  const size_t at = FindFolderPrefix(line);
  if (at == std::string_view::npos) return FolderNameOfRest(line, encoding);
  if (at == 0) return FolderNameOfRest(line.substr(kFolderPrefix.size()), encoding);
  scratch.assign(line.substr(0, at));
  scratch.append(line.substr(at + kFolderPrefix.size()));
  return FolderNameOfRest(scratch, encoding);
}

// The walk's state machine. Lines are fed in source order with an ordinal
// that grows with every line (an index, or a byte offset); lines that cannot
// be hits may be left out, since an entry line that is no hit changes
// nothing. Header lines and the first line must always be fed.
//
// Result lines go to a list of views into the source, or, when kStreaming,
// to a sink as they are found (the source then lives only for one piece, so
// the pending header is kept as a copy).
template <bool kWildcards, bool kFoldName, bool kStreaming = false>
class Walker {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Only a view of the pattern and a reference to the options are kept, so both must outlive the
  // walker.
  Walker(std::string_view pattern, const SearchOptions& options, Sink sink = {})
      : pattern_(pattern), options_(options), sink_(std::move(sink)) {}

  void Feed(std::string_view line, size_t ordinal) {
    // The source's first line is treated as a folder line even without the header mark, so it
    // starts out pending.
    if (!started_) {  // the first line is pending from the start
      started_ = true;
      SetPending(line, ordinal);
    }
    // A new header replaces any earlier pending one. Unless folderNames is set, a header is only
    // context and is never tested.
    if (IsHeader(line)) {
      hasPending_ = true;
      SetPending(line, ordinal);
      if (!options_.folderNames) return;
    }
    // Only the pending line itself, the first line or a header just fed, has ordinal equal to
    // pending_; it is tested by its folder name, every other line by its entry name.
    const bool isPending = hasPending_ && pending_ == ordinal;
    const std::string_view name =
        isPending ? HeaderFolderNameInto(line, options_.flavour.encoding, scratch_)
                  : EntryLineName(line);
    if (!Test(name)) return;
    // Remembering the matched folder line stops a later entry hit under it from adding it a second
    // time as context.
    if (isPending) {
      Add(line);
      hasMatched_ = true;
      matched_ = ordinal;
      return;
    }
    // On the first entry hit after a folder line, that line is added once as context unless it was
    // itself a hit. With header H and entries a and b both hits, the result is H, a, b: three
    // lines, one context, a hitCount of 2.
    if (hasPending_) {
      if (!(hasMatched_ && matched_ == pending_)) {
        Add(pendingLine_);
        ++contextLines_;
      }
      hasPending_ = false;
    }
    Add(line);
  }

  int64_t hitCount() const { return resultLines_ - contextLines_; }
  int64_t resultLineCount() const { return resultLines_; }

  // The collected lines are moved out, so this is called once, at the end.
  SearchResult Finish(bool stopped) {
    result_.hitCount = hitCount();
    result_.stopped = stopped;
    return std::move(result_);
  }

 private:
  bool Test(std::string_view name) const {
    if constexpr (kWildcards) {
      return WildcardMatchBytes<kFoldName>(name, pattern_);
    } else {
      return ContainsImpl<kFoldName>(name, pattern_);
    }
  }

  // In streaming the piece that holds the line is gone after it is fed, so the pending line is
  // copied; otherwise a view into the source is enough.
  void SetPending(std::string_view line, size_t ordinal) {
    pending_ = ordinal;
    if constexpr (kStreaming) {
      pendingCopy_.assign(line);
      pendingLine_ = pendingCopy_;
    } else {
      pendingLine_ = line;
    }
  }

  // Streaming always has a sink. Otherwise lines go to a given sink or are kept as views into the
  // source, so that source must outlive the result.
  void Add(std::string_view line) {
    ++resultLines_;
    if constexpr (kStreaming) {
      sink_(line);
    } else if (sink_) {
      sink_(line);
    } else {
      result_.lines.push_back(line);
    }
  }

  std::string_view pattern_;
  const SearchOptions& options_;
  Sink sink_;
  SearchResult result_;
  int64_t resultLines_ = 0;
  int64_t contextLines_ = 0;
  bool started_ = false;
  bool hasPending_ = true;
  size_t pending_ = 0;
  std::string_view pendingLine_;
  std::string pendingCopy_;
  bool hasMatched_ = false;
  size_t matched_ = 0;
  std::string scratch_;
};

// A relaxed load is enough, as the flag only asks the walk to end.
inline bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

inline bool IsBreak(char byte) { return byte == '\r' || byte == '\n'; }

// The end of the line that holds position at (the first CR or LF from there).
inline size_t LineEndFrom(std::string_view text, size_t at) {
  return FindLineBreak(text.data(), text.size(), at);
}

// The start of the next line after a line that ends at end.
inline size_t NextLineStart(std::string_view text, size_t end) {
  return LineStartAfter(text.data(), text.size(), end);
}

// ForEachLine with stop looked at before each line; returns whether stop
// ended the walk.
template <typename Feed>
bool ForEachLineUntilStopped(std::string_view text, const std::atomic<bool>* stop, Feed&& feed) {
  bool stopped = false;
  ForEachLine(text, [&](std::string_view line, size_t at) {
    if (Stopped(stop)) {
      stopped = true;
      return false;
    }
    feed(line, at);
    return true;
  });
  return stopped;
}

template <bool kWildcards, bool kFoldName>
SearchResult WalkLines(const std::vector<std::string_view>& source, std::string_view pattern,
                       const SearchOptions& options, const std::atomic<bool>* stop) {
  Walker<kWildcards, kFoldName> walker(pattern, options);
  // The line's index is its ordinal, and stop is looked at before each line.
  for (size_t index = 0; index < source.size(); ++index) {
    if (Stopped(stop)) return walker.Finish(true);
    walker.Feed(source[index], index);
  }
  return walker.Finish(false);
}

// The walk over text made of whole lines, starting at byte offset base of
// the whole source (first: it holds the source's first line). Only the first
// line, the header lines and the lines that hold the required literal are
// fed; every other line is an entry line without a hit and would change
// nothing. The stop flag is looked at before each fed line and every 64 KiB
// of skipped text. Returns whether stop ended the walk.
template <typename WalkerType, bool kFoldName>
bool WalkPiece(WalkerType& walker, std::string_view text, std::string_view literal, size_t base,
               bool first, const std::atomic<bool>* stop) {
  // With no required literal no line can be skipped, so every line is fed.
  if (literal.empty()) {
    return ForEachLineUntilStopped(
        text, stop, [&](std::string_view line, size_t offset) { walker.Feed(line, base + offset); });
  }
  const size_t n = text.size();
  // Empty text feeds nothing and reports no stop.
  if (n == 0) return false;
  if (Stopped(stop)) return true;
  size_t at = 0;
  // Only the first piece feeds its first line unconditionally, because that line is treated as a
  // folder line.
  if (first) {
    const size_t firstEnd = LineEndFrom(text, 0);
    walker.Feed(text.substr(0, firstEnd), base);
    at = NextLineStart(text, firstEnd);
  }
  const LiteralScanner<kFoldName> scanner(literal);
  while (at < n) {
    if (Stopped(stop)) return true;
    // A result at or past n means nothing is left to feed in this text.
    const size_t hit = scanner.template Next</*kHeaders=*/true>(text, at, stop);
    if (hit >= n) break;
    // The hit is widened to its whole line, searching back no further than at. Its ordinal is the
    // byte offset in the whole source, which keeps growing across pieces.
    const size_t start = LineStartBefore(text.data(), hit, at);
    const size_t end = LineEndFrom(text, hit);
    walker.Feed(text.substr(start, end - start), base + start);
    // Resuming after the line feeds a line that holds the literal twice only once.
    at = NextLineStart(text, end);
  }
  // A stop raised after the last line still reports the walk as stopped.
  return Stopped(stop);
}

template <bool kWildcards, bool kFoldName>
SearchResult WalkText(std::string_view text, std::string_view pattern,
                      const SearchOptions& options, const std::atomic<bool>* stop) {
  Walker<kWildcards, kFoldName> walker(pattern, options);
  const bool stopped = WalkPiece<decltype(walker), kFoldName>(
      walker, text, RequiredLiteral(pattern, kWildcards), /*base=*/0, /*first=*/true, stop);
  return walker.Finish(stopped);
}

template <bool kWildcards, bool kFoldName>
SearchResult WalkTextTo(std::string_view text, std::string_view pattern,
                        const SearchOptions& options, const StreamSearch::LineSink& sink,
                        const std::atomic<bool>* stop) {
  Walker<kWildcards, kFoldName> walker(pattern, options, sink);
  const bool stopped = WalkPiece<decltype(walker), kFoldName>(
      walker, text, RequiredLiteral(pattern, kWildcards), /*base=*/0, /*first=*/true, stop);
  return walker.Finish(stopped);
}

template <template <bool, bool> class Runner, typename Source>
SearchResult Dispatch(const Source& source, std::string_view typedPattern,
                      const SearchOptions& options, const std::atomic<bool>* stop) {
  if (options.caseSensitive) {
    return options.wildcards ? Runner<true, false>::Run(source, typedPattern, options, stop)
                             : Runner<false, false>::Run(source, typedPattern, options, stop);
  }
  // The lowered copy only has to last for the call, since result lines are views into the source,
  // not into the pattern.
  const std::string folded = LowerAscii(typedPattern);
  return options.wildcards ? Runner<true, true>::Run(source, folded, options, stop)
                           : Runner<false, true>::Run(source, folded, options, stop);
}

template <bool kWildcards, bool kFoldName>
struct LinesRunner {
  static SearchResult Run(const std::vector<std::string_view>& source, std::string_view pattern,
                          const SearchOptions& options, const std::atomic<bool>* stop) {
    return WalkLines<kWildcards, kFoldName>(source, pattern, options, stop);
  }
};

template <bool kWildcards, bool kFoldName>
struct TextRunner {
  static SearchResult Run(std::string_view text, std::string_view pattern,
                          const SearchOptions& options, const std::atomic<bool>* stop) {
    return WalkText<kWildcards, kFoldName>(text, pattern, options, stop);
  }
};

}  // namespace

// One walk for each combination of the two template switches, behind one
// interface.
class StreamSearch::Walk {
 public:
  virtual ~Walk() = default;
  virtual bool Feed(std::string_view text, size_t base, bool first,
                    const std::atomic<bool>* stop) = 0;
  virtual int64_t HitCount() const = 0;
  virtual int64_t ResultLineCount() const = 0;
};

namespace {

template <bool kWildcards, bool kFoldName>
class StreamWalk final : public StreamSearch::Walk {
 public:
  StreamWalk(std::string pattern, const SearchOptions& options, StreamSearch::LineSink sink)
      : pattern_(std::move(pattern)),
        options_(options),
        literal_(RequiredLiteral(pattern_, kWildcards)),
        walker_(pattern_, options_, std::move(sink)) {}

  bool Feed(std::string_view text, size_t base, bool first,
            const std::atomic<bool>* stop) override {
    return WalkPiece<decltype(walker_), kFoldName>(walker_, text, literal_, base, first, stop);
  }
  int64_t HitCount() const override { return walker_.hitCount(); }
  int64_t ResultLineCount() const override { return walker_.resultLineCount(); }

 private:
  // pattern_ and options_ are declared before literal_ and walker_, which keep views or references
  // to them, so they are built first and destroyed last.
  const std::string pattern_;  // folded when kFoldName
  const SearchOptions options_;
  const std::string_view literal_;
  Walker<kWildcards, kFoldName, /*kStreaming=*/true> walker_;
};

}  // namespace

// The pattern is lowered once here when the search ignores case, as the folding instances expect.
StreamSearch::StreamSearch(std::string_view pattern, const SearchOptions& options, LineSink sink) {
  if (options.caseSensitive) {
    if (options.wildcards) {
      walk_ = std::make_unique<StreamWalk<true, false>>(std::string(pattern), options, std::move(sink));
    } else {
      walk_ = std::make_unique<StreamWalk<false, false>>(std::string(pattern), options, std::move(sink));
    }
  } else if (options.wildcards) {
    walk_ = std::make_unique<StreamWalk<true, true>>(LowerAscii(pattern), options, std::move(sink));
  } else {
    walk_ = std::make_unique<StreamWalk<false, true>>(LowerAscii(pattern), options, std::move(sink));
  }
}

StreamSearch::~StreamSearch() = default;

// fed_ is the running byte count, so each piece's base continues the previous one; pieces must
// hold whole lines. An empty first piece leaves fed_ at 0, so the next non-empty piece still
// counts as first. Once stopped, later pieces are ignored and false is returned.
bool StreamSearch::FeedLines(std::string_view lines, const std::atomic<bool>* stop) {
  if (stopped_) return false;
  stopped_ = walk_->Feed(lines, fed_, fed_ == 0 && !lines.empty(), stop);
  fed_ += lines.size();
  return !stopped_;
}

int64_t StreamSearch::hitCount() const { return walk_->HitCount(); }
int64_t StreamSearch::resultLineCount() const { return walk_->ResultLineCount(); }

// The returned views point into text, which must outlive them.
std::vector<std::string_view> SplitSourceLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line, size_t) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

SearchResult SearchLines(const std::vector<std::string_view>& source, std::string_view pattern,
                         const SearchOptions& options, const std::atomic<bool>* stop) {
  return Dispatch<LinesRunner>(source, pattern, options, stop);
}

SearchResult SearchText(std::string_view text, std::string_view pattern,
                        const SearchOptions& options, const std::atomic<bool>* stop) {
  return Dispatch<TextRunner>(text, pattern, options, stop);
}

SearchResult SearchTextTo(std::string_view text, std::string_view pattern,
                          const SearchOptions& options, const StreamSearch::LineSink& sink,
                          const std::atomic<bool>* stop) {
  if (options.caseSensitive) {
    return options.wildcards ? WalkTextTo<true, false>(text, pattern, options, sink, stop)
                             : WalkTextTo<false, false>(text, pattern, options, sink, stop);
  }
  const std::string folded = LowerAscii(pattern);
  return options.wildcards ? WalkTextTo<true, true>(text, folded, options, sink, stop)
                           : WalkTextTo<false, true>(text, folded, options, sink, stop);
}

std::string_view NoResultsLine(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return kNoResultsLine;
    case TextEncoding::Gb18030:
      return kNoResultsLineGb18030;
  }
  // Reached only for a value outside the enum's listed cases.
  return kNoResultsLine;
}

std::string ResultText(const SearchResult& result, TextEncoding encoding) {
  std::string text;
  // An empty result becomes the one no-results line in the chosen encoding, ended by CRLF.
  if (result.lines.empty()) {
    text.append(NoResultsLine(encoding));
    text.append("\r\n");
    return text;
  }
  size_t size = 0;
  // The reserve is exact: lines "ab" and "c" need 2 + 2 + 1 + 2 = 7 bytes.
  for (const std::string_view line : result.lines) size += line.size() + 2;
  text.reserve(size);
  for (const std::string_view line : result.lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

std::string StatusText(int64_t hitCount) {
  return "共找到" + std::to_string(hitCount) + "个相关文件夹或文件";
}

std::string HeaderFolderName(std::string_view line, TextEncoding encoding) {
  std::string scratch;
  // The name is copied out because the view may point into the local scratch.
  return std::string(HeaderFolderNameInto(line, encoding, scratch));
}

std::string_view EntryLineName(std::string_view line) { return SplitEntryText(line).name; }


}  // namespace tallyscope

namespace tallyscope {

// The pattern is lowered once for a search that ignores case, and test_ is bound to the matching
// instance, so each test is a single indirect call.
LineMatcher::LineMatcher(std::string_view typedPattern, const SearchOptions& options)
    : pattern_(options.caseSensitive ? std::string(typedPattern) : LowerAscii(typedPattern)),
      options_(options) {
  if (options.caseSensitive) {
    test_ = options.wildcards ? &WildcardMatchBytes<false> : &ContainsImpl<false>;
  } else {
    test_ = options.wildcards ? &WildcardMatchBytes<true> : &ContainsImpl<true>;
  }
}

bool LineMatcher::IsHeader(std::string_view line) { return tallyscope::IsHeader(line); }

bool LineMatcher::NameMatches(std::string_view name) const { return test_(name, pattern_); }

bool LineMatcher::IsHit(std::string_view line, bool firstLine) const {
  const bool header = tallyscope::IsHeader(line);
  if (header && !options_.folderNames) return false;
  // As in Walker, a header or the first line is tested by its folder name and any other line by
  // its entry name, but no context line is involved here.
  if (header || firstLine) {
    std::string scratch;
    return test_(HeaderFolderNameInto(line, options_.flavour.encoding, scratch), pattern_);
  }
  return test_(EntryLineName(line), pattern_);
}

}  // namespace tallyscope
