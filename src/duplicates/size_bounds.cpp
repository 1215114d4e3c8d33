#include "duplicates/size_bounds.h"

#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = int64_t(1) << 20;
constexpr int64_t kGiB = int64_t(1) << 30;
// Where the gigabyte texts begin and the megabyte texts end.
constexpr int64_t kFirstGigabyteText = 1'073'688'137;
// No count written as a size text comes near this: 8 EiB are 8.6e9 GB.
constexpr int64_t kMaxDigits = 12;

bool ReadDigits(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > size_t(kMaxDigits)) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<SizeBounds> SizeTextBounds(std::string_view sizeText) {
  const std::string_view text = Trim(sizeText);
  if (text.size() < 3) return std::nullopt;
  const std::string_view unit = text.substr(text.size() - 2);
  const std::string_view number = text.substr(0, text.size() - 2);
  int64_t value = 0;
  if (unit == "KB") {
    if (!ReadDigits(number, value) || value > 1024) return std::nullopt;
    if (value == 0) return SizeBounds{0, 0};
    return SizeBounds{(value - 1) * kKiB + 1, value == 1024 ? kMiB - 1 : value * kKiB};
  }
  if (unit == "MB") {
    if (!ReadDigits(number, value) || value < 1 || value > 1024) return std::nullopt;
    // Rounded half up from 1 MiB on.
    const int64_t lowest = value == 1 ? kMiB : value * kMiB - kMiB / 2;
    const int64_t highest = value == 1024 ? kFirstGigabyteText - 1 : value * kMiB + kMiB / 2 - 1;
    return SizeBounds{lowest, highest};
  }
  if (unit == "GB") {
    // Hundredths of a gigabyte, rounded twice (to 1/10000, then to 1/100).
    if (number.size() < 4) return std::nullopt;
    const char separator = number[number.size() - 3];
    if (separator != '.' && separator != ',') return std::nullopt;
    int64_t whole = 0;
    int64_t hundredths = 0;
    if (!ReadDigits(number.substr(0, number.size() - 3), whole) ||
        !ReadDigits(number.substr(number.size() - 2), hundredths)) {
      return std::nullopt;
    }
    const int64_t h = whole * 100 + hundredths;
    if (h < 100) return std::nullopt;
    // The four-decimal value g lies within h*100 +- 50 and the count within
    // g +- 1/2 of 1/10000 GiB; the bounds are taken a little wide, never narrow.
    const auto at = [](__int128 tenThousandthsTimesTwo) {
      return static_cast<int64_t>(tenThousandthsTimesTwo * kGiB / 20000);
    };
    int64_t lowest = at(__int128(h * 100 - 50) * 2 - 1);
    if (lowest < kFirstGigabyteText) lowest = kFirstGigabyteText;
    const int64_t highest = at(__int128(h * 100 + 50) * 2 + 1) + 1;
    return SizeBounds{lowest, highest};
  }
  return std::nullopt;
}

}  // namespace tallyscope
