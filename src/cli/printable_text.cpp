#include "cli/printable_text.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>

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

void AppendComplete(std::string_view text, std::string& out, std::string& pending) {
  size_t plainStart = 0;
  size_t at = 0;
  const auto flushPlain = [&] { out.append(text.substr(plainStart, at - plainStart)); };
  while (at < text.size()) {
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
    const size_t length = Utf8CharacterLength(text, at);
    // Only the last three bytes can be a character cut short.
    if (length == 0 && text.size() - at < 4 &&
        IsValidUtf8(text.substr(at), /*allowTruncatedTail=*/true)) {
      flushPlain();
      pending.assign(text.substr(at));
      return;
    }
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

ssize_t StreamWrite(void* cookie, const char* data, size_t size) {
  auto* state = static_cast<StreamState*>(cookie);
  state->out.clear();
  state->filter.Append(std::string_view(data, size), state->out);
  return WriteAll(state->fd, state->out) == 0 ? ssize_t(size) : -1;
}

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
  for (size_t k = 0; k < pending_.size(); ++k) out += kReplacement;
  pending_.clear();
}

std::string PrintableText(std::string_view bytes) {
  PrintableFilter filter;
  std::string out;
  filter.Append(bytes, out);
  filter.Finish(out);
  return out;
}

FILE* OpenPrintableStream(int fd) {
  auto* state = new StreamState{fd, {}, {}};
  FILE* stream = ::fopencookie(state, "w", {nullptr, StreamWrite, nullptr, StreamClose});
  if (stream == nullptr) {
    delete state;
    return nullptr;
  }
  const int mode = fd == STDERR_FILENO ? _IONBF : ::isatty(fd) ? _IOLBF : _IOFBF;
  std::setvbuf(stream, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
  return stream;
}

}  // namespace tallyscope::cli
