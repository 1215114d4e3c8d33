#include "catalog/catalog_flavour.h"

#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/file_bytes.h"

namespace tallyscope {
namespace {

std::string_view FirstNonEmptyLine(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty()) return line;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return {};
}

}  // namespace

CatalogFlavour DetectCatalogFlavour(std::string_view treeBytes, std::string_view listSample) {
  CatalogFlavour flavour;
  flavour.encoding = DetectCatalogEncoding(treeBytes, listSample);
  flavour.paths = PathFlavourOf(HeaderPath(FirstNonEmptyLine(listSample)));
  return flavour;
}

CatalogFlavour DetectCatalogFlavour(const std::string& treeFilePath) {
  std::string tree, list;
  if (!TryReadFilePrefix(treeFilePath, std::string::npos, tree)) tree.clear();
  if (!TryReadFilePrefix(ListFilePathFor(treeFilePath), kListFileSampleBytes, list)) list.clear();
  return DetectCatalogFlavour(tree, list);
}

}  // namespace tallyscope
