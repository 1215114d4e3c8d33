// What one list file has shown about itself, kept between listings so that a
// folder's section is found without reading the file from its start again.
//
// It holds the file's first non-empty line and, in file order, a 32-bit hash
// and the offset of every line read so far that does not begin with a blank
// (the header lines): 12 bytes a folder. A look-up walks the hashes (about a
// millisecond for a million folders) and checks each candidate line against
// the file, so a shared hash costs a read, never a wrong answer. The index is
// learnt while listing (a listing that reads up to the last folder leaves it
// complete) and trusted only while the file keeps its identity (device, inode,
// size, modification and status-change times), which the listing checks each
// time it opens the file.
//
// Limit: a file rewritten in place at the same size within one tick of the
// file system's clock would go unnoticed; catalogs are saved by renaming a new
// file into place, which changes the inode or the times.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/list_file_reader.h"

namespace tallyscope {

class ListFileIndex {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Forgets everything.
  void Clear();

  // Keeps what is known when path and identity are those of the file indexed
  // so far; otherwise forgets it and starts on this file.
  void Adopt(const std::string& path, const FileIdentity& identity);

  // The first non-empty line once looked for; an empty text when the file has
  // none.
  const std::optional<std::string>& FirstLine() const { return firstLine_; }
  void SetFirstLine(std::string line) { firstLine_ = std::move(line); }

  // Appends a line read at the offset; lines are recorded in file order.
  void Record(std::string_view line, uint64_t offset);
  // Drops what was recorded after the first `count` lines (a scan that failed).
  void Truncate(size_t count);
  size_t Lines() const { return lines_; }

  // The first recorded line at or after `from` whose hash equals the text's,
  // or kNone; its offset.
  size_t FindCandidate(std::string_view text, size_t from) const;
  uint64_t OffsetAt(size_t line) const {
    return blocks_[line / kBlockLines]->offsets[line % kBlockLines];
  }

  // Every line starting before this offset has been recorded.
  uint64_t CoveredTo() const { return coveredTo_; }
  bool Complete() const { return complete_; }
  void SetCovered(uint64_t offset, bool complete);

  size_t MemoryBytes() const;

 private:
  static uint32_t Hash(std::string_view text);

  // Fixed blocks rather than one growing array: growth copies nothing, and
  // pages are touched once, as lines are recorded.
  static constexpr size_t kBlockLines = 16384;
  struct Block {
    uint32_t hashes[kBlockLines];
    uint64_t offsets[kBlockLines];
  };

  std::string path_;
  FileIdentity identity_;
  std::optional<std::string> firstLine_;
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t lines_ = 0;
  uint64_t coveredTo_ = 0;
  bool complete_ = false;
};

}  // namespace tallyscope
