// Reading a list file line by line through a large buffer, and the rule for
// its first header line, from which every reader builds the headers of the
// folders it looks for.
//
// Lines end at LF. The reader hands out raw lines (CRs still in them); the
// catalog's reading rule drops every CR (DropCarriageReturns). A line that
// does not fit the buffer grows it, up to kMaxCatalogLineBytes: a longer line
// fails the read with kLineTooLong (catalog_file.h). Lines that are skipped
// unseen may have any length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/catalog_file.h"

namespace tallyscope {

// The line as the catalog's reading rule sees it: every CR removed. Views raw
// when raw holds no CR but a last one; otherwise the text is built in scratch.
std::string_view DropCarriageReturns(std::string_view raw, std::string& scratch);

// The list file's first header line: its first line (ended by LF) that is
// not empty once its CRs are dropped, without its CRs. Lines before it are
// ignored by every reader, so a file that begins with empty lines reads as
// one that does not. Of text, the start of a list file: "" when it has none.
std::string FirstHeaderLine(std::string_view text);

class ListFileReader;

// The same read from the file's start: true with the reader after the line,
// false when the file has none or cannot be read (Error() tells which).
bool ReadFirstHeaderLine(ListFileReader& reader, std::string& line);

class ListFileReader {
 public:
  static constexpr size_t kBufferBytes = 512 * 1024;

  // The buffer holds bufferBytes, or the whole file when it is smaller, and
  // grows only for a longer line.
  explicit ListFileReader(size_t bufferBytes = kBufferBytes);
  ~ListFileReader();
  ListFileReader(const ListFileReader&) = delete;
  ListFileReader& operator=(const ListFileReader&) = delete;

  // 0, or the failure code of CatalogFile::Open: EINVAL for a name no file
  // can have or for something other than a file or a folder (a device, a
  // FIFO), EISDIR for a folder.
  int Open(const std::string& path);
  const FileIdentity& Identity() const { return file_.Identity(); }

  // Continues reading at the offset, which must be a line start.
  void Seek(uint64_t offset);

  // The next raw line without its LF; false at the end of the file or on a
  // read error (see Error()).
  bool NextLine(std::string_view& raw);
  // The next line whose first byte is not a blank; the lines in between are
  // skipped without being looked at one by one.
  bool NextLineNotBlankFirst(std::string_view& raw);

  // Offsets of the line returned last and of the byte after its LF.
  uint64_t LineOffset() const { return lineOffset_; }
  uint64_t NextOffset() const { return base_ + begin_; }
  // 0, or the errno of a failed read, or kLineTooLong.
  int Error() const { return error_; }

 private:
  bool Refill();

  CatalogFile file_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t bufferBytes_;
  uint64_t base_ = 0;  // file offset of buffer_[0]
  size_t begin_ = 0;   // next unread byte
  size_t end_ = 0;     // end of the bytes read
  bool eof_ = false;
  bool skipping_ = false;  // inside a line that starts with a blank
  uint64_t lineOffset_ = 0;
  int error_ = 0;
};

}  // namespace tallyscope
