// The comparison of two catalogs on any bytes: the input holds an older tree
// file, its list file, a newer tree file and its list file, split at "\0|".
// Opening either fails with a message or pairs the trees; a run hands out
// differences within the union of the trees, and every folder's entries can
// be read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/error_text.h"
#include "compare/catalog_comparison.h"
#include "fuzz_support.h"

using tallyscope::fuzz::Check;
using tallyscope::fuzz::ScratchFolder;
using tallyscope::fuzz::WriteScratchFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (parts.size() < 3) {
    const size_t split = input.find(std::string_view("\0|", 2), at);
    if (split == std::string_view::npos) break;
    parts.push_back(input.substr(at, split - at));
    at = split + 2;
  }
  parts.push_back(input.substr(at));
  parts.resize(4);
  WriteScratchFile(ScratchFolder() + "/old.KT", parts[0]);
  WriteScratchFile(ScratchFolder() + "/old.kl", parts[1]);
  WriteScratchFile(ScratchFolder() + "/new.KT", parts[2]);
  WriteScratchFile(ScratchFolder() + "/new.kl", parts[3]);

  CatalogComparison comparison;
  try {
    comparison.Open(ScratchFolder() + "/old.KT", ScratchFolder() + "/new.KT");
  } catch (const CatalogError& error) {
    Check(error.what()[0] != '\0');
    return 0;
  }
  Check(comparison.Size() > 0);
  for (UnionIndex folder = 1; folder < comparison.Size(); ++folder) {
    const UnionIndex parent = comparison.Parent(folder);
    Check(parent < folder);
    Check(comparison.Child(parent, comparison.Row(folder)) == folder);
  }
  try {
    comparison.Run([&](const Difference& difference) {
      Check(difference.folder < comparison.Size());
      Check(!difference.isFolder || difference.node < comparison.Size());
    });
    for (UnionIndex folder = 0; folder < comparison.Size() && folder < 64; ++folder) {
      (void)comparison.Entries(folder);
      (void)comparison.RelativePath(folder);
      (void)comparison.CatalogFolderPath(folder, true);
      (void)comparison.CatalogFolderPath(folder, false);
    }
  } catch (const CatalogError& error) {
    Check(error.what()[0] != '\0');
  }
  return 0;
}
