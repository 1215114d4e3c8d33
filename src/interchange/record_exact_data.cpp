#include "interchange/record_exact_data.h"

namespace tallyscope::interchange {
namespace {

ExactData FromRecord(const RecordEntry& entry) {
  ExactData data;
  data.size = entry.size;
  if (entry.modifiedNs != kNoTime) {
    // Floor division, so a time before 1970 keeps its nanoseconds positive.
    int64_t seconds = entry.modifiedNs / 1000000000;
    int64_t nanos = entry.modifiedNs % 1000000000;
    if (nanos < 0) {
      --seconds;
      nanos += 1000000000;
    }
    data.mtime = seconds;
    data.mtimeNanos = int32_t(nanos);
  }
  return data;
}

std::string Hex(const Sha256& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const uint8_t byte : hash) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

ExactData RecordExactData::Find(std::string_view, std::string_view name) {
  if (name.empty()) {
    const size_t folder = folder_++;
    file_ = 0;
    if (folder >= record_.folders.size()) return {};
    // Its size is the byte count its size text rounds (mtree leaves it out).
    return FromRecord(record_.folders[folder]);
  }
  if (folder_ == 0 || folder_ > record_.folders.size()) return {};
  const size_t folder = folder_ - 1;
  const size_t line = file_++;
  if (line >= record_.FileCount(folder)) return {};
  const size_t index = record_.firstFile[folder] + line;
  ExactData data = FromRecord(record_.files[index]);
  if (record_.withHashes && index < record_.hashed.size() && record_.hashed[index] != 0) {
    data.sha256 = Hex(record_.hashes[index]);
  }
  return data;
}

}  // namespace tallyscope::interchange
