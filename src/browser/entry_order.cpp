/*
 * Sorts the entry list's rows. SizeTextBytes turns a shown size such as "1,5MB" into bytes, and
 * EntryOrder returns row numbers with folders ahead of every other row. Within each group, rows
 * are ordered by size, or for name order they keep their incoming order, reversed when descending.
 */
#include "browser/entry_order.h"

#include <algorithm>
#include <numeric>

#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sizes beyond any disk: a hand-edited text must not overflow.
constexpr uint64_t kMaxWhole = 1ULL << 40;

}  // namespace

std::optional<int64_t> SizeTextBytes(std::string_view sizeText) {
  std::string_view text = Trim(sizeText);
  // The shortest accepted text is one digit plus a two-letter unit.
  if (text.size() < 3) return std::nullopt;
  const std::string unit = LowerAscii(text.substr(text.size() - 2));
  int64_t unitBytes = 0;
  if (unit == "kb") {
    unitBytes = int64_t{1} << 10;
  } else if (unit == "mb") {
    unitBytes = int64_t{1} << 20;
  } else if (unit == "gb") {
    unitBytes = int64_t{1} << 30;
  } else {
    return std::nullopt;
  }
  text.remove_suffix(2);

  size_t k = 0;
  uint64_t whole = 0;
  while (k < text.size() && IsDigit(text[k])) {
    whole = whole * 10 + uint64_t(text[k++] - '0');
    if (whole > kMaxWhole) return std::nullopt;
  }
  if (k == 0) return std::nullopt;
  // Whatever stands between the digits is the decimal separator of the
  // machine that wrote the catalog ('.', ',' or another byte sequence).
  size_t fractionStart = k;
  while (fractionStart < text.size() && !IsDigit(text[fractionStart])) ++fractionStart;
  // Allows a separator of up to four bytes, such as a multi-byte one; more than that is not taken
  // as a separator.
  if (fractionStart > k + 4) return std::nullopt;
  uint64_t fraction = 0;
  uint64_t scale = 1;
  for (size_t f = fractionStart; f < text.size(); ++f) {
    // At most six fraction digits; a seventh returns nullopt.
    if (!IsDigit(text[f]) || scale >= 1'000'000) return std::nullopt;
    fraction = fraction * 10 + uint64_t(text[f] - '0');
    scale *= 10;
  }
  if (fractionStart != k && scale == 1) return std::nullopt;  // "1.GB"
  // "1.5MB": whole 1, fraction 5, scale 10, so 1048576 + 5*1048576/10 = 1572864. "12KB" has no
  // separator: fraction 0, scale 1, so 12288.
  return static_cast<int64_t>(whole * uint64_t(unitBytes) + fraction * uint64_t(unitBytes) / scale);
}

std::vector<int> EntryOrder(const std::vector<EntryRow>& rows, EntrySortKey key, bool descending) {
  std::vector<int> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  const auto isFolder = [&rows](int row) { return rows[size_t(row)].kind == EntryKind::Folder; };
  // Stable, so folders come first and each group keeps the incoming row order.
  const auto folderEnd = std::stable_partition(order.begin(), order.end(), isFolder);

  switch (key) {
    case EntrySortKey::Name:
      if (descending) {
        // Each group is reversed on its own, so folders stay ahead of files.
        std::reverse(order.begin(), folderEnd);
        std::reverse(folderEnd, order.end());
      }
      break;
    case EntrySortKey::Size: {
      std::vector<int64_t> bytes(rows.size());
      for (size_t k = 0; k < rows.size(); ++k) {
        // A text that is no size sorts below every size.
        bytes[k] = SizeTextBytes(rows[k].sizeText).value_or(-1);
      }
      const auto bySize = [&bytes, descending](int a, int b) {
        return descending ? bytes[size_t(a)] > bytes[size_t(b)] : bytes[size_t(a)] < bytes[size_t(b)];
      };
      // The groups are sorted separately. Descending flips the comparison rather than the result,
      // so the stable sort keeps equal sizes in their incoming order either way.
      std::stable_sort(order.begin(), folderEnd, bySize);
      std::stable_sort(folderEnd, order.end(), bySize);
      break;
    }
  }
  return order;
}

}  // namespace tallyscope
