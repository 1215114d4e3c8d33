/*
 * Reads a list file through one buffer that holds a window of the file starting at file offset
 * base_, with begin_ and end_ marking the unread bytes. NextLine and NextLineNotBlankFirst hand
 * out lines from the current position and call Refill when the window runs out. Fill and
 * ForEachPiece work from the file's start and rewind with Seek(0) when the cursor has moved.
 * Refill moves the unread bytes to the buffer's front, doubles the buffer up to kLargestBuffer
 * when one line fills it, and then reads at base_ + end_. A failure stays in error_ until Open or
 * Close clears it, and a returned view points into buffer_, so it is invalid after the next
 * refill.
 */
#include "catalog/list_file_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/line_breaks.h"

namespace tallyscope {
namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);
// From this capacity on, Allocate uses an anonymous mapping aligned to this size instead of new[].
constexpr size_t kHugePage = size_t(2) << 20;
// The longest line allowed and a CR LF.
constexpr size_t kLargestBuffer = kMaxCatalogLineBytes + 2;

// For example, RoundUp(5, 4) is 8 and RoundUp(8, 4) is 8.
size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// The first i < n - 1 with p[i] == LF and p[i + 1] != ' '; kNotFound if none.
// This is the hot loop of a listing: list files are mostly file lines, which
// begin with blanks, so the lines worth a look are rare.
size_t FindLineStartNotBlank(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i blank = _mm_set1_epi8(' ');
  // Marks each lane j where p[at + j] is LF and p[at + j + 1] is not a blank. It reads 17 bytes,
  // p[at] to p[at + 16], which is why the loops stop at i + 65 <= n and i + 17 <= n.
  auto mask = [&](size_t at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
    return _mm_andnot_si128(_mm_cmpeq_epi8(b, blank), _mm_cmpeq_epi8(a, lf));
  };
  // One OR-combined test covers 64 positions. Only on a hit are the blocks checked in order, and
  // ctz gives the lowest set bit, so the smallest index is returned.
  for (; i + 65 <= n; i += 64) {
    const __m128i m0 = mask(i), m1 = mask(i + 16), m2 = mask(i + 32), m3 = mask(i + 48);
    const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
    if (_mm_movemask_epi8(any) == 0) continue;
    const __m128i ms[4] = {m0, m1, m2, m3};
    for (int k = 0; k < 4; ++k) {
      const int bits = _mm_movemask_epi8(ms[k]);
      if (bits != 0) return i + 16 * k + static_cast<size_t>(__builtin_ctz(bits));
    }
  }
  for (; i + 17 <= n; i += 16) {
    const int bits = _mm_movemask_epi8(mask(i));
    if (bits != 0) return i + static_cast<size_t>(__builtin_ctz(bits));
  }
#endif
  // Finishes the positions the vector loops left, or does all the work when SSE2 is absent.
  for (; i + 1 < n; ++i) {
    if (p[i] == '\n' && p[i + 1] != ' ') return i;
  }
  return kNotFound;
}

}  // namespace

// A last CR only shrinks the view. Only inner CRs force a copy: "a\rb\r" gives "ab" in scratch,
// valid until scratch changes.
std::string_view DropCarriageReturns(std::string_view raw, std::string& scratch) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (raw.find('\r') == std::string_view::npos) return raw;
  scratch.clear();
  for (const char byte : raw) {
    if (byte != '\r') scratch += byte;
  }
  return scratch;
}

std::string FirstHeaderLine(std::string_view text) {
  std::string scratch;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = DropCarriageReturns(text.substr(at, end - at), scratch);
    if (!line.empty()) return std::string(line);
    // When the last line has no LF, end is text.size(), so this moves past the end and stops the
    // loop.
    at = end + 1;
  }
  return {};
}

bool ReadFirstHeaderLine(ListFileReader& reader, std::string& line) {
  // Rewinds so that the result does not depend on where the reader stood.
  reader.Seek(0);
  std::string scratch;
  std::string_view raw;
  while (reader.NextLine(raw)) {
    const std::string_view text = DropCarriageReturns(raw, scratch);
    if (!text.empty()) {
      // text may view scratch or the reader's buffer, and both may change after this call, so it
      // is copied.
      line.assign(text);
      return true;
    }
  }
  line.clear();
  return false;
}

