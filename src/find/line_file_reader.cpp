/*
 * Reads a file through one anonymous mapping aligned to 2 MiB and advised for huge pages.
 * ForEachPiece hands its callback the whole lines at the buffer's front, then slides the cut-off
 * tail down before reading on. Grow doubles the buffer when one line does not fit, up to the
 * longest allowed line and its CR LF. Bytes kept by Fill stay at the front, so a later
 * ForEachPiece begins with them.
 */
#include "find/line_file_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "find/catalog_search.h"

namespace tallyscope {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

LineFileReader::LineFileReader(size_t bufferBytes) : capacity_(bufferBytes < 64 ? 64 : bufferBytes) {}

LineFileReader::~LineFileReader() { Release(); }

void LineFileReader::Release() {
  if (region_ != nullptr) ::munmap(region_, regionSize_);
  region_ = nullptr;
  regionSize_ = 0;
  buffer_ = nullptr;
}

bool LineFileReader::Open(const std::string& path) {
  size_ = 0;
  if (const int error = file_.Open(path); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

// Allocates the buffer, or doubles it keeping its bytes.
bool LineFileReader::Grow() {
  // A line and its CR LF fit in the largest buffer; a longer line is refused.
  const size_t capacity =
      buffer_ == nullptr ? capacity_ : std::max(capacity_, std::min(capacity_ * 2, kMaxCatalogLineBytes + 2));
  // One extra huge page lets the buffer start on a 2 MiB boundary inside a mapping that is only
  // page-aligned: a 4 MiB buffer maps 6 MiB.
  const size_t regionSize = RoundUp(capacity, kHugePage) + kHugePage;
  void* region = ::mmap(nullptr, regionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, /*offset=*/0);
  if (region == MAP_FAILED) return false;
  char* buffer = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(region), kHugePage));
  ::madvise(buffer, RoundUp(capacity, kHugePage), MADV_HUGEPAGE);
  // The old bytes are copied before Release unmaps the region that buffer_ points into.
  if (buffer_ != nullptr) std::memcpy(buffer, buffer_, size_);
  Release();
  region_ = region;
  regionSize_ = regionSize;
  buffer_ = buffer;
  capacity_ = capacity;
  return true;
}

// One read into the free end of the buffer.
bool LineFileReader::ReadMore(bool& atEnd) {
  const ssize_t n = file_.Read(buffer_ + size_, capacity_ - size_);
  if (n < 0) return false;
  // A read of zero bytes marks the end of the file.
  atEnd = n == 0;
  size_ += size_t(n);
  return true;
}

bool LineFileReader::Fill(size_t bytes) {
  if (!file_.IsOpen()) {
    errno = EBADF;
    return false;
  }
  bool atEnd = false;
  while (size_ < bytes && !atEnd) {
    if (buffer_ == nullptr || size_ == capacity_) {
      if (!Grow()) return false;
    }
    if (!ReadMore(atEnd)) return false;
  }
  return true;
}

bool LineFileReader::ForEachPiece(const std::function<bool(std::string_view)>& piece) {
  if (!file_.IsOpen()) {
    errno = EBADF;
    return false;
  }
  if (buffer_ == nullptr && !Grow()) return false;
  bool atEnd = false;
  for (;;) {
    while (!atEnd && size_ < capacity_) {
      if (!ReadMore(atEnd)) return false;
    }
    const size_t whole = WholeLinesPrefix(std::string_view(buffer_, size_), atEnd);
    if (whole == 0 && !atEnd) {
      // A line longer than the buffer.
      if (capacity_ >= kMaxCatalogLineBytes + 2) {
        errno = kLineTooLong;
        return false;
      }
      if (!Grow()) return false;
      continue;
    }
    // A false from piece() ends the walk early and is not an error; the partial line left after
    // the piece moves to the front for the next read.
    if (whole > 0 && !piece(std::string_view(buffer_, whole))) return true;
    std::memmove(buffer_, buffer_ + whole, size_ - whole);
    size_ -= whole;
    if (atEnd) return true;
  }
}

}  // namespace tallyscope
