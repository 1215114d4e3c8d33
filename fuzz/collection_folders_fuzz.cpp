// The collection folders file on any bytes, and the round trip of any
// folder names: what is read stays within the bounds, and whatever folders
// are saved (the input split at NUL bytes) read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collection/collection_folders.h"
#include "fuzz_support.h"

using tallyscope::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string message;

  const std::vector<std::string> read = ParseCollectionFolders(input, false, "f", &message);
  Check(read.size() <= kMaxCollectionFolders);
  for (const std::string& folder : read) Check(!folder.empty());
  // What was read saves and reads back as itself.
  Check(ParseCollectionFolders(CollectionFoldersText(read), false, "f", &message) == read);

  std::vector<std::string> names;
  size_t at = 0;
  while (at <= input.size()) {
    size_t end = input.find('\0', at);
    if (end == std::string_view::npos) end = input.size();
    if (end > at) names.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  Check(ParseCollectionFolders(CollectionFoldersText(names), false, "f", &message) == names);
  Check(message.empty());
  return 0;
}
