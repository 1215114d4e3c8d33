// The one writer of catalogs: the scan feeds it folders and files in the
// order it visits them, and it composes the tree lines and list lines.
//
// List lines go to the list file as they come. Tree lines stay in memory
// until the end, because a folder's line shows its total, which is known only
// when its subtree is done; they are kept without their indentation (depth
// TABs are written when the file is), so memory grows with the number of
// folders and the length of their names, never with depth squared.
//
// Totals are added without wrapping: a sum beyond the largest byte count a
// size text can show stays at that count (kMaxCatalogBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_record.h"
#include "catalog/content_checksum.h"

namespace tallyscope {

inline constexpr int64_t kMaxCatalogBytes = std::numeric_limits<int64_t>::max();

// a + b for byte counts of 0 or more, staying at kMaxCatalogBytes.
constexpr int64_t AddBytes(int64_t a, int64_t b) {
  return a > kMaxCatalogBytes - b ? kMaxCatalogBytes : a + b;
}

// What a scan produces, in visiting order. Names and paths are catalog text
// already (catalog_names.h).
class CatalogSink {
 public:
  virtual ~CatalogSink() = default;
  // The folder's header line ("folder:" and its path) and its tree line. A
  // shownSize of 0 or more stands on the tree line for good (an archive's own
  // size); -1 marks a directory, whose line shows "0KB" until EndFolder gives
  // its total. Gives the folder's number, counted from 0. Times are
  // nanoseconds since 1970, kNoTime when not known.
  virtual size_t BeginFolder(int depth, std::string_view name, std::string_view path,
                             int64_t shownSize, int64_t modifiedNs) = 0;
  // A file line in the section of the folder begun last.
  virtual void AddFile(std::string_view name, int64_t size, int64_t modifiedNs) = 0;
  // The folder's subtree is done: a directory's tree line takes the total.
  virtual void EndFolder(size_t folder, int64_t total) = 0;
};

// The record (catalog_record.h) is written beside the two files and saved
// with them; it holds what the lines cannot: exact sizes and times.
class CatalogWriter : public CatalogSink {
 public:
  // Creates the three files' temporaries, the tree file's first; throws
  // CatalogError("Cannot create file ...") for the first that cannot be made.
  CatalogWriter(const std::string& treeFile, const std::string& listFile);

  size_t BeginFolder(int depth, std::string_view name, std::string_view path,
                     int64_t shownSize, int64_t modifiedNs) override;
  void AddFile(std::string_view name, int64_t size, int64_t modifiedNs) override;
  void EndFolder(size_t folder, int64_t total) override;

  size_t FolderCount() const { return folders_.size(); }

  // For a feeder that composes whole folders ahead of time (an import sorts
  // and composes each folder on another thread as soon as it is complete,
  // and writes them in order at the end): the lines BeginFolder and AddFile
  // would write, appended to `out` with their CR LF.
  static void AppendHeaderLine(std::string& out, std::string_view path);
  static void AppendFileLine(std::string& out, std::string_view name, int64_t size);
  // Then, in visiting order: a folder whose total is known (shownSize),
  // its composed lines in one or more pieces (header first), and its files'
  // exact sizes and times in line order. Gives the folder's number.
  size_t BeginComposedFolder(int depth, std::string_view name, int64_t shownSize,
                             int64_t modifiedNs);
  void AddComposedLines(std::string_view lines);
  void AddComposedFile(int64_t size, int64_t modifiedNs) { record_.AddFile(size, modifiedNs); }
  // Composed lines are not summed here: the feeder sums all of them, in the
  // same order (on another thread, while they are written), and gives the
  // sum before Save. A writer takes either composed folders or the others.
  void SetComposedListChecksum(const ContentChecksum& sum);
  // Room for this many folders and files, so that nothing is copied as
  // they come.
  void Reserve(size_t folders, size_t files);

  // What the record says beyond the lines: the volume, hashes. Filled by the
  // build before Save.
  CatalogRecord& Record() { return record_; }

  // Writes the tree file, finishes the list file and the record, then
  // replaces the three files as one (CommitFiles). Throws CatalogError; on
  // failure the previous files stay as they were.
  void Save();

  // The temporary files, which a scan of their folder must leave out.
  const AtomicFileWriter& TreeFile() const { return tree_; }
  const AtomicFileWriter& ListFile() const { return list_; }
  const AtomicFileWriter& RecordFile() const { return recordFile_; }

 private:
  struct Folder {
    size_t nameOffset;
    uint32_t nameSize;
    int32_t depth;
    int64_t shownSize;  // -1 until a directory's total is known
  };

  void WriteListLine();
  // A list line's text without its line break: the one layout both ways in
  // (BeginFolder/AddFile and the composed lines) write.
  static void AppendHeaderText(std::string& out, std::string_view path);
  static void AppendFileText(std::string& out, std::string_view name, int64_t size);

  AtomicFileWriter tree_;
  AtomicFileWriter list_;
  AtomicFileWriter recordFile_;
  ContentChecksum listChecksum_;
  CatalogRecord record_;
  std::vector<Folder> folders_;
  std::string names_;  // the folders' names, one after another
  std::string line_;   // scratch
};

}  // namespace tallyscope
