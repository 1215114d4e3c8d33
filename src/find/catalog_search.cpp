#include "find/catalog_search.h"

#include <array>
#include <cstring>

namespace tallyscope {
namespace {

constexpr std::string_view kHeaderMark = "folder";
constexpr std::string_view kFolderPrefix = "folder:";

// "没有找到任何相关文件" in GB18030.
constexpr std::string_view kNoResultsLineGb18030 =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xC8\xCE\xBA\xCE\xCF\xE0\xB9\xD8\xCE\xC4\xBC\xFE";

constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[size_t(byte)] =
        static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

template <bool kFoldName>
inline unsigned char NameByte(const char* name, size_t at) {
  const auto byte = static_cast<unsigned char>(name[at]);
  if constexpr (kFoldName) return kFold[byte];
  return byte;
}

inline bool IsWildcardByte(unsigned char byte) { return byte == '*' || byte == '?'; }

// The wildcard matcher with 1-based positions as the contract describes it;
// name bytes are folded on reading when kFoldName is set (the pattern comes
// folded already).
template <bool kFoldName>
bool WildcardMatchImpl(std::string_view nameText, std::string_view patternText) {
  const char* name = nameText.data() - 1;  // name[1..n]
  const auto* pattern = reinterpret_cast<const unsigned char*>(patternText.data()) - 1;
  const size_t n = nameText.size();
  const size_t m = patternText.size();
  size_t i = 1;
  size_t j = 1;
  size_t star = 0;  // 0: no star seen yet
  while (i <= n && j <= m) {
    const unsigned char c = NameByte<kFoldName>(name, i);
    const unsigned char p = pattern[j];
    if (!IsWildcardByte(p) && !IsWildcardByte(c) && c == p) {
      ++i;
      ++j;
    } else if (p == '*') {
      star = j;
      ++j;
    } else if (p == '?') {
      ++i;
      ++j;
    } else {
      if (star == 0) return false;
      // Realign the part after the star so that it ends at name byte i: the
      // longest prefix of that part (shorter than what had matched) that
      // agrees with the name bytes ending at i.
      bool realigned = false;
      for (size_t k = j - 1; k > star; --k) {
        const size_t length = k - star;
        if (length > i) continue;
        const size_t from = i - length + 1;
        bool agree = true;
        for (size_t t = 0; t < length; ++t) {
          const unsigned char q = pattern[star + 1 + t];
          if (q != '?' && q != NameByte<kFoldName>(name, from + t)) {
            agree = false;
            break;
          }
        }
        if (agree) {
          j = k;
          realigned = true;
          break;
        }
      }
      if (!realigned) {
        ++i;
        j = star;
      }
    }
  }
  if (i > n && j > m) return true;
  if (i > n) return j == m && pattern[m] == '*';
  return m > 0 && pattern[m] == '*';
}

// The pattern's bytes occur contiguously in the name; an empty pattern
// occurs nowhere.
template <bool kFoldName>
bool ContainsImpl(std::string_view name, std::string_view pattern) {
  const size_t m = pattern.size();
  if (m == 0 || m > name.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  const char* text = name.data();
  const size_t lastStart = name.size() - m;
  const unsigned char first = p[0];
  if constexpr (!kFoldName) {
    size_t at = 0;
    while (at <= lastStart) {
      const void* found = std::memchr(text + at, first, lastStart - at + 1);
      if (found == nullptr) return false;
      at = size_t(static_cast<const char*>(found) - text);
      if (std::memcmp(text + at + 1, p + 1, m - 1) == 0) return true;
      ++at;
    }
    return false;
  } else {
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

std::string_view FolderNameOfRest(std::string_view rest, TextEncoding encoding) {
  const PathFlavour paths =
      !rest.empty() && rest.front() == '/' ? PathFlavour::Posix : PathFlavour::Windows;
  return LastComponent(rest, CatalogFlavour{paths, encoding});
}

// HeaderFolderName with a caller-owned buffer for the rare line whose
// "folder:" is not at its start (the rest is then two pieces joined).
std::string_view HeaderFolderNameInto(std::string_view line, TextEncoding encoding,
                                      std::string& scratch) {
  const size_t at = FindFolderPrefix(line);
  if (at == std::string_view::npos) return FolderNameOfRest(line, encoding);
  if (at == 0) return FolderNameOfRest(line.substr(kFolderPrefix.size()), encoding);
  scratch.assign(line.substr(0, at));
  scratch.append(line.substr(at + kFolderPrefix.size()));
  return FolderNameOfRest(scratch, encoding);
}

template <bool kWildcards, bool kFoldName>
class Walker {
 public:
  Walker(std::string_view pattern, const SearchOptions& options)
      : pattern_(pattern), options_(options) {}

  void Feed(std::string_view line) {
    const size_t index = nextIndex_++;
    if (index == 0) pendingLine_ = line;  // the first line is pending from the start
    if (IsHeader(line)) {
      hasPending_ = true;
      pending_ = index;
      pendingLine_ = line;
      if (!options_.folderNames) return;
    }
    const bool isPending = hasPending_ && pending_ == index;
    const std::string_view name = isPending
                                      ? HeaderFolderNameInto(line, options_.flavour.encoding, scratch_)
                                      : EntryLineName(line);
    if (!Test(name)) return;
    if (isPending) {
      result_.lines.push_back(line);
      hasMatched_ = true;
      matched_ = index;
      return;
    }
    if (hasPending_) {
      if (!(hasMatched_ && matched_ == pending_)) {
        result_.lines.push_back(pendingLine_);
        ++contextLines_;
      }
      hasPending_ = false;
    }
    result_.lines.push_back(line);
  }

  SearchResult Finish(bool stopped) {
    result_.hitCount = int64_t(result_.lines.size()) - contextLines_;
    result_.stopped = stopped;
    return std::move(result_);
  }

 private:
  bool Test(std::string_view name) const {
    if constexpr (kWildcards) {
      return WildcardMatchImpl<kFoldName>(name, pattern_);
    } else {
      return ContainsImpl<kFoldName>(name, pattern_);
    }
  }

  std::string_view pattern_;
  const SearchOptions& options_;
  SearchResult result_;
  int64_t contextLines_ = 0;
  size_t nextIndex_ = 0;
  bool hasPending_ = true;
  size_t pending_ = 0;
  std::string_view pendingLine_;
  bool hasMatched_ = false;
  size_t matched_ = 0;
  std::string scratch_;
};

inline bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Calls feed(line) for every line of text split at CR, LF or CR LF, checking
// stop before each; returns whether stop ended the walk.
template <typename Feed>
bool ForEachLine(std::string_view text, const std::atomic<bool>* stop, Feed&& feed) {
  const char* at = text.data();
  const char* const end = at + text.size();
  const char* nextCr = at;
  const char* nextLf = at;
  bool haveCr = false;
  bool haveLf = false;
  while (at < end) {
    if (Stopped(stop)) return true;
    if (!haveCr || nextCr < at) {
      const void* found = std::memchr(at, '\r', size_t(end - at));
      nextCr = found != nullptr ? static_cast<const char*>(found) : end;
      haveCr = true;
    }
    if (!haveLf || nextLf < at) {
      const void* found = std::memchr(at, '\n', size_t(end - at));
      nextLf = found != nullptr ? static_cast<const char*>(found) : end;
      haveLf = true;
    }
    const char* lineEnd = nextCr < nextLf ? nextCr : nextLf;
    feed(std::string_view(at, size_t(lineEnd - at)));
    if (lineEnd == end) break;
    at = lineEnd + 1;
    if (*lineEnd == '\r' && at < end && *at == '\n') ++at;
  }
  return false;
}

template <bool kWildcards, bool kFoldName>
SearchResult WalkLines(const std::vector<std::string_view>& source, std::string_view pattern,
                       const SearchOptions& options, const std::atomic<bool>* stop) {
  Walker<kWildcards, kFoldName> walker(pattern, options);
  for (const std::string_view line : source) {
    if (Stopped(stop)) return walker.Finish(true);
    walker.Feed(line);
  }
  return walker.Finish(false);
}

template <bool kWildcards, bool kFoldName>
SearchResult WalkText(std::string_view text, std::string_view pattern,
                      const SearchOptions& options, const std::atomic<bool>* stop) {
  Walker<kWildcards, kFoldName> walker(pattern, options);
  const bool stopped = ForEachLine(text, stop, [&](std::string_view line) { walker.Feed(line); });
  return walker.Finish(stopped);
}

template <template <bool, bool> class Runner, typename Source>
SearchResult Dispatch(const Source& source, std::string_view typedPattern,
                      const SearchOptions& options, const std::atomic<bool>* stop) {
  if (options.caseSensitive) {
    return options.wildcards ? Runner<true, false>::Run(source, typedPattern, options, stop)
                             : Runner<false, false>::Run(source, typedPattern, options, stop);
  }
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

std::vector<std::string_view> SplitSourceLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, nullptr, [&](std::string_view line) { lines.push_back(line); });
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

std::string_view NoResultsLine(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return kNoResultsLine;
    case TextEncoding::Gb18030:
      return kNoResultsLineGb18030;
  }
  return kNoResultsLine;
}

std::string ResultText(const SearchResult& result, TextEncoding encoding) {
  std::string text;
  if (result.lines.empty()) {
    text.append(NoResultsLine(encoding));
    text.append("\r\n");
    return text;
  }
  size_t size = 0;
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
  return std::string(HeaderFolderNameInto(line, encoding, scratch));
}

std::string_view EntryLineName(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  const void* blank = trimmed.empty() ? nullptr : ::memrchr(trimmed.data(), ' ', trimmed.size());
  if (blank == nullptr) return {};
  const size_t length = size_t(static_cast<const char*>(blank) - trimmed.data());
  return Trim(trimmed.substr(0, length));
}

bool WildcardMatch(std::string_view name, std::string_view pattern) {
  return WildcardMatchImpl<false>(name, pattern);
}

}  // namespace tallyscope
