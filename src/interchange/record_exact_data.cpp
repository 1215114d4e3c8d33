/*
 * Supplies the exact size, time and hash an export asks for from a catalog's record, one entry per
 * call. RecordExactData::Find keeps two counters, the folder and the file line within it, and
 * moves them on at each call, so calls must come in record order: a folder (empty name) before its
 * file lines. CatalogExactData loads the record beside a tree file and drops it when its folder
 * count differs from the tree's size.
 */
#include "interchange/record_exact_data.h"

#include "catalog/catalog_tree.h"
#include "catalog/error_text.h"
#include "catalog/tree_file.h"

namespace tallyscope::interchange {
namespace {

ExactData FromRecord(const RecordEntry& entry) {
  ExactData data;
  data.size = entry.size;
  if (entry.modifiedNs != kNoTime) {
    // Floor division, so a time before 1970 keeps its nanoseconds positive.
    int64_t seconds = entry.modifiedNs / 1000000000;
    // Example: -1500000000 ns gives seconds -1 and nanos -500000000, corrected to seconds -2 and
    // nanos 500000000.
    int64_t nanos = entry.modifiedNs % 1000000000;
    if (nanos < 0) {
      --seconds;
      nanos += 1000000000;
    }
    data.mtime = seconds;
    data.mtimeNanos = int32_t(nanos);
  }
  return data;
}

std::string Hex(const Sha256& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Filled in place: a publication asks for a million of them.
  std::string text(2 * hash.size(), '0');
  for (size_t i = 0; i < hash.size(); ++i) {
    // High nibble first: byte 0x3f becomes "3f".
    text[2 * i] = kDigits[hash[i] >> 4];
    text[2 * i + 1] = kDigits[hash[i] & 15];
  }
  return text;
}

}  // namespace

ExactData RecordExactData::Find(std::string_view, std::string_view name) {
  if (name.empty()) {
    // Each empty name opens the next folder and restarts its file line count.
    const size_t folder = folder_++;
    file_ = 0;
    if (folder >= record_.folders.size()) return {};
    // Its size is the byte count its size text rounds (mtree leaves it out).
    return FromRecord(record_.folders[folder]);
  }
  // A file line before any folder, or after the record's folders ran out, gets empty data.
  if (folder_ == 0 || folder_ > record_.folders.size()) return {};
  const size_t folder = folder_ - 1;
  const size_t line = file_++;
  if (line >= record_.FileCount(folder)) return {};
  const size_t index = record_.firstFile[folder] + line;
  ExactData data = FromRecord(record_.files[index]);
  // A hash is given only when the record carries hashes and this file's entry in hashed is present
  // and nonzero.
  if (record_.withHashes && index < record_.hashed.size() && record_.hashed[index] != 0) {
    data.sha256 = Hex(record_.hashes[index]);
  }
  return data;
}

CatalogExactData::CatalogExactData(const std::string& treeFile) : load_(LoadCatalogRecord(treeFile)) {
  if (load_.Loaded()) {
    CatalogTree tree;
    LoadTreeFile(treeFile, tree);
    if (load_.record.folders.size() != size_t(tree.Size())) {
      load_.state = RecordState::Ignored;
      load_.message = "The record \"" + AbsolutePath(RecordFilePathFor(treeFile)) +
                      "\" does not match the tree file and is ignored";
    }
  }
  if (load_.state == RecordState::Ignored) ignored_ = load_.message;
  if (load_.Loaded()) exact_.emplace(load_.record);
}

}  // namespace tallyscope::interchange
