#include "catalog/size_text.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>

namespace tallyscope {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * 1024 * 1024;

// Rounds numerator / denominator to the nearest integer, ties to even.
uint64_t DivideRoundHalfEven(unsigned __int128 numerator, uint64_t denominator) {
  const auto quotient = static_cast<uint64_t>(numerator / denominator);
  const auto remainder = static_cast<uint64_t>(numerator % denominator);
  const uint64_t half = denominator / 2;
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
  return quotient;
}

}  // namespace

std::string DecimalSeparatorOfEnvironment() {
  locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) return ".";
  std::string separator = nl_langinfo_l(RADIXCHAR, numeric);
  freelocale(numeric);
  return separator.empty() ? std::string(".") : separator;
}

const std::string& RegionalDecimalSeparator() {
  static const std::string separator = DecimalSeparatorOfEnvironment();
  return separator;
}

std::string FormatSizeText(int64_t bytes, std::string_view decimalSeparator) {
  // (b + 1023) / 1024 and (b + 524288) / 1048576, without overflow near the
  // top of the range. A negative count (no size) gives its truncated quotient
  // in KB, as the integer formula does.
  const int64_t kilobytes =
      bytes >= 0 ? bytes / kKiB + (bytes % kKiB != 0 ? 1 : 0) : (bytes + kKiB - 1) / kKiB;
  int64_t megabytes = bytes / kMiB;
  if (megabytes > 0) megabytes += bytes % kMiB >= kMiB / 2 ? 1 : 0;
  if (megabytes <= 0) return std::to_string(kilobytes) + "KB";

  // b * 10000 overflows 64 bits above ~922 TB; the format asks for it exact.
  const uint64_t tenThousandths =
      DivideRoundHalfEven(static_cast<unsigned __int128>(bytes) * 10000, kGiB);
  if (tenThousandths < 10000) return std::to_string(megabytes) + "MB";

  const uint64_t hundredths = DivideRoundHalfEven(tenThousandths, 100);
  const uint64_t cents = hundredths % 100;
  std::string number = std::to_string(hundredths / 100);
  number += decimalSeparator;
  number += char('0' + cents / 10);
  number += char('0' + cents % 10);
  // %8.2f pads to eight characters; a multi-byte separator counts as one.
  const size_t separatorExtra = decimalSeparator.empty() ? 0 : decimalSeparator.size() - 1;
  const size_t width = number.size() - separatorExtra;
  std::string text;
  if (width < 8) text.assign(8 - width, ' ');
  text += number;
  text += "GB";
  return text;
}

std::string FormatSizeText(int64_t bytes) {
  return FormatSizeText(bytes, RegionalDecimalSeparator());
}

void AppendSizeText(std::string& out, int64_t bytes) {
  // Below 1 GiB - 53,687 bytes the text is KB or MB whatever the locale.
  if (bytes < 0 || bytes > 1073688136) {
    out += FormatSizeText(bytes);
    return;
  }
  int64_t number = bytes / kKiB + (bytes % kKiB != 0 ? 1 : 0);
  const char* unit = "KB";
  if (bytes >= kMiB) {
    number = bytes / kMiB + (bytes % kMiB >= kMiB / 2 ? 1 : 0);
    unit = "MB";
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
  out.append(unit, 2);
}

}  // namespace tallyscope
