// Reading ncdu's JSON export (format 1.0 to 1.2, as ncdu 1.9 and later and
// gdu write it) as a stream of entries.
//
// The export is one array: major version 1, minor version, a metadata
// object, then the scanned folder. A folder is an array whose first element
// is its own info object and whose other elements are its entries; anything
// else is an info object. The reader never recurses and holds one token at a
// time, so neither the depth of the tree nor the size of the file reaches
// the call stack or memory; only the handler decides what it keeps.
//
// Names are raw bytes: ncdu writes a name's bytes as they are on disk (so
// not always UTF-8) and escapes control bytes; \u escapes become UTF-8.
// Unknown keys and trailing elements of the outer array are skipped, as
// newer writers add them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyscope::interchange {

// What an entry's info object says, as far as a catalog cares.
struct NcduEntry {
  std::string_view name;           // valid until the next callback
  std::optional<int64_t> asize;    // apparent size
  std::optional<int64_t> mtime;    // seconds since 1970 ("extended" exports)
  bool readError = false;          // ncdu could not read it (a folder: its contents)
  bool notRegular = false;         // a link, device, FIFO or socket
  std::string_view excluded;       // "pattern", "otherfs", "kernfs", "frmlnk", ...
};

class NcduHandler {
 public:
  virtual ~NcduHandler() = default;
  virtual void BeginFolder(const NcduEntry& folder) = 0;
  virtual void File(const NcduEntry& file) = 0;
  virtual void EndFolder() = 0;
};

// Where the input went wrong. what() is the full message:
// "<source>: line L, column C: <problem>".
class NcduError : public std::runtime_error {
 public:
  NcduError(const std::string& message, uint64_t line, uint64_t column)
      : std::runtime_error(message), line(line), column(column) {}
  uint64_t line;
  uint64_t column;
};

// What a handler throws to refuse an entry; the reader adds the position.
class NcduRejected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Something that gives the export's bytes in pieces.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes; 0 at the end. Throws on a read error.
  virtual size_t Read(char* buffer, size_t size) = 0;
  // How much to read at a time.
  virtual size_t PieceSize() const { return size_t(1) << 18; }
};

// Names, paths and other strings longer than this are refused: a name is at
// most a few hundred bytes, the scanned folder's path a few thousand.
inline constexpr size_t kMaxNcduStringBytes = size_t(1) << 20;

// Reads the whole export and feeds `handler`. `sourceName` begins every
// error message. Throws NcduError for input that is no ncdu export (with the
// line and column, counted from 1, of the first byte that is wrong), and
// whatever the source or the handler throws.
void ReadNcduExport(ByteSource& source, std::string_view sourceName, NcduHandler& handler);

// Reads a file descriptor in large pieces.
class FdByteSource : public ByteSource {
 public:
  FdByteSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  int fd_;
  std::string name_;
};

// Reads a string in memory (tests, the fuzzer).
class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string_view text) : text_(text) {}
  size_t Read(char* buffer, size_t size) override;
  size_t PieceSize() const override { return std::min(text_.size() + 1, ByteSource::PieceSize()); }

 private:
  std::string_view text_;
};

}  // namespace tallyscope::interchange
