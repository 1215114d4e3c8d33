// The wildcard match of the find window and every other search by name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"

namespace tallyscope {

// Anchored byte-wise match. '*' is any run of bytes, '?' exactly one byte,
// every other pattern byte itself; no escape; a '*' or '?' in the name never
// matches a literal. Each part after a star is placed at its first possible
// position and never moved further right, so '*c' does not match "abcc" and
// '*ab?' does not match "abcabd", while '*ab?*' matches it. An empty pattern
// matches only the empty name. Callers fold case beforehand if they want to.
bool WildcardMatch(std::string_view name, std::string_view pattern);

// The pattern's literal runs, in order: the whole pattern without wildcards;
// with them the non-empty runs of bytes that are neither '*' nor '?'. Every
// matching name holds each run as consecutive bytes, so the indexes ask for
// all of them.
std::vector<std::string_view> LiteralRuns(std::string_view pattern, bool wildcards);

// A run of bytes that every name matching the pattern contains, for the
// searches to skip text without it before they split lines: the pattern
// itself for the substring test; for wildcards the first longest of its
// literal runs. Empty when there is none.
std::string_view RequiredLiteral(std::string_view pattern, bool wildcards);

namespace wildcard_detail {

// A name byte as the search compares it: A-Z folded when kFoldName is set, by
// table, which costs less than the comparisons in the search's inner loops.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[size_t(byte)] = FoldAscii(static_cast<unsigned char>(byte));
  }
  return table;
}
inline constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

template <bool kFoldName>
inline unsigned char NameByte(const char* name, size_t at) {
  const auto byte = static_cast<unsigned char>(name[at]);
  if constexpr (kFoldName) return kFold[byte];
  return byte;
}

inline bool IsWildcardByte(unsigned char byte) { return byte == '*' || byte == '?'; }

}  // namespace wildcard_detail

// The matcher itself, with 1-based positions as the contract describes it;
// name bytes are folded on reading when kFoldName is set (the pattern comes
// folded already). In the header so that the search's walk inlines it.
template <bool kFoldName>
inline bool WildcardMatchBytes(std::string_view nameText, std::string_view patternText) {
  // 1-based access, as the positions are counted.
  const auto nameAt = [&nameText](size_t at) {
    return wildcard_detail::NameByte<kFoldName>(nameText.data(), at - 1);
  };
  const auto patternAt = [&patternText](size_t at) {
    return static_cast<unsigned char>(patternText[at - 1]);
  };
  const size_t n = nameText.size();
  const size_t m = patternText.size();
  size_t i = 1;
  size_t j = 1;
  size_t star = 0;  // 0: no star seen yet
  while (i <= n && j <= m) {
    const unsigned char c = nameAt(i);
    const unsigned char p = patternAt(j);
    if (!wildcard_detail::IsWildcardByte(p) && !wildcard_detail::IsWildcardByte(c) && c == p) {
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
          const unsigned char q = patternAt(star + 1 + t);
          if (q != '?' && q != nameAt(from + t)) {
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
  if (i > n) return j == m && patternAt(m) == '*';
  return m > 0 && patternAt(m) == '*';
}

}  // namespace tallyscope