// bufferBytes_ is never below 64.
ListFileReader::ListFileReader(size_t bufferBytes) : bufferBytes_(std::max<size_t>(bufferBytes, 64)) {}

ListFileReader::~ListFileReader() { Release(); }

// A non-null region_ means buffer_ lies inside that mapping, so the whole mapping is unmapped.
// Otherwise buffer_ came from new[].
void ListFileReader::Release() {
  if (region_ != nullptr) {
    ::munmap(region_, regionBytes_);
  } else {
    delete[] buffer_;
  }
  region_ = nullptr;
  regionBytes_ = 0;
  buffer_ = nullptr;
  capacity_ = 0;
}

// A buffer of capacity bytes holding the bytes read so far, which start at
// the old buffer's start.
bool ListFileReader::Allocate(size_t capacity) {
  char* buffer = nullptr;
  void* region = nullptr;
  size_t regionBytes = 0;
  if (capacity >= kHugePage) {
    // One extra huge page lets the start be rounded up to a 2 MiB boundary and still leave room. A
    // capacity of 3 MiB maps 4 + 2 = 6 MiB.
    regionBytes = RoundUp(capacity, kHugePage) + kHugePage;
    region = ::mmap(nullptr, regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                    /*offset=*/0);
    if (region == MAP_FAILED) return false;
    buffer = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(region), kHugePage));
    ::madvise(buffer, RoundUp(capacity, kHugePage), MADV_HUGEPAGE);
  } else {
    buffer = new (std::nothrow) char[capacity];
    if (buffer == nullptr) return false;
  }
  // The new block is obtained before the old one is freed, so a failure leaves the reader
  // unchanged. Callers have begin_ at 0 here.
  if (end_ > 0) std::memcpy(buffer, buffer_, end_);
  Release();
  buffer_ = buffer;
  region_ = region;
  regionBytes_ = regionBytes;
  capacity_ = capacity;
  return true;
}

