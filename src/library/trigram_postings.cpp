/*
 * Builds, decodes and intersects trigram posting lists. Add packs each folded three-byte window
 * into a 24-bit number and appends the line to that trigram's list as a varint gap. DecodePostings
 * turns the gaps back into lines. PatternTrigrams packs a pattern's windows the same way, so they
 * compare equal to stored trigrams, and IntersectPostings keeps only the lines found on every
 * list.
 */
#include "library/trigram_postings.h"

#include <algorithm>

#include "catalog/text_rules.h"
#include "find/wildcard_match.h"

namespace tallyscope::library {
namespace {

uint32_t FoldedByte(char byte) { return uint8_t(FoldAscii(byte)); }

// Seven bits per byte, lowest bits first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(uint8_t(value) | 0x80);
    value >>= 7;
  }
  out += char(value);
}

}  // namespace

void TrigramPostings::Add(std::string_view name, int64_t line) {
  if (name.size() < 3) return;
  // The window shifts in one folded byte per step and keeps 24 bits, so "abcd" gives the trigrams
  // of "abc" and "bcd"; names shorter than three bytes give none.
  uint32_t trigram = (FoldedByte(name[0]) << 8) | FoldedByte(name[1]);
  for (size_t at = 2; at < name.size(); ++at) {
    trigram = ((trigram << 8) | FoldedByte(name[at])) & 0xFFFFFF;
    List& list = lists_[trigram];
    if (list.last == line) continue;  // the name holds it twice
    PutVarint(list.bytes, uint64_t(line - list.last - 1));
    list.last = line;
  }
}

std::vector<int64_t> DecodePostings(std::string_view bytes) {
  std::vector<int64_t> lines;
  lines.reserve(bytes.size());
  int64_t line = -1;
  uint64_t gap = 0;
  int shift = 0;
  for (const char c : bytes) {
    // A number longer than nine bytes is rejected as damaged before its bits would be shifted
    // beyond 64.
    if (shift > 56) return {};
    gap |= uint64_t(uint8_t(c) & 0x7F) << shift;
    if ((uint8_t(c) & 0x80) != 0) {
      shift += 7;
      continue;
    }
    line += int64_t(gap) + 1;
    lines.push_back(line);
    gap = 0;
    shift = 0;
  }
  // A list that ends inside a number is damaged.
  if (shift != 0) return {};
  return lines;
}

std::vector<int32_t> PatternTrigrams(std::string_view catalogPattern, bool wildcards) {
  std::vector<int32_t> trigrams;
  for (const std::string_view run : LiteralRuns(catalogPattern, wildcards)) {
    for (size_t at = 0; at + 3 <= run.size(); ++at) {
      trigrams.push_back(int32_t((FoldedByte(run[at]) << 16) | (FoldedByte(run[at + 1]) << 8) |
                                 FoldedByte(run[at + 2])));
    }
  }
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
  return trigrams;
}

std::vector<int64_t> IntersectPostings(const std::vector<std::string_view>& lists) {
  if (lists.empty()) return {};
  // The shortest list first: the candidates only shrink from there.
  std::vector<std::string_view> order = lists;
  std::sort(order.begin(), order.end(),
            [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
  std::vector<int64_t> lines = DecodePostings(order[0]);
  std::vector<int64_t> kept;
  // set_intersection needs sorted input, which decoding gives. The loop stops once nothing is
  // left, and a damaged list, which decodes empty, empties the result.
  for (size_t k = 1; k < order.size() && !lines.empty(); ++k) {
    const std::vector<int64_t> other = DecodePostings(order[k]);
    kept.clear();
    std::set_intersection(lines.begin(), lines.end(), other.begin(), other.end(), std::back_inserter(kept));
    lines.swap(kept);
  }
  return lines;
}

}  // namespace tallyscope::library
