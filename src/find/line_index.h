// Where each line of a byte text starts, for a pane that shows a list file of
// millions of lines without copying it: four bytes per line.
//
// Lines are split at every CR, LF or CR LF, as the search splits them, and
// as a text editor counts them: a text of n line breaks has n + 1 lines, the
// last one empty when the text ends with a break (an empty text has one
// empty line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tallyscope {

class LineIndex {
 public:
  // Builds the index of a text that grows at its end, such as a file read
  // in pieces: Scan after each piece, Finish with the whole text.
  class Builder {
   public:
    Builder();
    // Indexes the bytes added since the last call; `text` is the whole text
    // so far. A CR at its very end waits for the next call.
    void Scan(std::string_view text);
    // The text will come to `total` bytes: room for its lines is taken once,
    // from the lines per byte scanned so far, so that the index neither
    // grows by copies nor is copied to be trimmed (on millions of lines the
    // copies outweigh the index). Call after a Scan of the first piece.
    void Expect(uint64_t total);
    LineIndex Finish(std::string_view text);
    // Instead of Scan, for a text written line by line: the line that ends
    // before start was added whole, its break included, and held no other
    // break.
    void AddLineEnd(uint64_t start) {
      Add(start);
      scanned_ = start;
    }

   private:
    void Add(uint64_t start);
    std::vector<uint32_t> low_;
    std::vector<size_t> wraps_;
    uint64_t scanned_ = 0;
    uint64_t last_ = 0;
    uint64_t longest_ = 0;
    bool expected_ = false;
  };

  LineIndex();  // the index of an empty text
  static LineIndex Of(std::string_view text);

  size_t lineCount() const { return low_.size() - 1; }
  // Offset of the line's first byte; Start(lineCount()) is the text's size.
  uint64_t Start(size_t line) const;
  // The line without its break; `text` is the indexed text.
  std::string_view Line(std::string_view text, size_t line) const;
  // Bytes of the longest line, its break included.
  uint64_t longestLine() const { return longest_; }
  size_t memoryBytes() const { return low_.capacity() * sizeof(uint32_t); }

 private:
  // Low 32 bits of every start (and of the end); the high bits are the number
  // of entries of wraps_ at or below the line: the lines at which a start
  // passed another 4 GiB.
  std::vector<uint32_t> low_;
  std::vector<size_t> wraps_;
  uint64_t longest_ = 0;
};

}  // namespace tallyscope
