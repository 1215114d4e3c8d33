// Finding and counting line breaks (CR or LF) 16 bytes at a time: tree and
// list files are scanned whole on every load and search, and a byte loop
// costs more there than everything done with the lines.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyscope {

#if defined(__SSE2__)
// Bit k set where byte k of the 16 at data is a CR or LF.
inline unsigned LineBreakMask(const char* data) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
}
#endif

// The first CR or LF at or after at in text[0, n), or n.
inline size_t FindLineBreak(const char* text, size_t n, size_t at) {
#if defined(__SSE2__)
  for (; at + 16 <= n; at += 16) {
    if (const unsigned mask = LineBreakMask(text + at); mask != 0) {
      return at + size_t(__builtin_ctz(mask));
    }
  }
#endif
  while (at < n && text[at] != '\r' && text[at] != '\n') ++at;
  return at;
}

// Where the line after one that ends at end begins: past its CR LF, CR or
// LF; n when the line ends the text.
inline size_t LineStartAfter(const char* text, size_t n, size_t end) {
  if (end >= n) return n;
  return end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
}

// The start of the line that holds position at of text, looking back no
// further than floor (a line start).
inline size_t LineStartBefore(const char* text, size_t at, size_t floor) {
#if defined(__SSE2__)
  for (; at >= floor + 16; at -= 16) {
    if (const unsigned mask = LineBreakMask(text + at - 16); mask != 0) {
      return at - 16 + size_t(31 - __builtin_clz(mask)) + 1;
    }
  }
#endif
  while (at > floor && text[at - 1] != '\r' && text[at - 1] != '\n') --at;
  return at;
}

// The line breaks of a text in order, found 16 bytes at a time: every break
// of a block is taken from the block's mask. Catalog lines are short, and
// looking for each line's break afresh (FindLineBreak per line) loads most
// blocks two or three times.
class LineBreakCursor {
 public:
  LineBreakCursor(const char* text, size_t n) : text_(text), n_(n) {}

  // The first CR or LF at or after at, or n; at never goes back between
  // calls.
  size_t NextFrom(size_t at) {
#if defined(__SSE2__)
    if (at >= scanned_) {
      scanned_ = at;
      mask_ = 0;
    }
    for (;;) {
      while (mask_ != 0) {
        const size_t pos = blockAt_ + size_t(__builtin_ctz(mask_));
        mask_ &= mask_ - 1;
        if (pos >= at) return pos;
      }
      if (scanned_ + 16 > n_) break;
      blockAt_ = scanned_;
      mask_ = LineBreakMask(text_ + scanned_);
      scanned_ += 16;
    }
#endif
    return FindLineBreak(text_, n_, at > scanned_ ? at : scanned_);
  }

 private:
  const char* text_;
  size_t n_;
  size_t scanned_ = 0;  // the blocks before it are in mask_ or taken
  size_t blockAt_ = 0;
  unsigned mask_ = 0;
};

// Calls line(text of the line, offset of its first byte), which returns
// whether to go on, for every line of text: a line ends at CR LF, CR or LF,
// and a break at the very end adds no empty line. Returns false when line
// stopped the walk.
template <typename Line>
bool ForEachLine(std::string_view text, Line&& line) {
  const char* const base = text.data();
  const size_t n = text.size();
  LineBreakCursor breaks(base, n);
  size_t at = 0;
  while (at < n) {
    const size_t end = breaks.NextFrom(at);
    if (!line(text.substr(at, end - at), at)) return false;
    at = LineStartAfter(base, n, end);
  }
  return true;
}

// The length of the longest prefix of bytes that consists of whole lines:
// up to and including the last line break. A CR that is the last byte may be
// followed by the LF of a CR LF and is left for the next piece, unless atEnd
// (the bytes are the rest of the text, taken whole).
inline size_t WholeLinesPrefix(std::string_view bytes, bool atEnd) {
  if (atEnd) return bytes.size();
  size_t end = bytes.size();
  if (end > 0 && bytes[end - 1] == '\r') --end;
  while (end > 0 && bytes[end - 1] != '\r' && bytes[end - 1] != '\n') --end;
  return end;
}

// How many bytes of text[0, n) are byte (a CR or an LF, or any other).
inline size_t CountByte(const char* text, size_t n, char byte) {
  size_t count = 0;
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  const __m128i zero = _mm_setzero_si128();
  while (at + 16 <= n) {
    // Per-byte tallies, summed before any of them can pass 255.
    __m128i tallies = zero;
    for (size_t rounds = 0; rounds < 255 && at + 16 <= n; ++rounds, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      tallies = _mm_sub_epi8(tallies, _mm_cmpeq_epi8(bytes, wanted));
    }
    const __m128i sums = _mm_sad_epu8(tallies, zero);
    count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; at < n; ++at) count += text[at] == byte ? 1 : 0;
  return count;
}

}  // namespace tallyscope
