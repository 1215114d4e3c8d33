// A published catalog's names as the library stores them: the list file's
// lines in blocks of kLinesPerLibraryBlock, one row per block, and for
// every trigram of the names the blocks that hold it.
//
// A row per name would cost the server an index entry and a tuple header
// per name, maintained in a table shared by every catalog; a row per block
// costs a sixteenth of that, and a search reads the few rows its trigrams
// name in one pass of the index, the way the local index reads blocks of
// the list file. The block's entries are encoded by the publisher and
// decoded by the searcher; the server never looks inside them.
//
// Each line of the list file is one entry, in order:
//   'H' a header line: its path, its folder's name, the folder's size text
//       (from the tree file);
//   'F' an entry line after the first header: its name and its size text;
//   'S' any other line (before the first header).
// Each field is its length as a varint, then its bytes, as in the catalog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/trigram_postings.h"

namespace tallyscope::library {

inline constexpr int64_t kLinesPerLibraryBlock = 16;

struct LibraryBlock {
  int32_t number = 0;
  std::string folderPath;  // the path of the header in effect at its first line
  std::string entries;
};

// Collects one catalog's lines, in list-file order, into blocks and
// trigram lists (of block numbers); each finished block goes to the sink.
class EntryBlockWriter {
 public:
  using Sink = std::function<void(const LibraryBlock& block)>;
  explicit EntryBlockWriter(Sink sink) : sink_(std::move(sink)) {}

  void AddHeader(std::string_view path, std::string_view name, std::string_view sizeText);
  void AddFile(std::string_view name, std::string_view sizeText);
  void AddSkipped();
  // Sends the last, partial block.
  void Finish();

  const TrigramPostings& postings() const { return postings_; }
  int64_t lines() const { return lines_; }

 private:
  void EndLine();

  Sink sink_;
  TrigramPostings postings_;
  LibraryBlock block_;
  std::string path_;  // of the header in effect
  int64_t lines_ = 0;
};

struct BlockEntry {
  enum class Kind { Header, File, Skipped };
  Kind kind = Kind::Skipped;
  std::string_view path;  // headers only
  std::string_view name;
  std::string_view sizeText;
};

// Calls entry(const BlockEntry&) for each entry in order; false when the
// bytes are damaged (entries before the damage have been given).
template <typename EntrySink>
bool ForEachBlockEntry(std::string_view entries, EntrySink&& entry);

namespace detail {
// Reads a varint length and that many bytes at at; false past the end.
bool ReadField(std::string_view bytes, size_t& at, std::string_view& field);
}  // namespace detail

template <typename EntrySink>
bool ForEachBlockEntry(std::string_view entries, EntrySink&& entry) {
  size_t at = 0;
  while (at < entries.size()) {
    BlockEntry e;
    const char kind = entries[at++];
    if (kind == 'S') {
      e.kind = BlockEntry::Kind::Skipped;
    } else if (kind == 'F') {
      e.kind = BlockEntry::Kind::File;
      if (!detail::ReadField(entries, at, e.name) || !detail::ReadField(entries, at, e.sizeText)) return false;
    } else if (kind == 'H') {
      e.kind = BlockEntry::Kind::Header;
      if (!detail::ReadField(entries, at, e.path) || !detail::ReadField(entries, at, e.name) ||
          !detail::ReadField(entries, at, e.sizeText)) {
        return false;
      }
    } else {
      return false;
    }
    entry(e);
  }
  return true;
}

}  // namespace tallyscope::library
