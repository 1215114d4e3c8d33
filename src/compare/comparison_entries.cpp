// One folder of the comparison as the compare window lists it: its
// sub-folders and files with both sizes and their states.
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/folder_paths.h"
#include "catalog/text_rules.h"
#include "compare/catalog_comparison.h"
#include "compare/merge_order.h"
#include "compare/section_entries.h"

namespace tallyscope {

// Returns an empty string when that catalog lacks the folder. Otherwise Open is called first so
// that FirstLine has a stream to read. WantedHeader joins that first line with the folder's tree
// path to form the header, and HeaderPath takes the path back out of it.
std::string CatalogComparison::CatalogFolderPath(UnionIndex folder, bool newer) {
  Side& side = newer ? new_ : old_;
  const NodeIndex node = newer ? folders_[folder].newNode : folders_[folder].oldNode;
  if (node == kNoNode) return {};
  side.sections.Open(side.listFile, side.tree, side.flavour);
  const std::string header = WantedHeader(side.sections.FirstLine(),
                                          TreePath(side.tree, node, side.flavour), side.flavour);
  return std::string(HeaderPath(header));
}

// Both section cursors are reopened because ReadSection reads through them. The rows come out in
// two groups: first the sub-folders that no file row has claimed, in child order, then every file
// line of either section, in MergeInOrder order.
std::vector<ComparedEntry> CatalogComparison::Entries(UnionIndex u) {
  const UnionFolder& folder = folders_[u];
  old_.sections.Open(old_.listFile, old_.tree, old_.flavour);
  new_.sections.Open(new_.listFile, new_.tree, new_.flavour);
  SectionEntries oldEntries, newEntries;
  ReadSection(old_, folder.oldNode, oldEntries);
  ReadSection(new_, folder.newNode, newEntries);
  // The catalog's own bytes of each name stay at hand for the main window.
  SectionEntries oldBytes, newBytes;
  // With differing encodings, keys are compared in UTF-8: a non-UTF-8 side keeps its raw text in
  // its bytes copy and converts its entries. With the same encoding, keys stay in catalog bytes
  // and the text lambda converts them only for display.
  if (!SameEncoding()) {
    if (old_.flavour.encoding != TextEncoding::Utf8) {
      oldBytes.text = oldEntries.text;
      oldEntries.text = ToUtf8(oldEntries.text, old_.flavour.encoding);
    }
    if (new_.flavour.encoding != TextEncoding::Utf8) {
      newBytes.text = newEntries.text;
      newEntries.text = ToUtf8(newEntries.text, new_.flavour.encoding);
    }
  }
  for (SectionEntries* entries : {&oldEntries, &newEntries, &oldBytes, &newBytes}) entries->Split();
  // Falls back to the entries' names whenever the bytes copy has no names, as for a side that was
  // already UTF-8.
  const auto catalogName = [](const SectionEntries& entries, const SectionEntries& bytes,
                              int32_t index) {
    return std::string((bytes.names.empty() ? entries : bytes).names[size_t(index)]);
  };
  const auto text = [this](const Side& side, std::string_view keyForm) {
    return SameEncoding() ? Display(side, keyForm) : std::string(keyForm);
  };

  // Sub-folders by key, so that an archive's file row can open its folder.
  std::unordered_map<std::string, UnionIndex> childByKey;
  // Marks children that a file row has already taken, such as an archive listed both as a file and
  // as a folder, so that the folder loop below does not list them twice.
  std::vector<char> shownAsFile(size_t(folder.childCount), 0);
  for (int row = 0; row < folder.childCount; ++row) {
    const UnionIndex child = folder.firstChild + row;
    const UnionFolder& f = folders_[child];
    const Side& side = f.newNode != kNoNode ? new_ : old_;
    std::string scratch;
    const std::string_view key =
        Key(side, NodeName(side.tree, f.newNode != kNoNode ? f.newNode : f.oldNode), scratch);
    // try_emplace keeps the first child when two sub-folders share a key.
    childByKey.try_emplace(std::string(key), child);
  }

  std::vector<ComparedEntry> files;
  for (const MergedPair& pair : MergeInOrder(oldEntries.names, newEntries.names)) {
    ComparedEntry entry;
    const bool inOld = pair.oldIndex >= 0, inNew = pair.newIndex >= 0;
    const std::string_view key =
        inNew ? newEntries.names[pair.newIndex] : oldEntries.names[pair.oldIndex];
    entry.name = inNew ? text(new_, key) : text(old_, key);
    entry.catalogName = inNew ? catalogName(newEntries, newBytes, pair.newIndex)
                              : catalogName(oldEntries, oldBytes, pair.oldIndex);
    if (inOld) entry.oldSize = text(old_, oldEntries.sizes[pair.oldIndex]);
    if (inNew) entry.newSize = text(new_, newEntries.sizes[pair.newIndex]);
    // A pair {3, -1} exists only in the older section, so it is Removed. A pair in both sections
    // is Changed when the size texts differ or FiguresDiffer reports a difference in the exact
    // figures.
    entry.state = !inOld   ? EntryState::Added
                  : !inNew ? EntryState::Removed
                  : oldEntries.sizes[pair.oldIndex] != newEntries.sizes[pair.newIndex] ||
                          FiguresDiffer(FileFigures(old_, folder.oldNode, size_t(pair.oldIndex)),
                                        FileFigures(new_, folder.newNode, size_t(pair.newIndex)))
                      ? EntryState::Changed
                      : EntryState::Unchanged;
    // A file row whose key names a sub-folder links to that folder. An otherwise unchanged row
    // takes the folder's own state, so an archive with changes inside shows as changed.
    if (const auto it = childByKey.find(std::string(key)); it != childByKey.end()) {
      entry.node = it->second;
      shownAsFile[size_t(it->second - folder.firstChild)] = 1;
      if (entry.state == EntryState::Unchanged) entry.state = folders_[it->second].state;
    }
    files.push_back(std::move(entry));
  }

  std::vector<ComparedEntry> entries;
  entries.reserve(size_t(folder.childCount) + files.size());
  for (int row = 0; row < folder.childCount; ++row) {
    if (shownAsFile[size_t(row)]) continue;
    const UnionIndex child = folder.firstChild + row;
    ComparedEntry entry;
    entry.name = Name(child);
    const UnionFolder& f = folders_[child];
    entry.catalogName =
        f.newNode != kNoNode ? NodeName(new_.tree, f.newNode) : NodeName(old_.tree, f.oldNode);
    entry.isFolder = true;
    entry.node = child;
    entry.state = folders_[child].state;
    entry.oldSize = OldSize(child);
    entry.newSize = NewSize(child);
    entries.push_back(std::move(entry));
  }
  for (ComparedEntry& entry : files) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace tallyscope
