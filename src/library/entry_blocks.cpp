#include "library/entry_blocks.h"

namespace tallyscope::library {
namespace {

void PutField(std::string& out, std::string_view bytes) {
  uint64_t size = bytes.size();
  while (size >= 0x80) {
    out += char(uint8_t(size) | 0x80);
    size >>= 7;
  }
  out += char(size);
  out.append(bytes);
}

}  // namespace

namespace detail {

bool ReadField(std::string_view bytes, size_t& at, std::string_view& field) {
  uint64_t size = 0;
  for (int shift = 0;; shift += 7) {
    if (at >= bytes.size() || shift > 28) return false;
    const uint8_t byte = uint8_t(bytes[at++]);
    size |= uint64_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  if (size > bytes.size() - at) return false;
  field = bytes.substr(at, size_t(size));
  at += size_t(size);
  return true;
}

}  // namespace detail

void EntryBlockWriter::AddHeader(std::string_view path, std::string_view name, std::string_view sizeText) {
  block_.entries += 'H';
  PutField(block_.entries, path);
  PutField(block_.entries, name);
  PutField(block_.entries, sizeText);
  postings_.Add(name, lines_ / kLinesPerLibraryBlock);
  path_ = path;
  EndLine();
}

void EntryBlockWriter::AddFile(std::string_view name, std::string_view sizeText) {
  block_.entries += 'F';
  PutField(block_.entries, name);
  PutField(block_.entries, sizeText);
  postings_.Add(name, lines_ / kLinesPerLibraryBlock);
  EndLine();
}

void EntryBlockWriter::AddSkipped() {
  block_.entries += 'S';
  EndLine();
}

void EntryBlockWriter::EndLine() {
  ++lines_;
  if (lines_ % kLinesPerLibraryBlock == 0) {
    sink_(block_);
    block_.number = int32_t(lines_ / kLinesPerLibraryBlock);
    block_.folderPath = path_;
    block_.entries.clear();
  }
}

void EntryBlockWriter::Finish() {
  if (!block_.entries.empty()) sink_(block_);
  block_.entries.clear();
}

}  // namespace tallyscope::library
