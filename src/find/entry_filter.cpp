/*
 * Parses the size and date arguments and tests entries against them, by a catalog record's exact
 * figures where there is one. WalkFiguredLines pairs list lines with the record: the n-th header
 * takes folders[n], and the file lines under it take files from firstFile[n] up to firstFile[n+1].
 * LinePasses falls back to a file line's rounded size text, and FiguresByPath reuses the walk to
 * rebuild full paths.
 */
#include "find/entry_filter.h"

#include <cmath>
#include <optional>
#include <ctime>

#include "browser/entry_order.h"
#include "catalog/catalog_lines.h"
#include "catalog/entry_text.h"
#include "catalog/line_breaks.h"

namespace tallyscope {
namespace {

// The number at the text's start: digits with at most one '.'; consumed.
bool TakeNumber(std::string_view& text, double& value, bool& fraction) {
  // From "1.5G" this takes "1.5", giving value 1.5 with fraction set, and leaves "G".
  size_t length = 0;
  bool dot = false;
  while (length < text.size() &&
         ((text[length] >= '0' && text[length] <= '9') || (text[length] == '.' && !dot))) {
    dot = dot || text[length] == '.';
    ++length;
  }
  // A lone "." and runs over 24 bytes are refused; strtod reads a copy because a view need not end
  // in a NUL.
  if (length == 0 || (length == 1 && dot) || length > 24) return false;
  value = std::strtod(std::string(text.substr(0, length)).c_str(), nullptr);
  fraction = dot;
  text.remove_prefix(length);
  return true;
}

int64_t Factor(char unit) {
  // OR-ing 0x20 lowercases an ASCII letter, so "K" and "k" both give 1024; any other byte gives 0,
  // which callers treat as refusal.
  switch (unit | 0x20) {
    case 'k': return int64_t(1) << 10;
    case 'm': return int64_t(1) << 20;
    case 'g': return int64_t(1) << 30;
    case 't': return int64_t(1) << 40;
    default: return 0;
  }
}

bool TakeDigits(std::string_view& text, size_t count, int& value) {
  if (text.size() < count) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

// Comparisons are strict and a -1 bound disables its test: with largerThan 1024, a size of exactly
// 1024 fails.
bool EntryFilter::Passes(int64_t size, int64_t modifiedNs) const {
  if (largerThan >= 0 && !(size > largerThan)) return false;
  if (smallerThan >= 0 && !(size < smallerThan)) return false;
  if (newerThan != kNoTime && (modifiedNs == kNoTime || !(modifiedNs > newerThan))) return false;
  if (olderThan != kNoTime && (modifiedNs == kNoTime || !(modifiedNs < olderThan))) return false;
  return true;
}

bool ParseSizeArgument(std::string_view text, int64_t& bytes) {
  double value = 0;
  bool fraction = false;
  if (!TakeNumber(text, value, fraction)) return false;
  int64_t factor = 1;
  if (!text.empty()) {
    factor = Factor(text.front());
    if (factor == 0) return false;
    text.remove_prefix(1);
    // An optional B or b may follow the unit, as in "2KB"; "10B" is refused because B alone is no
    // unit.
    if (!text.empty() && (text.front() | 0x20) == 'b') text.remove_prefix(1);
    if (!text.empty()) return false;
  } else if (fraction) {
    return false;  // a fraction of a byte
  }
  // "1.5G" gives 1.5 × 2^30 = 1610612736 bytes; results at or above 9.2e18 are refused so the
  // rounded value fits int64_t.
  const double result = value * double(factor);
  if (!(result < 9.2e18)) return false;
  bytes = int64_t(std::llround(result));
  return true;
}

bool ParseDateArgument(std::string_view text, int64_t& ns) {
  if (TakeChar(text, '@')) {
    int64_t seconds = 0;
    if (text.empty() || text.size() > 12) return false;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      seconds = seconds * 10 + (c - '0');
    }
    ns = seconds * 1000000000;
    return true;
  }
  struct tm local {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!TakeDigits(text, 4, year) || !TakeChar(text, '-') || !TakeDigits(text, 2, month) ||
      !TakeChar(text, '-') || !TakeDigits(text, 2, day)) {
    return false;
  }
  // A time is optional; it must follow one blank or "T", needs hours and minutes, may add seconds,
  // and nothing may trail it.
  if (!text.empty()) {
    if (!TakeChar(text, ' ') && !TakeChar(text, 'T')) return false;
    if (!TakeDigits(text, 2, hour) || !TakeChar(text, ':') || !TakeDigits(text, 2, minute)) {
      return false;
    }
    if (TakeChar(text, ':') && !TakeDigits(text, 2, second)) return false;
    if (!text.empty()) return false;
  }
  // Days are checked only against 31, and mktime normalises the rest, so "2024-02-31" becomes
  // March 2.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const time_t seconds = std::mktime(&local);
  // mktime returns -1 both on failure and for one valid second; a -1 is accepted only for the date
  // 1969-12-31.
  if (seconds == time_t(-1) && !(year == 1969 && month == 12 && day == 31)) return false;
  ns = int64_t(seconds) * 1000000000;
  return true;
}

void WalkFiguredLines(std::string_view listText, const CatalogRecord* record,
                      const std::function<void(const FiguredLine&)>& onLine) {
  size_t folder = 0;  // headers seen
  size_t file = 0;
  bool inFolder = false;
  size_t at = 0;
  while (at < listText.size()) {
    // The break after a line, CR, LF or CR LF, is skipped; a break at the very end starts no empty
    // line.
    const size_t end = FindLineBreak(listText.data(), listText.size(), at);
    FiguredLine line;
    line.line = listText.substr(at, end - at);
    at = end;
    if (at < listText.size() && listText[at] == '\r') ++at;
    if (at < listText.size() && listText[at] == '\n') ++at;
    line.header = IsHeaderLine(line.line);
    if (line.header) {
      if (record != nullptr && folder < record->folders.size()) {
        line.figures = &record->folders[folder];
        file = record->firstFile[folder];
      }
      ++folder;
      inFolder = true;
    } else if (!line.line.empty() && line.line.front() == ' ' && inFolder) {
      if (record != nullptr && folder <= record->folders.size() && file < record->firstFile[folder]) {
        line.figures = &record->files[file];
      }
      ++file;
    }
    onLine(line);
  }
}

bool LinePasses(const FiguredLine& line, const EntryFilter& filter) {
  // A header without figures fails; a file line's size text rounds, and with its time unknown any
  // time test fails.
  if (line.figures != nullptr) return filter.Passes(line.figures->size, line.figures->modifiedNs);
  if (line.header) return false;
  const std::optional<int64_t> size = SizeTextBytes(SplitEntryText(line.line).sizeText);
  return size.has_value() && filter.Passes(*size, kNoTime);
}

std::unordered_map<std::string, RecordEntry> FiguresByPath(
    std::string_view listText, const CatalogRecord& record, const CatalogFlavour& flavour,
    const std::unordered_set<std::string>& wanted) {
  std::unordered_map<std::string, RecordEntry> found;
  std::string prefix;
  std::string path;
  WalkFiguredLines(listText, &record, [&](const FiguredLine& line) {
    if (line.figures == nullptr) return;
    if (line.header) {
      const std::string_view folder = HeaderPath(line.line);
      path.assign(folder);
      if (wanted.count(path) != 0) found.emplace(path, *line.figures);
      prefix.assign(folder);
      // "D:\docs" gives the prefix "D:\docs\", while a root "D:\" already ends in its separator
      // and stays as it is.
      if (folder.empty() || LastSeparatorPos(folder, flavour) != folder.size() - 1) {
        prefix += flavour.Separator();
      }
      return;
    }
    path = prefix;
    path += SplitEntryText(line.line).name;
    if (wanted.count(path) != 0) found.emplace(path, *line.figures);
  });
  return found;
}

}  // namespace tallyscope
