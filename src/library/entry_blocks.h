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
//
// A catalog with a record also has, per block, the record's facts of the
// same lines, kept apart from the entries so that a search, which needs
// only the names, never reads them. Per line, in order: a byte of flags
// (kFactSize, kFactTime, kFactHash), then the exact size and the
// modification time in nanoseconds since 1970 as zigzag varints, then the
// 32 bytes of the SHA-256, each when its flag is set. A line of which the
// record knows nothing (a skipped line) is a 0 byte. A catalog without a
// record has no facts at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "library/trigram_postings.h"

namespace tallyscope::library {

inline constexpr int64_t kLinesPerLibraryBlock = 16;

inline constexpr uint8_t kFactSize = 1;
inline constexpr uint8_t kFactTime = 2;
inline constexpr uint8_t kFactHash = 4;

// What a catalog's record tells of one of its lines.
struct LineFacts {
  std::optional<int64_t> size;        // bytes
  std::optional<int64_t> modifiedNs;  // nanoseconds since 1970, UTC
  std::string_view sha256;            // the 32 bytes of the hash; empty when unknown
};

struct LibraryBlock {
  int32_t number = 0;
  std::string folderPath;  // the path of the header in effect at its first line
  std::string entries;
  std::string facts;  // empty unless the catalog has a record
};

// Collects one catalog's lines, in list-file order, into blocks and
// trigram lists (of block numbers); each finished block goes to the sink.
class EntryBlockWriter {
 public:
  using Sink = std::function<void(const LibraryBlock& block)>;
  // withFacts: every line gets its facts (a record's catalog), even none.
  explicit EntryBlockWriter(Sink sink, bool withFacts = false) : sink_(std::move(sink)), withFacts_(withFacts) {}

  void AddHeader(std::string_view path, std::string_view name, std::string_view sizeText,
                 const LineFacts& facts = {});
  void AddFile(std::string_view name, std::string_view sizeText, const LineFacts& facts = {});
  void AddSkipped();
  // Sends the last, partial block.
  void Finish();

  const TrigramPostings& postings() const { return postings_; }
  int64_t lines() const { return lines_; }

 private:
  void AddFacts(const LineFacts& facts);
  void EndLine();

  Sink sink_;
  bool withFacts_ = false;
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
  LineFacts facts;  // only with the block's facts
};

// Calls entry(const BlockEntry&) for each entry in order; false when the
// bytes are damaged (entries before the damage have been given). facts, when
// not empty, are the block's facts, one per entry; a block published
// without them gives entries that know none.
template <typename EntrySink>
bool ForEachBlockEntry(std::string_view entries, EntrySink&& entry, std::string_view facts = {});

namespace detail {
// Reads a varint length and that many bytes at at; false past the end.
bool ReadField(std::string_view bytes, size_t& at, std::string_view& field);
// Reads one line's facts at at; false when they are damaged.
bool ReadFacts(std::string_view bytes, size_t& at, LineFacts& facts);
}  // namespace detail

template <typename EntrySink>
bool ForEachBlockEntry(std::string_view entries, EntrySink&& entry, std::string_view facts) {
  size_t at = 0;
  size_t factsAt = 0;
  while (at < entries.size()) {
    BlockEntry e;
    if (!facts.empty() && !detail::ReadFacts(facts, factsAt, e.facts)) return false;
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
  return factsAt == facts.size();
}

}  // namespace tallyscope::library
