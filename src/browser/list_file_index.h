// What one list file has shown about itself, kept between listings so that a
// folder's section is found without reading the file from its start again.
//
// It holds the file's first non-empty line and, for every line read so far
// that does not begin with a blank, the offset of the first line with that
// text's hash. It is learnt while listing (a listing that reads up to the
// last folder leaves a complete index) and trusted only while the file keeps
// its identity (device, inode, size, modification time), which the listing
// checks each time it opens the file. A file rewritten in place within the
// same nanosecond at the same size would go unnoticed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/list_file_reader.h"

namespace tallyscope {

class ListFileIndex {
 public:
  // Forgets everything.
  void Clear();

  // Keeps what is known when path and identity are those of the file indexed
  // so far; otherwise forgets it and starts on this file.
  void Adopt(const std::string& path, const FileIdentity& identity);

  // The first non-empty line once looked for; an empty text when the file has
  // none.
  const std::optional<std::string>& FirstLine() const { return firstLine_; }
  void SetFirstLine(std::string line) { firstLine_ = std::move(line); }

  // The offset of the first recorded line with the hash.
  std::optional<uint64_t> Find(uint64_t hash) const;
  // Records the line's offset unless its hash is known (the first one wins).
  void Record(uint64_t hash, uint64_t offset);

  // Every line starting before this offset has been recorded.
  uint64_t CoveredTo() const { return coveredTo_; }
  bool Complete() const { return complete_; }
  void SetCovered(uint64_t offset, bool complete);

  size_t Lines() const { return used_; }
  size_t MemoryBytes() const;

  static uint64_t Hash(std::string_view line);

 private:
  struct Slot {
    uint64_t hash = 0;
    uint64_t offsetPlusOne = 0;  // 0: empty slot
  };
  void Grow();

  std::string path_;
  FileIdentity identity_;
  std::optional<std::string> firstLine_;
  std::vector<Slot> slots_;  // open addressing, power-of-two size
  size_t used_ = 0;
  uint64_t coveredTo_ = 0;
  bool complete_ = false;
};

}  // namespace tallyscope
