// The mount-table parser on any text: lines are independent, an entry comes
// only from a line with the fields a mountinfo line has, and any entry written
// as a mountinfo line (paths escaped as the kernel escapes them) parses back
// to itself. The label decoder undoes the label links' escapes.
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/mount_table.h"

namespace {

using namespace tallyscope::shell;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(const MountEntry& a, const MountEntry& b) {
  return a.device == b.device && a.mountPoint == b.mountPoint && a.fsType == b.fsType &&
         a.source == b.source;
}

// As the kernel writes paths into mountinfo: blank, tab, newline and backslash
// as octal escapes.
std::string EscapeOctal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<MountEntry> all = ParseMountInfo(text);

  // Line by line gives the same entries.
  std::vector<MountEntry> byLine;
  size_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    for (MountEntry& entry : ParseMountInfo(text.substr(at, end - at))) byLine.push_back(std::move(entry));
    ++lines;
    at = end + 1;
  }
  Check(all.size() == byLine.size() && all.size() <= lines);
  for (size_t k = 0; k < all.size(); ++k) Check(Same(all[k], byLine[k]));

  // Each entry written back as a line parses to itself.
  for (const MountEntry& entry : all) {
    Check(!entry.fsType.empty() && entry.fsType.find(' ') == std::string::npos);
    if (entry.source.empty() || entry.fsType.find('\n') != std::string::npos) continue;
    char device[32];
    std::snprintf(device, sizeof device, "%u:%u", major(entry.device), minor(entry.device));
    const std::string line = "36 35 " + std::string(device) + " / " + EscapeOctal(entry.mountPoint) +
                             " rw,noatime shared:1 - " + entry.fsType + " " + EscapeOctal(entry.source) +
                             " rw\n";
    const std::vector<MountEntry> again = ParseMountInfo(line);
    Check(again.size() == 1 && Same(again[0], entry));
  }

  // Label escapes: any bytes escaped as \xNN come back; the decoder never
  // makes a name longer.
  const std::string decoded = DecodeLabelEscapes(text);
  Check(decoded.size() <= text.size());
  std::string escaped;
  for (const char c : text) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
    escaped += escape;
  }
  Check(DecodeLabelEscapes(escaped) == text);
  return 0;
}
