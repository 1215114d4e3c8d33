// The catalog record: the volume a catalog was made of, and the exact size
// and modification time of every folder and file line, beside the tree and
// list files (record_format.h has the layout).
//
// A record belongs to one list file: it carries that file's size and
// checksum, and one whose list file no longer matches (rewritten by another
// program, or a pair saved without a record) is ignored with a message,
// never misread. Catalogs without a record (older ones, Windows ones) are
// read as before; a record only ever adds to what they show.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

// A time that is not known (a file that vanished before it could be looked at).
inline constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

struct VolumeRecord {
  std::string label;
  std::string uuid;
  std::string fileSystem;
  std::string source;
  std::string path;  // the catalogued folder
  std::string programVersion;
  std::string note;
  int64_t capacity = -1;   // bytes; -1 unknown
  int64_t freeSpace = -1;  // bytes; -1 unknown
  int64_t cataloguedAt = kNoTime;  // nanoseconds since 1970, UTC
  int64_t durationNs = -1;
  int64_t problems = 0;  // messages the scan gave
  bool complete = true;  // false: the scan was cancelled
};

struct RecordEntry {
  int64_t size = 0;
  int64_t modifiedNs = kNoTime;
};

using Sha256 = std::array<uint8_t, 32>;

struct CatalogRecord {
  VolumeRecord volume;
  uint64_t listFileSize = 0;
  uint64_t listFileChecksum = 0;
  // One per folder, in tree-line order; firstFile[k] is the index in
  // `files` of folder k's first file line, and firstFile has one more
  // element than folders, so firstFile[k + 1] - firstFile[k] is its count.
  std::vector<RecordEntry> folders;
  std::vector<uint64_t> firstFile{0};
  std::vector<RecordEntry> files;  // one per file line, in list-file order
  // With hashes, one per file, and hashed[i] tells whether hashes[i] holds
  // one (a file that could not be read has none); else both empty.
  bool withHashes = false;
  std::vector<Sha256> hashes;
  std::vector<uint8_t> hashed;

  void AddFolder(int64_t modifiedNs) {
    folders.push_back({0, modifiedNs});
    firstFile.push_back(files.size());
  }
  // A file line of the folder added last.
  void AddFile(int64_t size, int64_t modifiedNs) {
    files.push_back({size, modifiedNs});
    firstFile.back() = files.size();
    if (withHashes) {
      hashes.emplace_back();
      hashed.push_back(0);
    }
  }
  uint64_t FileCount(size_t folder) const { return firstFile[folder + 1] - firstFile[folder]; }
};

// The record of a tree file on this machine: its extension becomes ".kr".
std::string RecordFilePathFor(std::string_view treeFilePath);

std::string EncodeRecord(const CatalogRecord& record);
// Empty on success, else what is wrong with the bytes ("truncated", ...);
// `record` is then in an unspecified state.
std::string ParseRecord(std::string_view bytes, CatalogRecord& record);

enum class RecordState {
  Absent,   // no record file: a catalog from before records, or from Windows
  Ignored,  // there is one, but it is damaged or belongs to another list file
  Loaded,
};

struct RecordLoad {
  RecordState state = RecordState::Absent;
  std::string message;  // why it was ignored
  CatalogRecord record;
  bool Loaded() const { return state == RecordState::Loaded; }
};

// Reads the record of the catalog whose tree file is `treeFile` and checks it
// against the list file beside it.
RecordLoad LoadCatalogRecord(const std::string& treeFile);

// Replaces the note in the catalog's record, atomically; throws CatalogError
// when there is no record to hold it or it cannot be saved.
void SaveRecordNote(const std::string& treeFile, std::string_view note);

// "2026-12-14 15:49:08.123456789" in local time; "" for kNoTime.
std::string RecordTimeText(int64_t ns, bool withNanoseconds);

}  // namespace tallyscope
