// Reads a text file through one buffer, in pieces of whole lines, for a
// one-pass search of list files far larger than the buffer.
//
// The buffer is reused for every piece and may be backed by huge pages, so a
// list file of millions of lines costs a handful of page faults; holding the
// whole file would cost one per 4 KiB page, which on virtual machines is
// most of the time a search takes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog_file.h"

namespace tallyscope {

class LineFileReader {
 public:
  static constexpr size_t kDefaultBufferBytes = size_t(4) << 20;

  explicit LineFileReader(size_t bufferBytes = kDefaultBufferBytes);
  ~LineFileReader();
  LineFileReader(const LineFileReader&) = delete;
  LineFileReader& operator=(const LineFileReader&) = delete;

  // False, with errno set to the failure code of CatalogFile::Open, when the
  // file cannot be opened or is no regular file.
  bool Open(const std::string& path);
  // Closes the file and keeps the buffer for the next one.
  void Close() { file_.Close(); size_ = 0; }

  // Reads until the buffer holds the file's first `bytes` bytes, or the
  // whole file when it is shorter; false, with errno set, on a read error.
  // The start of the file is then available as buffered(), e.g. to decide
  // its encoding before the pieces are walked.
  bool Fill(size_t bytes);
  std::string_view buffered() const { return std::string_view(buffer_, size_); }
  // The file's size when it was opened.
  uint64_t size() const { return file_.Size(); }

  // Passes the whole file, from its start, to piece() in pieces of whole
  // lines (the last piece may end without a line break); each view is valid
  // during its call only. Stops early when piece() returns false. False, with
  // errno set, on a read error, or with kLineTooLong for a line longer than
  // kMaxCatalogLineBytes (give or take the bytes of a line break: the buffer
  // grows for long lines up to that size and a CR LF).
  bool ForEachPiece(const std::function<bool(std::string_view)>& piece);

 private:
  bool Grow();
  bool ReadMore(bool& atEnd);
  void Release();

  CatalogFile file_;
  void* region_ = nullptr;
  size_t regionSize_ = 0;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace tallyscope
