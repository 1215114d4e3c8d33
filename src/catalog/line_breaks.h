// Finding and counting line breaks (CR or LF) 16 bytes at a time: tree and
// list files are scanned whole on every load and search, and a byte loop
// costs more there than everything done with the lines.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyscope {

#if defined(__SSE2__)
namespace line_breaks_detail {
// Bit k set where byte k of the 16 at data is a CR or LF.
inline unsigned BreakMask(const char* data) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
}
}  // namespace line_breaks_detail
#endif

// The first CR or LF at or after at in text[0, n), or n.
inline size_t FindLineBreak(const char* text, size_t n, size_t at) {
#if defined(__SSE2__)
  for (; at + 16 <= n; at += 16) {
    if (const unsigned mask = line_breaks_detail::BreakMask(text + at); mask != 0) {
      return at + size_t(__builtin_ctz(mask));
    }
  }
#endif
  while (at < n && text[at] != '\r' && text[at] != '\n') ++at;
  return at;
}

// How many bytes of text[0, n) are byte (a CR or an LF, or any other).
inline size_t CountByte(const char* text, size_t n, char byte) {
  size_t count = 0;
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; at + 16 <= n; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    count += size_t(__builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))));
  }
#endif
  for (; at < n; ++at) count += text[at] == byte ? 1 : 0;
  return count;
}

}  // namespace tallyscope
