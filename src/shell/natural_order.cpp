#include "shell/natural_order.h"

#include <algorithm>

#include "catalog/text_rules.h"

namespace tallyscope::shell {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
unsigned char Fold(char c) { return FoldAscii(static_cast<unsigned char>(c)); }

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
  // Names of one folder mostly share a long prefix ("DSC_1502.JPG"): equal
  // bytes are skipped at once, back to the start of a run of digits that the
  // first difference may continue (its value is what compares).
  const size_t common = std::min(a.size(), b.size());
  size_t k = 0;
  while (k < common && a[k] == b[k]) ++k;
  if (k > 0 && IsDigit(a[k - 1]) &&
      ((k < a.size() && IsDigit(a[k])) || (k < b.size() && IsDigit(b[k])))) {
    while (k > 0 && IsDigit(a[k - 1])) --k;
  }
  size_t i = k, j = k;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      size_t startA = i, startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      // Runs of any length compare by value: first by significant length,
      // then digit by digit.
      const size_t lengthA = endA - startA, lengthB = endB - startB;
      if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
      const int digits = a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
      if (digits != 0) return digits < 0 ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    const unsigned char x = Fold(a[i]), y = Fold(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  const bool restA = i < a.size(), restB = j < b.size();
  if (restA != restB) return restA ? 1 : -1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

int CompareFolderItems(bool aIsFolder, std::string_view a, bool bIsFolder, std::string_view b) {
  if (aIsFolder != bIsFolder) return aIsFolder ? -1 : 1;
  return NaturalCompare(a, b);
}

}  // namespace tallyscope::shell
