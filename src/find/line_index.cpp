#include "find/line_index.h"

#include <algorithm>
#include <cstring>

#include "catalog/line_breaks.h"

namespace tallyscope {

LineIndex::Builder::Builder() { low_.push_back(0); }

void LineIndex::Builder::Add(uint64_t start) {
  while ((start >> 32) > wraps_.size()) wraps_.push_back(low_.size());
  low_.push_back(static_cast<uint32_t>(start));
  longest_ = std::max(longest_, start - last_);
  last_ = start;
}

void LineIndex::Builder::Scan(std::string_view text) {
  const char* data = text.data();
  size_t end = text.size();
  // A CR at the end may be the first half of a CR LF.
  if (end > scanned_ && data[end - 1] == '\r') --end;
  size_t at = size_t(scanned_);
#if defined(__SSE2__)
  while (at + 16 <= end) {
    unsigned mask = LineBreakMask(data + at);
    if (mask == 0) {
      at += 16;
      continue;
    }
    const size_t block = at;
    size_t next = block + 16;
    while (mask != 0) {
      const size_t pos = block + size_t(__builtin_ctz(mask));
      mask &= mask - 1;
      if (pos < at) continue;  // the LF of a CR LF already taken
      size_t start = pos + 1;
      if (data[pos] == '\r' && pos + 1 < text.size() && data[pos + 1] == '\n') ++start;
      Add(start);
      at = start;
      next = std::max(next, start);
    }
    at = next;
  }
#endif
  while (at < end) {
    const char byte = data[at];
    if (byte != '\r' && byte != '\n') {
      ++at;
      continue;
    }
    size_t start = at + 1;
    if (byte == '\r' && start < text.size() && data[start] == '\n') ++start;
    Add(start);
    at = start;
  }
  scanned_ = std::max<uint64_t>(scanned_, at);
}

void LineIndex::Builder::Expect(uint64_t total) {
  if (expected_ || scanned_ == 0 || total <= scanned_) return;
  expected_ = true;
  // A little over the estimate: names vary in length from folder to folder.
  const double perByte = double(low_.size()) / double(scanned_);
  const auto lines = size_t(perByte * double(total) * 1.04) + 4096;
  low_.reserve(lines);
}

LineIndex LineIndex::Builder::Finish(std::string_view text) {
  Scan(text);
  if (scanned_ < text.size()) {  // a lone CR as the last byte
    Add(text.size());
    scanned_ = text.size();
  }
  LineIndex index;
  index.low_ = std::move(low_);
  index.wraps_ = std::move(wraps_);
  // The end of the last line, which is empty after a final break.
  while ((uint64_t(text.size()) >> 32) > index.wraps_.size()) index.wraps_.push_back(index.low_.size());
  index.low_.push_back(static_cast<uint32_t>(text.size()));
  // Trimmed only when much is left over: the rest of a room taken by Expect
  // was never written, so it costs address space and no memory.
  if (index.low_.capacity() - index.low_.size() > index.low_.size() / 8 + 4096) {
    index.low_.shrink_to_fit();
  }
  index.longest_ = std::max(longest_, uint64_t(text.size()) - last_);
  return index;
}

LineIndex::LineIndex() : low_{0, 0} {}

LineIndex LineIndex::Of(std::string_view text) {
  Builder builder;
  return builder.Finish(text);
}

uint64_t LineIndex::Start(size_t line) const {
  const auto high = size_t(std::upper_bound(wraps_.begin(), wraps_.end(), line) - wraps_.begin());
  return (uint64_t(high) << 32) | low_[line];
}

std::string_view LineIndex::Line(std::string_view text, size_t line) const {
  const uint64_t start = Start(line);
  uint64_t end = Start(line + 1);
  if (end > start && text[end - 1] == '\n') --end;
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(size_t(start), size_t(end - start));
}

}  // namespace tallyscope
