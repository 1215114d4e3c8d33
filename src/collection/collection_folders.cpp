/*
 * Stores the collection's folder list. CollectionFoldersText writes the escaped header, then one
 * escaped folder per line. ParseCollectionFolders reads such bytes back, unescaping only when the
 * first line is that header, and cuts the result at both size bounds. LoadCollectionFolders reads
 * one byte past the byte bound and passes whether the file was cut. SaveCollectionFolders creates
 * the missing parent folders, then writes the text atomically.
 */
#include "collection/collection_folders.h"

#include <sys/stat.h>

#include <cstdlib>

#include "catalog/atomic_file_writer.h"
#include "catalog/file_bytes.h"
#include "catalog/xdg_folders.h"

namespace tallyscope {
namespace {

constexpr std::string_view kEscapedHeader = "# tallyscope collection folders, escaped";

// In CollectionFoldersText the backslash is handled before this test, so only control bytes and
// DEL reach the "\xNN" form.
bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '\\'; }

// -1 marks a non-hex character, which makes Unescape keep the whole sequence as it is.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\\" and "\xNN" back to their bytes; any other backslash stays as it is,
// so that a hand-edited line loses nothing.
std::string Unescape(std::string_view line) {
  std::string bytes;
  bytes.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    // Example: "a\x0Db" gives 'a', CR, 'b'. "\x0G" is kept as its four bytes, and a backslash at
    // the end of a line stays.
    if (line[i] == '\\' && i + 1 < line.size()) {
      if (line[i + 1] == '\\') {
        bytes += '\\';
        ++i;
        continue;
      }
      // i + 3 < size ensures both hex digits lie within the line.
      if (line[i + 1] == 'x' && i + 3 < line.size()) {
        const int high = HexDigit(line[i + 2]);
        const int low = HexDigit(line[i + 3]);
        if (high >= 0 && low >= 0) {
          bytes += char(high * 16 + low);
          i += 3;
          continue;
        }
      }
    }
    bytes += line[i];
  }
  return bytes;
}

}  // namespace

std::string DefaultCollectionFoldersFile() {
  return XdgConfigHome() + "/tallyscope/collection-folders";
}

std::string CollectionFoldersText(const std::vector<std::string>& folders) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes(kEscapedHeader);
  bytes += '\n';
  for (const std::string& folder : folders) {
    // Empty folders are left out, since reading ignores empty lines anyway.
    if (folder.empty()) continue;
    for (const char c : folder) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '\\') {
        bytes += "\\\\";
      } else if (NeedsEscape(byte)) {
        bytes += "\\x";
        // Example: byte 0x0D is written as "\x0D", with upper-case digits, which HexDigit also
        // reads.
        bytes += kHex[byte >> 4];
        bytes += kHex[byte & 15];
      } else {
        bytes += c;
      }
    }
    bytes += '\n';
  }
  return bytes;
}

std::vector<std::string> ParseCollectionFolders(std::string_view bytes, bool cutShort,
                                                const std::string& file, std::string* message) {
  std::vector<std::string> folders;
  if (message != nullptr) message->clear();
  if (cutShort) {
    // A line cut by the bound is no folder.
    const size_t lastBreak = bytes.find_last_of('\n');
    // Keeps everything up to and including the last LF. A cut file with no LF at all gives no
    // folders.
    bytes = lastBreak == std::string_view::npos ? std::string_view() : bytes.substr(0, lastBreak + 1);
    if (message != nullptr) {
      *message = "The collection folders file \"" + file + "\" is larger than " +
                 std::to_string(kMaxCollectionFoldersBytes >> 20) +
                 " MB; only the folders in its first " +
                 std::to_string(kMaxCollectionFoldersBytes >> 20) + " MB are used";
    }
  }
  bool escaped = false;
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    // The header counts only on the first line, and a trailing CR is allowed there.
    if (first) {
      first = false;
      std::string_view head = line;
      if (!head.empty() && head.back() == '\r') head.remove_suffix(1);
      if (head == kEscapedHeader) {
        escaped = true;
        continue;
      }
    }
    // Escaped files carry a folder's own CR as "\x0D"; older ones may end
    // their lines with CR LF.
    if (!escaped && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // The limit is checked before adding, so exactly kMaxCollectionFolders folders are kept. The
    // message appears only when another non-empty line follows them.
    if (folders.size() == kMaxCollectionFolders) {
      if (message != nullptr) {
        *message = "The collection folders file \"" + file + "\" holds more than " +
                   std::to_string(kMaxCollectionFolders) + " folders; only the first " +
                   std::to_string(kMaxCollectionFolders) + " are used";
      }
      break;
    }
    folders.push_back(escaped ? Unescape(line) : std::string(line));
  }
  return folders;
}

std::vector<std::string> LoadCollectionFolders(const std::string& file, std::string* message) {
  if (message != nullptr) message->clear();
  std::string bytes;
  // One byte beyond the bound tells a file that goes beyond it, without
  // reading (or holding) the rest of it.
  if (file.empty() || !TryReadFilePrefix(file, kMaxCollectionFoldersBytes + 1, bytes)) return {};
  const bool cutShort = bytes.size() > kMaxCollectionFoldersBytes;
  // Trimmed back to the bound. The parse then drops the line the cut fell in.
  if (cutShort) bytes.resize(kMaxCollectionFoldersBytes);
  return ParseCollectionFolders(bytes, cutShort, file, message);
}

void SaveCollectionFolders(const std::string& file, const std::vector<std::string>& folders) {
  // Starting at index 1 skips the leading slash of an absolute path. Example:
  // "/h/u/tallyscope/collection-folders" tries "/h", "/h/u" and then "/h/u/tallyscope". mkdir
  // failures are ignored, and SaveBytesAtomically reports any that matter.
  for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    ::mkdir(file.substr(0, at).c_str(), 0700);  // an existing level is fine
  }
  SaveBytesAtomically(file, CollectionFoldersText(folders));
}

}  // namespace tallyscope