int ListFileReader::Open(const std::string& path) {
  error_ = 0;
  // Setting end_ to 0 means Allocate below copies nothing.
  Seek(0);
  if (const int error = file_.Open(path); error != 0) return error;
  // A small file needs no more than itself (and one byte to see its end); a
  // buffer grown for a long line goes back to its size.
  const size_t capacity = static_cast<size_t>(std::min<uint64_t>(bufferBytes_, file_.Size() + 1));
  // The buffer is replaced when it is too small, or when a long line grew it past bufferBytes_.
  // For a 100-byte file and 512 KiB, capacity is 101.
  if ((capacity_ < capacity || capacity_ > bufferBytes_) && !Allocate(capacity)) return ENOMEM;
  ::posix_fadvise(file_.Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

void ListFileReader::Close() {
  file_.Close();
  error_ = 0;
  Seek(0);
}

void ListFileReader::Seek(uint64_t offset) {
  base_ = offset;
  begin_ = end_ = 0;
  eof_ = skipping_ = false;
}

bool ListFileReader::MakeRoom() {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    // base_ moves with the bytes, so base_ + index stays a file offset.
    base_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ < capacity_) return true;
  // One line fills the buffer: room for the longest line allowed and its
  // CR LF, and no more.
  if (capacity_ >= kLargestBuffer) {
    error_ = kLineTooLong;
    return false;
  }
  // Doubling, 64 to 128 to 256 KiB and so on, ends at kLargestBuffer. A buffer of that size that
  // is still full holds a line that is too long.
  if (!Allocate(std::min(capacity_ * 2, kLargestBuffer))) {
    error_ = ENOMEM;
    return false;
  }
  return true;
}

bool ListFileReader::ReadMore() {
  // A positioned read into the free tail, at the file offset just after the buffered bytes.
  const ssize_t got = file_.ReadAt(buffer_ + end_, capacity_ - end_, base_ + end_);
  if (got < 0) {
    error_ = errno;
    return false;
  }
  // Only a zero-byte read marks the end. A short read does not.
  if (got == 0) eof_ = true;
  end_ += static_cast<size_t>(got);
  return true;
}

// MakeRoom succeeds only with end_ < capacity_, so ReadMore never asks for zero bytes and a zero
// result truly means the end of the file.
bool ListFileReader::Refill() { return error_ == 0 && MakeRoom() && ReadMore(); }

// Always false, so that callers can return Failed() directly.
bool ListFileReader::Failed() {
  errno = error_;
  return false;
}

bool ListFileReader::Fill(size_t bytes) {
  if (!file_.IsOpen()) error_ = EBADF;
  if (error_ != 0) return Failed();
  // Rewinds only when the cursor has moved; otherwise bytes already buffered are kept.
  if (NextOffset() != 0) Seek(0);
  while (end_ < bytes && !eof_) {
    if (!Refill()) return Failed();
  }
  return true;
}

bool ListFileReader::ForEachPiece(const std::function<bool(std::string_view)>& piece) {
  if (!file_.IsOpen()) error_ = EBADF;
  if (error_ != 0) return Failed();
  if (NextOffset() != 0) Seek(0);
  for (;;) {
    // Fills the buffer before cutting it, so that pieces are as large as the buffer allows.
    while (!eof_ && end_ < capacity_) {
      if (!ReadMore()) return Failed();
    }
    const size_t whole = WholeLinesPrefix(Buffered(), eof_);
    if (whole > 0) {
      // When piece() declines, begin_ stays put and the pass ends with true.
      if (!piece(std::string_view(buffer_ + begin_, whole))) return true;
      begin_ += whole;
    }
    if (eof_ && begin_ == end_) return true;
    // Keeps the partial line and moves it to the front. If no whole line was found and the buffer
    // is full, the buffer grows or the pass fails with kLineTooLong.
    if (!MakeRoom()) return Failed();
  }
}

bool ListFileReader::NextLine(std::string_view& raw) {
  if (capacity_ == 0) error_ = EBADF;
  if (error_ != 0) return false;
  // The offset where the LF search resumes, so that bytes already scanned are not scanned again.
  size_t searched = begin_;
  for (;;) {
    const char* data = buffer_;
    const void* lf = std::memchr(data + searched, '\n', end_ - searched);
    if (lf != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - data);
      // The view points into buffer_ and is valid until the next call that refills.
      raw = std::string_view(data + begin_, at - begin_);
      lineOffset_ = base_ + begin_;
      begin_ = at + 1;
      return true;
    }
    if (eof_) {
      // At the end of the file, a last line without LF is returned whole. Nothing left means
      // false.
      if (begin_ == end_) return false;
      raw = std::string_view(data + begin_, end_ - begin_);
      lineOffset_ = base_ + begin_;
      begin_ = end_;
      return true;
    }
    // With begin_ = 100 and end_ = 400, the 300 bytes already scanned are at 0..299 after
    // MakeRoom, so the search resumes at 300.
    searched = end_ - begin_;  // offsets move to the buffer's start on refill
    if (!Refill()) return false;
  }
}

bool ListFileReader::NextLineNotBlankFirst(std::string_view& raw) {
  if (capacity_ == 0) error_ = EBADF;
  if (error_ != 0) return false;
  for (;;) {
    // The previous window ended inside a line that starts with a blank, so the rest of that line
    // is dropped first.
    if (skipping_) {
      const void* lf = std::memchr(buffer_ + begin_, '\n', end_ - begin_);
      if (lf != nullptr) {
        begin_ = static_cast<size_t>(static_cast<const char*>(lf) - buffer_) + 1;
        skipping_ = false;
      } else {
        begin_ = end_;
      }
    }
    if (!skipping_ && begin_ < end_) {
      const char* data = buffer_;
      // begin_ is always a line start here.
      if (data[begin_] != ' ') return NextLine(raw);
      const size_t hit = FindLineStartNotBlank(data + begin_, end_ - begin_);
      if (hit != kNotFound) {
        // hit is the LF before the wanted line, so begin_ moves to that line's start.
        begin_ += hit + 1;
        return NextLine(raw);
      }
      // Every line that starts before the last byte starts with a blank.
      skipping_ = data[end_ - 1] != '\n';
      // If the last byte is LF, the next refill starts at a line start. Otherwise skipping_, set
      // above, drops the partial line.
      begin_ = end_;
    }
    // Also ends a file whose last line starts with a blank.
    if (eof_) return false;
    if (!Refill()) return false;
  }
}

}  // namespace tallyscope
