// The comparison of two catalogs on any bytes: the input holds an older tree
// file, its list file, a newer tree file and its list file, split at "\0|".
// Opening either fails with a message or pairs the trees; a run hands out
// differences within the union of the trees, and every folder's entries can
// be read.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/error_text.h"
#include "compare/catalog_comparison.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& Folder() {
  static const std::string path = [] {
    char folder[] = "/tmp/tallyscope-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    return std::string(folder);
  }();
  return path;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  Check(std::fclose(out) == 0);
}

}  // namespace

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
  WriteFile(Folder() + "/old.KT", parts[0]);
  WriteFile(Folder() + "/old.kl", parts[1]);
  WriteFile(Folder() + "/new.KT", parts[2]);
  WriteFile(Folder() + "/new.kl", parts[3]);

  CatalogComparison comparison;
  try {
    comparison.Open(Folder() + "/old.KT", Folder() + "/new.KT");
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
