// The library's blocks and their facts come from the server: any bytes must
// decode or be refused without harm, and what decodes must come back the
// same when written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/entry_blocks.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Line {
  tallyscope::library::BlockEntry::Kind kind;
  std::string path, name, sizeText, sha256;
  std::optional<int64_t> size, modifiedNs;
  bool operator==(const Line&) const = default;
};

bool Decode(std::string_view entries, std::string_view facts, std::vector<Line>& lines) {
  using tallyscope::library::BlockEntry;
  return tallyscope::library::ForEachBlockEntry(
      entries,
      [&](const BlockEntry& e) {
        Line line{e.kind, std::string(e.path), std::string(e.name), std::string(e.sizeText),
                  std::string(e.facts.sha256), e.facts.size, e.facts.modifiedNs};
        // A skipped line is written with no facts.
        if (e.kind == BlockEntry::Kind::Skipped) line = Line{e.kind, {}, {}, {}, {}, {}, {}};
        lines.push_back(std::move(line));
      },
      facts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope::library;
  if (size == 0) return 0;
  // The first byte says where the entries end and the facts begin.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = bytes.size() * data[0] / 255;
  const std::string_view entries = bytes.substr(0, split);
  const std::string_view facts = bytes.substr(split);
  std::vector<Line> lines;
  if (!Decode(entries, facts, lines)) return 0;

  const bool withFacts = !facts.empty();
  std::vector<LibraryBlock> blocks;
  EntryBlockWriter writer([&](const LibraryBlock& block) { blocks.push_back(block); }, withFacts);
  for (const Line& line : lines) {
    LineFacts f;
    f.size = line.size;
    f.modifiedNs = line.modifiedNs;
    f.sha256 = line.sha256;
    if (line.kind == BlockEntry::Kind::Header) {
      writer.AddHeader(line.path, line.name, line.sizeText, f);
    } else if (line.kind == BlockEntry::Kind::File) {
      writer.AddFile(line.name, line.sizeText, f);
    } else {
      writer.AddSkipped();
    }
  }
  writer.Finish();
  std::vector<Line> again;
  for (const LibraryBlock& block : blocks) {
    Check(block.facts.empty() != withFacts || block.entries.empty());
    Check(Decode(block.entries, block.facts, again));
  }
  Check(again == lines);
  return 0;
}
