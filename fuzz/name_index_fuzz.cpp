// The name index reader on damaged index files. An index is built from the
// input's first part (one name per line, lines starting with '/' being folder
// headers), then the rest of the input overwrites bytes of it (each edit five
// bytes: a 32-bit offset and the new byte). Fuzzing builds skip the
// checksums, so the damage reaches every table. Opening refuses the file or
// gives an index whose candidates and offsets stay within the list file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "collection/name_index.h"
#include "fuzz_support.h"

using tallyscope::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find(std::string_view("\0|", 2));
  const std::string_view names = input.substr(0, split);
  const std::string_view edits =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 2);

  IndexedCatalog catalog;
  catalog.treeFile = "/fuzz/catalog.KT";
  catalog.tree = {100, 1, 2, 3};
  NameIndexBuilder builder;
  uint64_t offset = 0;
  size_t at = 0;
  while (at < names.size()) {
    size_t end = names.find('\n', at);
    if (end == std::string_view::npos) end = names.size();
    const std::string_view line = names.substr(at, end - at);
    builder.AddLine(offset, !line.empty() && line.front() == '/', line);
    offset += line.size() + 2;
    at = end + 1;
  }
  catalog.list = {offset, 4, 5, 6};
  std::string bytes = builder.Serialise(catalog, offset);
  for (size_t e = 0; e + 5 <= edits.size(); e += 5) {
    uint32_t where = 0;
    std::memcpy(&where, edits.data() + e, 4);
    if (!bytes.empty()) bytes[where % bytes.size()] = edits[e + 4];
  }
  // A few edits may also cut the file short.
  if (edits.size() % 5 == 1 && !bytes.empty()) bytes.resize(uint8_t(edits.back()) % bytes.size());

  const std::string indexPath = tallyscope::fuzz::ScratchFolder() + "/index";
  tallyscope::fuzz::WriteScratchFile(indexPath, bytes);

  const std::unique_ptr<NameIndex> index = NameIndex::Open(indexPath, catalog);
  if (!index) return 0;
  for (uint32_t block = 0; block < index->blockCount(); ++block) {
    Check(index->BlockBegin(block) <= index->BlockEnd(block));
    Check(index->BlockEnd(block) <= offset);
    Check(index->FoldersBefore(block) <= index->folderCount());
  }
  for (uint32_t folder = 0; folder < index->folderCount(); ++folder) {
    Check(index->FolderOffset(folder) <= offset);
  }
  for (const std::string_view pattern : {names.substr(0, 8), names.substr(names.size() / 2, 5),
                                         std::string_view("abc*def")}) {
    const std::optional<std::vector<uint32_t>> blocks =
        index->Candidates(PatternTrigrams(pattern, true));
    if (!blocks) continue;
    uint32_t previous = 0;
    for (size_t k = 0; k < blocks->size(); ++k) {
      Check((*blocks)[k] < index->blockCount());
      Check(k == 0 || (*blocks)[k] >= previous);
      previous = (*blocks)[k];
    }
  }
  return 0;
}
