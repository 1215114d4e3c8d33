#include "catalog/catalog_flavour.h"

#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/catalog_file.h"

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

CatalogFlavour DetectCatalogFlavourOfTreeFile(const std::string& treeFilePath,
                                              std::string_view listSample) {
  CatalogFlavour flavour;
  flavour.encoding = IsTreeFileUtf8(treeFilePath) && IsValidUtf8(listSample, /*allowTruncatedTail=*/true)
                         ? TextEncoding::Utf8
                         : TextEncoding::Gb18030;
  flavour.paths = PathFlavourOf(HeaderPath(FirstNonEmptyLine(listSample)));
  return flavour;
}

CatalogFlavour DetectCatalogFlavour(const std::string& treeFilePath) {
  std::string list;
  if (ReadCatalogFilePrefix(ListFilePathFor(treeFilePath), kListFileSampleBytes, list) != 0) {
    list.clear();
  }
  return DetectCatalogFlavourOfTreeFile(treeFilePath, list);
}

}  // namespace tallyscope
