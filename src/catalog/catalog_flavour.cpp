/*
 * Decides a catalog's encoding and path flavour. The path flavour always comes from the path on
 * the first header line of a list-file sample, and the encoding from tree bytes already in memory
 * or from the tree file read by its name.
 */
#include "catalog/catalog_flavour.h"

#include "catalog/catalog_file.h"
#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/list_file_reader.h"

namespace tallyscope {
CatalogFlavour DetectCatalogFlavour(std::string_view treeBytes, std::string_view listSample) {
  CatalogFlavour flavour;
  flavour.encoding = DetectCatalogEncoding(treeBytes, listSample);
  flavour.paths = PathFlavourOf(HeaderPath(FirstHeaderLine(listSample)));
  return flavour;
}

CatalogFlavour DetectCatalogFlavourOfTreeFile(const std::string& treeFilePath,
                                              std::string_view listSample) {
  CatalogFlavour flavour;
  // UTF-8 needs both the tree file and the sample to pass; the sample may end mid-character, since
  // it is a cut prefix.
  flavour.encoding = IsTreeFileUtf8(treeFilePath) && IsValidUtf8(listSample, /*allowTruncatedTail=*/true)
                         ? TextEncoding::Utf8
                         : TextEncoding::Gb18030;
  flavour.paths = PathFlavourOf(HeaderPath(FirstHeaderLine(listSample)));
  return flavour;
}

CatalogFlavour DetectCatalogFlavour(const std::string& treeFilePath) {
  std::string list;
  // A list file that cannot be read leaves an empty sample rather than failing the detection.
  if (ReadCatalogFilePrefix(ListFilePathFor(treeFilePath), kListFileSampleBytes, list) != 0) {
    list.clear();
  }
  return DetectCatalogFlavourOfTreeFile(treeFilePath, list);
}

}  // namespace tallyscope
