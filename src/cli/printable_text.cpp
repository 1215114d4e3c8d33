/*
 * Rewrites output bytes for display on a terminal. ASCII controls other than TAB and LF, DEL and
 * the C1 controls become '?', bytes that are not valid UTF-8 become U+FFFD, and everything else
 * passes unchanged. PrintableFilter holds a character cut at the end of one Append and joins it to
 * the next one; Finish turns whatever is still held into U+FFFD. OpenPrintableStream wraps a
 * descriptor in an fopencookie stream whose write hook runs the filter and whose close hook
 * flushes the held bytes and frees the state.
 */
#include "cli/printable_text.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/encoding.h"

namespace tallyscope::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsControl(unsigned char byte) { return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F; }

// U+0080 to U+009F: C2 80 to C2 9F.
bool IsC1Control(std::string_view character) {
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
         static_cast<unsigned char>(character[1]) < 0xA0;
}

// The first byte at or after at that is not printable ASCII (a control other
// than TAB and LF, DEL, or any byte of a multi-byte character), or the size:
// catalog output is mostly ASCII, and this runs over every byte printed.
size_t SkipPlainAscii(std::string_view text, size_t at) {
#if defined(__SSE2__)
  // SSE2 tests 16 bytes at a time; the scalar loop below handles the tail shorter than 16 and the
  // whole text in builds without SSE2.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // Signed: bytes from 0x80 up are negative, so below ' ' too.
    const __m128i low = _mm_cmplt_epi8(bytes, space);
    const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, lineFeed));
    // special marks bytes below space that are not TAB or LF, and DEL; bytes from 0x80 fall in
    // low, so the first non-ASCII byte also ends the scan.
    const __m128i special = _mm_or_si128(_mm_andnot_si128(kept, low), _mm_cmpeq_epi8(bytes, del));
    if (const unsigned mask = unsigned(_mm_movemask_epi8(special)); mask != 0) {
      // movemask puts byte k's flag in bit k, so the lowest set bit is the offset: a mask of
      // 0b1000 returns at + 3.
      return at + size_t(__builtin_ctz(mask));
    }
  }
#endif
  for (; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80 || IsControl(byte)) return at;
  }
  return at;
}

// Plain bytes are copied in runs from plainStart to at by flushPlain, and a run is flushed only
// before a replacement or at the end. A valid but incomplete sequence at the very end goes to
// pending, and nothing after it is written.
void AppendComplete(std::string_view text, std::string& out, std::string& pending) {
  size_t plainStart = 0;
  size_t at = 0;
  const auto flushPlain = [&] { out.append(text.substr(plainStart, at - plainStart)); };
  while ((at = SkipPlainAscii(text, at)) < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (IsControl(byte)) {
        flushPlain();
        out += '?';
        plainStart = at + 1;
      }
      ++at;
      continue;
    }
    // A length of 0 is treated as no complete character starting at at.
    const size_t length = Utf8CharacterLength(text, at);
    // Only the last three bytes can be a character cut short.
    if (length == 0 && text.size() - at < 4 &&
        IsValidUtf8(text.substr(at), /*allowTruncatedTail=*/true)) {
      // E.g. text ending in E4 B8, the start of a three-byte character, is held for the next
      // Append instead of being replaced.
      flushPlain();
      pending.assign(text.substr(at));
      return;
    }
    // An invalid byte is replaced alone and the scan resumes at the next byte; a C1 control, C2 80
    // to C2 9F, is valid UTF-8 but becomes a single '?'.
    if (length == 0 || IsC1Control(text.substr(at, length))) {
      flushPlain();
      if (length == 0) {
        out += kReplacement;
        ++at;
      } else {
        out += '?';
        at += length;
      }
      plainStart = at;
      continue;
    }
    at += length;
  }
  flushPlain();
}

// Loops over short writes and retries on EINTR; any other failure returns -1 with errno as write
// left it.
ssize_t WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    bytes.remove_prefix(size_t(written));
  }
  return 0;
}

struct StreamState {
  int fd;
  PrintableFilter filter;
  std::string out;
};

// Reports size on success even when the filtered bytes differ in number, since stdio counts the
// bytes it handed over; -1 tells stdio the write failed.
ssize_t StreamWrite(void* cookie, const char* data, size_t size) {
  auto* state = static_cast<StreamState*>(cookie);
  // With nothing held and only plain ASCII, the data is written as it is, without a copy into out.
  if (!state->filter.HoldsCutCharacter() && SkipPlainAscii({data, size}, 0) == size) {
    return WriteAll(state->fd, {data, size}) == 0 ? ssize_t(size) : -1;  // nothing to change
  }
  state->out.clear();
  state->filter.Append(std::string_view(data, size), state->out);
  return WriteAll(state->fd, state->out) == 0 ? ssize_t(size) : -1;
}

// Runs on fclose: the held bytes of a character cut at the very end are written as U+FFFD, then
// the state is freed; a failed write makes fclose return EOF.
int StreamClose(void* cookie) {
  auto* state = static_cast<StreamState*>(cookie);
  state->out.clear();
  state->filter.Finish(state->out);
  const ssize_t result = WriteAll(state->fd, state->out);
  delete state;
  return result == 0 ? 0 : EOF;
}

}  // namespace

void PrintableFilter::Append(std::string_view bytes, std::string& out) {
  if (pending_.empty()) {
    AppendComplete(bytes, out, pending_);
    return;
  }
  // Rare (a character cut between two writes): a copy costs nothing here.
  std::string joined = std::move(pending_);
  pending_.clear();
  joined.append(bytes);
  AppendComplete(joined, out, pending_);
}

void PrintableFilter::Finish(std::string& out) {
  // One U+FFFD for each held byte: two held bytes, such as E4 B8, become two replacement
  // characters.
  for (size_t k = 0; k < pending_.size(); ++k) out += kReplacement;
  pending_.clear();
}

// One-shot form: a character cut at the end is replaced, not held.
std::string PrintableText(std::string_view bytes) {
  PrintableFilter filter;
  std::string out;
  filter.Append(bytes, out);
  filter.Finish(out);
  return out;
}

FILE* OpenPrintableStream(int fd) {
  // The stream owns state from here on; StreamClose deletes it, or the branch below does if
  // fopencookie fails.
  auto* state = new StreamState{fd, {}, {}};
  FILE* stream = ::fopencookie(state, "w", {nullptr, StreamWrite, nullptr, StreamClose});
  if (stream == nullptr) {
    delete state;
    return nullptr;
  }
  // stderr is unbuffered so messages appear at once; a terminal gets line buffering and anything
  // else full BUFSIZ buffering. Each buffer flush is one StreamWrite, which is why a character can
  // be split between writes.
  const int mode = fd == STDERR_FILENO ? _IONBF : ::isatty(fd) ? _IOLBF : _IOFBF;
  std::setvbuf(stream, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
  return stream;
}

}  // namespace tallyscope::cli
