// A trigram index over the names of one catalog, kept in the cache folder so
// that a collection of millions of names answers a substring search without
// reading every list file.
//
// The list file's lines are grouped into blocks of kLinesPerBlock lines. For
// every trigram (three consecutive bytes) of a line's tested name, folded to
// small ASCII letters, the index holds the sorted list of blocks that contain
// it. A search takes the trigrams of the pattern's literal runs (the runs
// between '*' and '?' for a wildcard pattern; every match holds each run
// contiguously), intersects their block lists and reads only those blocks of
// the list file, where every line is tested by the search's own matcher. The
// index therefore never decides a hit: it only rules out blocks that cannot
// hold one, and a case-sensitive search uses the folded trigrams as a wider
// net. Patterns without a run of three bytes get no candidates and are
// answered by scanning.
//
// Trigrams are bytes, not characters: a GB18030 or UTF-8 name gives the
// trigrams of its bytes, just as the matcher compares bytes.
//
// The file records the identity (catalog_file.h) of the tree file and the
// list file it was built from; any change makes it stale. It is
// written to a temporary file and renamed into place; temporaries of killed
// writers are removed by the next one. A file that is cut
// short or damaged is detected where a search reads it (bounds on every
// offset; checksums over the header and group records, over each 4 KiB page
// of the block and folder tables, over each group's entries and each posting
// list) and is then ignored, so the search falls back to scanning and
// rebuilds it. A selective search reads a few pages and lists, not the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/text_rules.h"

namespace tallyscope {

inline constexpr uint32_t kLinesPerBlock = 8;

// What an index is built from and checked against.
struct IndexedCatalog {
  std::string treeFile;  // absolute, as the key of the cache file
  FileIdentity tree;
  FileIdentity list;
  CatalogFlavour flavour;
};

// $XDG_CACHE_HOME/tallyscope, or ~/.cache/tallyscope (xdg_folders.h).
std::string DefaultCacheDir();
// The index file of a tree file (given absolute) inside the cache folder.
std::string IndexFilePath(const std::string& cacheDir, const std::string& absoluteTreeFile);

// The literal runs of a pattern that every matching name contains, folded:
// the whole pattern for a substring search, the runs between '*' and '?' for
// a wildcard one. Their trigrams, without repeats; empty when no run has three
// bytes.
std::vector<uint32_t> PatternTrigrams(std::string_view pattern, bool wildcards);

// Collects the lines of one list file, in order, and writes the index.
class NameIndexBuilder {
 public:
  NameIndexBuilder();
  ~NameIndexBuilder();
  NameIndexBuilder(const NameIndexBuilder&) = delete;
  NameIndexBuilder& operator=(const NameIndexBuilder&) = delete;

  // offset: the line's first byte in the list file; name: what the line is
  // tested by (a header's folder name, an entry line's name part).
  void AddLine(uint64_t offset, bool header, std::string_view name);
  // Writes the index atomically; throws CatalogError when it cannot.
  void Write(const std::string& path, const IndexedCatalog& catalog, uint64_t listSize);
  // The serialised index, for tests of damaged files.
  std::string Serialise(const IndexedCatalog& catalog, uint64_t listSize);

 private:
  static void RemoveOlderFormats(const std::string& path);
  class Postings;
  void FlushBlock();

  std::unique_ptr<Postings> postings_;
  std::vector<uint64_t> blockOffsets_;
  std::vector<uint32_t> blockFolders_;  // headers before each block's first line
  std::vector<uint64_t> folderOffsets_;
  std::vector<uint32_t> blockTrigrams_;
  static constexpr size_t kSeenSlots = 8192;
  std::vector<uint32_t> seenTrigram_;
  std::vector<uint32_t> seenStamp_;
  uint64_t lineCount_ = 0;
};

// A loaded index file: its tables read at once, its posting lists as they
// are wanted.
class NameIndex {
 public:
  // The block and folder tables are checked, and read, in pages of this.
  static constexpr uint64_t kTablePageBytes = 4096;

  // Nothing when the file is missing, stale for the catalog (identity or
  // path differ), or damaged.
  static std::unique_ptr<NameIndex> Open(const std::string& path, const IndexedCatalog& catalog);
  ~NameIndex();
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  CatalogFlavour flavour() const { return flavour_; }
  uint64_t lineCount() const { return lineCount_; }
  uint32_t blockCount() const { return blockCount_; }
  uint32_t folderCount() const { return folderCount_; }

