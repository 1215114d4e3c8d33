/*
 * Gathers a catalog's folder and file counts, total and root size text. The tree file is always
 * read, while the list file is read in full only when no loaded record supplies the counts, and a
 * loaded record's figures replace the counted ones.
 */
#include "catalog/catalog_summary.h"

#include <utility>

#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_tree.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/tree_file.h"

namespace tallyscope {

bool SummarizeCatalog(const std::string& treeFile, const RecordLoad& load,
                      CatalogSummary& summary, std::string& error) {
  std::string tree;
  try {
    tree = ReadTreeFile(treeFile);
  } catch (const CatalogError& failure) {
    error = failure.what();
    return false;
  }
  std::string list;
  const std::string listFile = ListFilePathFor(treeFile);
  if (load.Loaded()) {
    // The record matched the list file a moment ago: its counts stand.
    if (!TryReadFilePrefix(listFile, kListFileSampleBytes, list)) list.clear();
  } else if (const int code = ReadCatalogFile(listFile, UINT64_MAX, /*endAtNul=*/false, list);
             code != 0) {
    error = CatalogFileErrorMessage(listFile, code);
    return false;
  }
  // Only the first kListFileSampleBytes of the list feed detection, whether the list was read
  // whole or sampled; a failed sample leaves it empty.
  summary.encoding = DetectCatalogFlavour(tree, list.substr(0, kListFileSampleBytes)).encoding;
  CatalogTree nodes;
  try {
    LoadTreeBytes(std::move(tree), nodes);
  } catch (const CatalogError&) {
    // The nodes before a bad line count, as the window shows them.
  }
  summary.folders = uint64_t(nodes.Size());
  if (nodes.Size() > 0) summary.sizeText = std::string(SplitEntryText(nodes.Text(0)).sizeText);
  if (load.Loaded()) {
    summary.folders = load.record.folders.size();
    summary.files = load.record.files.size();
    if (!load.record.folders.empty()) summary.bytes = load.record.folders[0].size;
    return true;
  }
  // Without a record, each line whose first byte is a blank counts as a file. Runs of CR and LF
  // are skipped together, so an empty line counts as nothing.
  size_t at = 0;
  while (at < list.size()) {
    if (list[at] == ' ') ++summary.files;
    const size_t end = list.find_first_of("\r\n", at);
    if (end == std::string::npos) break;
    at = list.find_first_not_of("\r\n", end);
    if (at == std::string::npos) break;
  }
  return true;
}

}  // namespace tallyscope
