// A folder's section of any list file, found with and without the listing
// index, against the reading rule followed line by line; and the list-file
// reader with a small buffer, so that lines run across its ends and make it
// grow, against the file's lines.
//
// Input: one control byte (flavour, buffer size), then the list file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "browser/folder_section.h"
#include "browser/list_file_index.h"
#include "catalog/folder_paths.h"
#include "catalog/list_file_reader.h"

namespace {

using namespace tallyscope;

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& ListPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/tallyscope-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    return std::string(folder) + "/list.kl";
  }();
  return path;
}

void WriteList(std::string_view bytes) {
  // A new file each time, so that the index sees another file's identity.
  const std::string temporary = ListPath() + ".new";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  Check(std::fclose(out) == 0);
  Check(std::rename(temporary.c_str(), ListPath().c_str()) == 0);
}

// Raw lines (LF removed, CRs kept) with their offsets, as the file holds them.
struct RawLine {
  std::string_view text;
  uint64_t offset;
};

std::vector<RawLine> RawLines(std::string_view bytes) {
  std::vector<RawLine> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back({bytes.substr(at, end - at), at});
    at = end + 1;
  }
  return lines;
}

std::string WithoutCarriageReturns(std::string_view raw) {
  std::string line;
  for (const char byte : raw) {
    if (byte != '\r') line += byte;
  }
  return line;
}

// The rule: the wanted header from the first non-empty line, then the lines
// after its first occurrence up to the first that does not begin with a blank.
std::vector<std::string> ReferenceSection(const std::vector<std::string>& lines,
                                          std::string_view treePath, const CatalogFlavour& flavour) {
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  if (first == lines.size()) return {};
  const std::string wanted = WantedHeader(lines[first], treePath, flavour);
  size_t at = 0;
  while (at < lines.size() && lines[at] != wanted) ++at;
  std::vector<std::string> section;
  for (++at; at < lines.size() && !lines[at].empty() && lines[at][0] == ' '; ++at) {
    section.push_back(lines[at]);
  }
  return section;
}

std::vector<std::string> Section(std::string_view treePath, const CatalogFlavour& flavour,
                                 ListFileIndex* index) {
  std::vector<std::string> section;
  size_t counted = 0;
  const int error = ReadFolderSection(
      ListPath(), treePath, flavour, index,
      [&](std::string_view line) { section.emplace_back(line); },
      [&](size_t count) { counted = count; });
  Check(error == 0);
  Check(counted == section.size());
  return section;
}

void CheckReader(std::string_view bytes, const std::vector<RawLine>& raw, size_t bufferBytes,
                 unsigned control) {
  ListFileReader reader(bufferBytes);
  Check(reader.Open(ListPath()) == 0);
  std::string_view line;
  for (const RawLine& expected : raw) {
    Check(reader.NextLine(line));
    Check(line == expected.text && reader.LineOffset() == expected.offset);
  }
  Check(!reader.NextLine(line) && reader.Error() == 0);

  // The lines that do not begin with a blank, found by skipping.
  reader.Seek(0);
  for (const RawLine& expected : raw) {
    if (!expected.text.empty() && expected.text[0] == ' ') continue;
    Check(reader.NextLineNotBlankFirst(line));
    Check(line == expected.text && reader.LineOffset() == expected.offset);
  }
  Check(!reader.NextLineNotBlankFirst(line) && reader.Error() == 0);

  // Seeking to any line start, then reading on.
  if (!raw.empty()) {
    const RawLine& start = raw[control % raw.size()];
    reader.Seek(start.offset);
    Check(reader.NextLine(line) && line == start.text);
    Check(reader.NextOffset() == std::min<uint64_t>(start.offset + start.text.size() + 1, bytes.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto control = static_cast<unsigned>(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteList(bytes);
  const CatalogFlavour flavour{control & 1 ? PathFlavour::Posix : PathFlavour::Windows,
                               control & 2 ? TextEncoding::Gb18030 : TextEncoding::Utf8};

  const std::vector<RawLine> raw = RawLines(bytes);
  std::vector<std::string> lines;
  for (const RawLine& line : raw) lines.push_back(WithoutCarriageReturns(line.text));

  // Tree paths: the root, every line's rest after the first line and a
  // separator (so real sections are found), and a few that are no section.
  std::vector<std::string> paths{""};
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  for (const std::string& line : lines) {
    if (first < lines.size() && line.size() > lines[first].size() + 1 &&
        line.starts_with(lines[first])) {
      paths.push_back(line.substr(lines[first].size() + 1));
    }
    if (paths.size() > 12) break;
  }
  paths.push_back("missing");
  paths.push_back(" ");
  // Looked up in the order given, then backwards, with one index learning
  // all the while: a learnt index must give what a fresh read gives.
  ListFileIndex index;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < paths.size(); ++k) {
      const std::string& path = pass == 0 ? paths[k] : paths[paths.size() - 1 - k];
      const std::vector<std::string> expected = ReferenceSection(lines, path, flavour);
      Check(Section(path, flavour, nullptr) == expected);
      Check(Section(path, flavour, &index) == expected);
    }
  }

  CheckReader(bytes, raw, 1 + (control >> 2) % 64, control);
  return 0;
}
