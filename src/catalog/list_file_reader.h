// Reading a list file through one buffer, and the rule for its first header
// line, from which every reader builds the headers of the folders it looks for.
//
// Two ways through the same buffer: line by line from any line start (a
// folder's listing, the comparison's cursors), or the whole file in pieces of
// whole lines (the searches, the duplicates, publishing). A line that does not
// fit the buffer grows it, up to kMaxCatalogLineBytes and a CR LF: a longer
// line fails the read with kLineTooLong (catalog_file.h). Lines that are
// skipped unseen may have any length.
//
// A buffer of 2 MiB or more is backed by huge pages where the kernel offers
// them, so a pass over a list file of millions of lines costs a handful of
// page faults; on virtual machines faults are most of what such a pass costs.
#pragma once

#include <cstdint>
#include <functional>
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
  // For reading a folder's lines here and there.
  static constexpr size_t kBufferBytes = 512 * 1024;
  // For passes over the whole file.
  static constexpr size_t kPassBufferBytes = size_t(4) << 20;

  // The buffer holds bufferBytes, or the whole file when it is smaller, and
  // grows only for a longer line. A buffer kept from a file read before
  // serves the next while it is large enough.
  explicit ListFileReader(size_t bufferBytes = kBufferBytes);
  ~ListFileReader();
  ListFileReader(const ListFileReader&) = delete;
  ListFileReader& operator=(const ListFileReader&) = delete;

  // 0, or the failure code of CatalogFile::Open: EINVAL for a name no file
  // can have or for something other than a file or a folder (a device, a
  // FIFO), EISDIR for a folder.
  int Open(const std::string& path);
  // Closes the file and keeps the buffer for the next one.
  void Close();
  const FileIdentity& Identity() const { return file_.Identity(); }
  // The file's size when it was opened.
  uint64_t Size() const { return file_.Size(); }
  // 0, or the errno of a failed read, or kLineTooLong.
  int Error() const { return error_; }

  // -- Line by line.

  // Continues reading at the offset, which must be a line start.
  void Seek(uint64_t offset);

  // The next raw line without its LF (a line ends at LF only; CRs stay in
  // it); false at the end of the file or on a read error (see Error()).
  bool NextLine(std::string_view& raw);
  // The next line whose first byte is not a blank; the lines in between are
  // skipped without being looked at one by one.
  bool NextLineNotBlankFirst(std::string_view& raw);

  // Offsets of the line returned last and of the byte after its LF.
  uint64_t LineOffset() const { return lineOffset_; }
  uint64_t NextOffset() const { return base_ + begin_; }

  // -- The whole file.

  // Reads from the file's start until the buffer holds its first `bytes`
  // bytes, or the whole file when it is shorter; false on a read error. The
  // start of the file is then Buffered(), e.g. to decide its encoding before
  // the pieces are walked.
  bool Fill(size_t bytes);
  std::string_view Buffered() const { return std::string_view(buffer_ + begin_, end_ - begin_); }

  // Passes the whole file, from its start, to piece() in pieces of whole
  // lines, a line ending at CR LF, CR or LF (the last piece may end without
  // a break); each view is valid during its call only. Stops early, with
  // true, when piece() returns false. False on a read error or a line too
  // long (see Error()).
  bool ForEachPiece(const std::function<bool(std::string_view)>& piece);

 private:
  // Room for the unread bytes and more: moves them to the buffer's start
  // and, when they fill it, doubles it; false when a line is too long.
  bool MakeRoom();
  bool ReadMore();
  bool Refill();
  // Sets errno to Error() for the callers that report through it; false.
  bool Failed();
  bool Allocate(size_t capacity);
  void Release();

  CatalogFile file_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  void* region_ = nullptr;  // a huge-page mapping holding buffer_, or null
  size_t regionBytes_ = 0;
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