  // The blocks that may hold a name with all the trigrams (or the few left
  // by the shortest posting lists, when the others are not worth reading),
  // in order, with the table pages that locate them and their folders
  // read; nothing when the index turns out to be damaged while reading.
  std::optional<std::vector<uint32_t>> Candidates(const std::vector<uint32_t>& trigrams) const;

  // Each value is held within what the list file and header allow, whatever
  // the page says: checksums catch damage, the bounds keep a fuzzed or
  // hand-made file from leading a read astray. Inline: a search asks for
  // them for every candidate block and every hit.
  uint64_t BlockBegin(uint32_t block) const {
    return std::min(LoadTable<uint64_t>(uint64_t(block) * 8), listSize_);
  }
  uint64_t BlockEnd(uint32_t block) const {
    return std::max(BlockBegin(block), std::min(LoadTable<uint64_t>((uint64_t(block) + 1) * 8), listSize_));
  }
  // Number of header lines before the block's first line.
  uint32_t FoldersBefore(uint32_t block) const {
    return std::min(LoadTable<uint32_t>(blockFoldersAt_ + uint64_t(block) * 4), folderCount_);
  }
  uint64_t FolderOffset(uint32_t folder) const {
    return std::min(LoadTable<uint64_t>(folderOffsetsAt_ + uint64_t(folder) * 8), listSize_ - 1);
  }
  uint64_t listSize() const { return listSize_; }
  // Reads the whole table of header offsets; false when it is damaged.
  bool ReadFolderTable() const;
  // The last folder whose header line begins at or before offset, starting
  // the search at hint (the answer for an earlier offset, usually the same
  // or the next); kNoFolder when the offset comes before the first.
  static constexpr uint32_t kNoFolder = UINT32_MAX;
  uint32_t FolderAt(uint64_t offset, uint32_t hint) const;
  // Whether a table page read so far failed its checksum (its values then
  // read as zeros).
  bool damaged() const { return damaged_; }

 private:
  NameIndex() = default;
  struct Group;
  // Where a trigram's posting list lies; found false when it has none.
  struct ListPlace {
    bool found = false;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint32_t checksum = 0;
  };
  std::optional<ListPlace> Find(uint32_t trigram) const;
  std::optional<std::vector<uint32_t>> ReadList(const ListPlace& place) const;
  static constexpr size_t kFewCandidates = 2;
  static constexpr uint32_t kNoGroup = UINT32_MAX;
  // The table byte at offset at, its page read and checked first if need be.
  const unsigned char* TableBytes(uint64_t at) const {
    const unsigned char* page = pages_[size_t(at / kTablePageBytes)];
    return page != nullptr ? page + at % kTablePageBytes : ReadTablePage(at);
  }
  const unsigned char* ReadTablePage(uint64_t at) const;
  // Pages first to end (exclusive) in one read into `into`, which then
  // holds those not read before.
  void ReadTablePages(size_t first, size_t end, std::unique_ptr<unsigned char[]> into) const;
  // Every page from the one holding table offset from on.
  void ReadAllTablePages(uint64_t from) const;
  template <typename T>
  T LoadTable(uint64_t at) const {
    T value;
    std::memcpy(&value, TableBytes(at), sizeof value);
    return value;
  }
  bool ReadTablesFor(const std::vector<uint32_t>& blocks) const;

  CatalogFile file_;
  std::string head_;  // header, path, groups and the table pages' checksums
  CatalogFlavour flavour_;
  uint64_t lineCount_ = 0;
  uint64_t listSize_ = 0;
  uint32_t blockCount_ = 0;
  uint32_t folderCount_ = 0;
  uint32_t groupCount_ = 0;
  const unsigned char* groups_ = nullptr;
  const unsigned char* pageSums_ = nullptr;
  // The block offsets (blockCount + 1), the folders before each block and
  // the header lines' offsets, as laid out in the file from tablesAt_, in
  // pages read when first wanted.
  mutable std::vector<const unsigned char*> pages_;
  mutable std::vector<std::unique_ptr<unsigned char[]>> pageBuffers_;
  mutable bool damaged_ = false;
  mutable uint32_t groupRead_ = kNoGroup;  // the group groupEntries_ holds, checked
  mutable std::string groupEntries_;
  uint64_t tablesAt_ = 0;
  uint64_t tablesSize_ = 0;
  uint64_t blockFoldersAt_ = 0;
  uint64_t folderOffsetsAt_ = 0;
  uint64_t entriesAt_ = 0;  // file offsets and sizes of the sections read lazily
  uint64_t entriesSize_ = 0;
  uint64_t postingsAt_ = 0;
  uint64_t postingsSize_ = 0;
};

}  // namespace tallyscope
