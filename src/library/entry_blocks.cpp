/*
 * Encodes a catalog's lines into library blocks: each Add call appends a tagged entry of
 * length-prefixed fields and, when facts are kept, a flags byte followed by zigzag varints and a
 * hash. EndLine counts lines and hands each full block of kLinesPerLibraryBlock lines to the sink,
 * and Finish sends the partial rest. ReadField and ReadFacts decode the same bytes for
 * ForEachBlockEntry.
 */
#include "library/entry_blocks.h"

namespace tallyscope::library {
namespace {

// Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(uint8_t(value) | 0x80);
    value >>= 7;
  }
  out += char(value);
}

void PutField(std::string& out, std::string_view bytes) {
  PutVarint(out, bytes.size());
  out.append(bytes);
}

// Small negative numbers (a time before 1970) stay short.
uint64_t ZigZag(int64_t value) { return (uint64_t(value) << 1) ^ uint64_t(value >> 63); }
// Undoes ZigZag: 1 gives -1, 2 gives 1, 3 gives -2.
int64_t UnZigZag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

// maxShift bounds the bytes read: 28 allows five bytes (shifts 0 to 28) and 63 allows ten. A value
// still continuing past that, or cut off by the end, fails.
bool ReadVarint(std::string_view bytes, size_t& at, int maxShift, uint64_t& value) {
  value = 0;
  for (int shift = 0;; shift += 7) {
    if (at >= bytes.size() || shift > maxShift) return false;
    const uint8_t byte = uint8_t(bytes[at++]);
    value |= uint64_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
}

}  // namespace

namespace detail {

bool ReadField(std::string_view bytes, size_t& at, std::string_view& field) {
  uint64_t size = 0;
  if (!ReadVarint(bytes, at, 28, size)) return false;
  // Compared with the bytes left rather than at + size, so a huge length cannot wrap around.
  if (size > bytes.size() - at) return false;
  field = bytes.substr(at, size_t(size));
  at += size_t(size);
  return true;
}

bool ReadFacts(std::string_view bytes, size_t& at, LineFacts& facts) {
  if (at >= bytes.size()) return false;
  const uint8_t flags = uint8_t(bytes[at++]);
  if ((flags & ~(kFactSize | kFactTime | kFactHash)) != 0) return false;
  uint64_t value = 0;
  if (flags & kFactSize) {
    if (!ReadVarint(bytes, at, 63, value)) return false;
    facts.size = UnZigZag(value);
  }
  if (flags & kFactTime) {
    if (!ReadVarint(bytes, at, 63, value)) return false;
    facts.modifiedNs = UnZigZag(value);
  }
  if (flags & kFactHash) {
    if (bytes.size() - at < 32) return false;
    facts.sha256 = bytes.substr(at, 32);
    at += 32;
  }
  return true;
}

}  // namespace detail

void EntryBlockWriter::AddFacts(const LineFacts& facts) {
  if (!withFacts_) return;
  // Put together apart and appended once: a line's facts are a few dozen bytes.
  char line[1 + 10 + 10 + 32];
  size_t at = 1;
  const auto put = [&](uint64_t value) {
    while (value >= 0x80) {
      line[at++] = char(uint8_t(value) | 0x80);
      value >>= 7;
    }
    line[at++] = char(value);
  };
  const bool hash = facts.sha256.size() == 32;
  line[0] = char((facts.size ? kFactSize : 0) | (facts.modifiedNs ? kFactTime : 0) | (hash ? kFactHash : 0));
  if (facts.size) put(ZigZag(*facts.size));
  if (facts.modifiedNs) put(ZigZag(*facts.modifiedNs));
  if (hash) {
    facts.sha256.copy(line + at, 32);
    at += 32;
  }
  block_.facts.append(line, at);
}

void EntryBlockWriter::AddHeader(std::string_view path, std::string_view name, std::string_view sizeText,
                                 const LineFacts& facts) {
  AddFacts(facts);
  block_.entries += 'H';
  PutField(block_.entries, path);
  PutField(block_.entries, name);
  PutField(block_.entries, sizeText);
  postings_.Add(name, lines_ / kLinesPerLibraryBlock);
  path_ = path;
  EndLine();
}

void EntryBlockWriter::AddFile(std::string_view name, std::string_view sizeText, const LineFacts& facts) {
  AddFacts(facts);
  block_.entries += 'F';
  PutField(block_.entries, name);
  PutField(block_.entries, sizeText);
  postings_.Add(name, lines_ / kLinesPerLibraryBlock);
  EndLine();
}

void EntryBlockWriter::AddSkipped() {
  AddFacts({});
  block_.entries += 'S';
  EndLine();
}

// The next block's folderPath is the header in effect as its first line begins. Its number is
// lines_ / 16, so the block after the 16th line is number 1.
void EntryBlockWriter::EndLine() {
  ++lines_;
  if (lines_ % kLinesPerLibraryBlock == 0) {
    sink_(block_);
    block_.number = int32_t(lines_ / kLinesPerLibraryBlock);
    block_.folderPath = path_;
    block_.entries.clear();
    block_.facts.clear();
  }
}

// Clearing makes a second Finish send nothing. A line count that is a multiple of the block size
// leaves no empty block to send.
void EntryBlockWriter::Finish() {
  if (!block_.entries.empty()) sink_(block_);
  block_.entries.clear();
  block_.facts.clear();
}

}  // namespace tallyscope::library
