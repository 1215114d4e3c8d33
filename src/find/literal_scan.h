// Finding the places in a list file's text worth a closer look, 16 bytes at a
// time: where a literal may begin, and where header lines begin. The find
// window's walk and the collection search skip every line that holds
// neither, so most of their time is spent in this loop.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/catalog_lines.h"
#include "catalog/line_breaks.h"
#include "find/wildcard_match.h"

namespace tallyscope {

namespace literal_scan_detail {

// How often a byte turns up in file names, roughly: 0 seldom, 9 everywhere.
// Only the order matters; it picks the two bytes of the literal that the
// vector loop compares, so that few places need the whole literal checked.
constexpr unsigned char ByteCommonness(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return 8;  // camera numbers, dates, versions
  if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + 32);
  switch (byte) {
    case 'e': case 'a': case 'i': case 'o': case 's': case 't': case 'n': case 'r':
    case '.': case ' ': case '_': case '-':
      return 7;
    case 'l': case 'c': case 'd': case 'm': case 'p': case 'g': case 'h': case 'u':
      return 5;
    case 'b': case 'f': case 'w': case 'y': case 'v': case 'k':
      return 3;
    case 'j': case 'x': case 'q': case 'z':
      return 1;
    default:
      return byte >= 0x80 ? 6 : 2;  // lead and trail bytes of CJK names are common
  }
}

}  // namespace literal_scan_detail

// kFold: A-Z in the text also match a-z in the literal, which comes folded.
template <bool kFold>
class LiteralScanner {
 public:
  // literal: at least one byte.
  explicit LiteralScanner(std::string_view literal) : literal_(literal) {
    using literal_scan_detail::ByteCommonness;
    const size_t m = literal_.size();
    // The two least common bytes; the first and last when none stands out,
    // as a literal's ends are the likeliest to differ from a near miss.
    probe1_ = 0;
    probe2_ = m - 1;
    auto commonness = [&](size_t k) { return ByteCommonness(Byte(k)); };
    for (size_t k = 0; k < m; ++k) {
      if (commonness(k) < commonness(probe1_)) probe1_ = k;
    }
    if (probe2_ == probe1_) probe2_ = 0;
    for (size_t k = 0; k < m; ++k) {
      if (k != probe1_ && commonness(k) < commonness(probe2_)) probe2_ = k;
    }
  }

  size_t size() const { return literal_.size(); }

  // The first position at or after from where the literal occurs, or, with
  // kHeaders, where a line beginning with "folder" begins (from counts as a
  // line start); text.size() when there is none, or when stop is raised
  // meanwhile (looked at every 64 KiB).
  template <bool kHeaders>
  size_t Next(std::string_view text, size_t from, const std::atomic<bool>* stop = nullptr) const {
    const size_t n = text.size();
    if constexpr (kHeaders) {
      if (IsHeaderAt(text, from)) return from;
    }
    size_t at = from;
#if defined(__SSE2__)
    // Per block of 16 positions: literal candidates where both probe bytes
    // agree (for a letter, OR-ing 0x20 folds exactly its two cases onto the
    // small letter); header candidates where a CR or LF is followed by 'f',
    // whose bit is that of the break, shifted by one.
    const char* data = text.data();
    const auto byte1 = Byte(probe1_);
    const auto byte2 = Byte(probe2_);
    const __m128i value1 = _mm_set1_epi8(char(byte1));
    const __m128i value2 = _mm_set1_epi8(char(byte2));
    const __m128i fold1 = _mm_set1_epi8(kFold && IsSmallLetter(byte1) ? 0x20 : 0);
    const __m128i fold2 = _mm_set1_epi8(kFold && IsSmallLetter(byte2) ? 0x20 : 0);
    const size_t reach = 16 + std::max({probe1_, probe2_, size_t(kHeaders ? 1 : 0)});
    size_t blocks = 0;
    while (at + reach <= n) {
      if ((++blocks & (kStopCheckBytes / 16 - 1)) == 0 && Stopped(stop)) return n;
      const __m128i bytes1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + probe1_));
      const __m128i bytes2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + probe2_));
      const __m128i literalHits =
          _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes1, fold1), value1),
                        _mm_cmpeq_epi8(_mm_or_si128(bytes2, fold2), value2));
      uint32_t mask = uint32_t(_mm_movemask_epi8(literalHits));
      if constexpr (kHeaders) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('\r')),
                                            _mm_cmpeq_epi8(here, _mm_set1_epi8('\n')));
        const __m128i headerHits = _mm_and_si128(breaks, _mm_cmpeq_epi8(next, _mm_set1_epi8('f')));
        mask |= uint32_t(_mm_movemask_epi8(headerHits)) << 1;
      }
      while (mask != 0) {
        const size_t candidate = at + size_t(__builtin_ctz(mask));
        if (IsLiteralAt(text, candidate)) return candidate;
        if constexpr (kHeaders) {
          if (IsLineStartHeaderAt(text, candidate)) return candidate;
        }
        mask &= mask - 1;
      }
      at += 16;
    }
#endif
    for (; at < n; ++at) {
      if (IsLiteralAt(text, at)) return at;
      if constexpr (kHeaders) {
        if (IsLineStartHeaderAt(text, at)) return at;
      }
    }
    return n;
  }

  bool IsLiteralAt(std::string_view text, size_t at) const {
    const size_t m = literal_.size();
    if (at + m > text.size()) return false;
    const auto* lit = reinterpret_cast<const unsigned char*>(literal_.data());
    for (size_t k = 0; k < m; ++k) {
      if (wildcard_detail::NameByte<kFold>(text.data(), at + k) != lit[k]) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kStopCheckBytes = size_t(1) << 16;

  static bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
  }
  static bool IsSmallLetter(unsigned char byte) { return byte >= 'a' && byte <= 'z'; }
  static bool IsHeaderAt(std::string_view text, size_t at) {
    return at + kHeaderMark.size() <= text.size() &&
           std::memcmp(text.data() + at, kHeaderMark.data(), kHeaderMark.size()) == 0;
  }
  static bool IsLineStartHeaderAt(std::string_view text, size_t at) {
    return at > 0 && (text[at - 1] == '\r' || text[at - 1] == '\n') && IsHeaderAt(text, at);
  }

  unsigned char Byte(size_t k) const { return static_cast<unsigned char>(literal_[k]); }

  std::string literal_;  // folded when kFold
  size_t probe1_ = 0;    // the positions of the literal the vector loop compares
  size_t probe2_ = 0;
};

// ForEachLine over the lines of text (whole lines) that hold the scanner's
// literal, and with kHeaders those that begin with "folder", in order; the
// others are skipped unseen.
template <bool kHeaders, bool kFold, typename Line>
bool ForEachLiteralLine(std::string_view text, const LiteralScanner<kFold>& scanner, Line&& line) {
  const char* const base = text.data();
  const size_t n = text.size();
  size_t at = 0;
  while (at < n) {
    const size_t found = scanner.template Next<kHeaders>(text, at);
    if (found >= n) break;
    const size_t start = LineStartBefore(base, found, at);
    const size_t end = FindLineBreak(base, n, found);
    if (!line(text.substr(start, end - start), start)) return false;
    at = LineStartAfter(base, n, end);
  }
  return true;
}

template <bool kFold, typename Line>
bool ForEachHeaderOrLiteralLine(std::string_view text, const LiteralScanner<kFold>& scanner,
                                Line&& line) {
  return ForEachLiteralLine</*kHeaders=*/true>(text, scanner, line);
}

}  // namespace tallyscope
