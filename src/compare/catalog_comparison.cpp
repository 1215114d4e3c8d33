/*
 * Loads two catalogs and pairs their folders into one union tree. Open loads each side's tree (its
 * flavour judged from the tree bytes and a sample of the list file), then both records, then
 * PairFolders. PairFolders walks the union breadth first and merges each paired folder's children
 * by name key. The accessors read a union folder's old and new nodes and give names and size texts
 * in UTF-8, each converted from its own side's encoding.
 */
#include "compare/catalog_comparison.h"

#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/folder_paths.h"
#include "catalog/tree_file.h"
#include "compare/merge_order.h"
#include "compare/section_entries.h"

namespace tallyscope {

CatalogComparison::CatalogComparison() = default;
CatalogComparison::~CatalogComparison() = default;

void CatalogComparison::LoadSide(const std::string& treeFile, Side& side) {
  side.treeFile = treeFile;
  side.listFile = ListFilePathFor(treeFile);
  std::string bytes = ReadTreeFile(treeFile);
  std::string listSample;
  // An unreadable list file leaves the sample empty, so the flavour rests on the tree bytes alone.
  if (!TryReadFilePrefix(side.listFile, kListFileSampleBytes, listSample)) listSample.clear();
  side.flavour = DetectCatalogFlavour(bytes, listSample);
  // Cleared first so that a side reused by a later Open starts from an empty tree.
  side.tree.Clear();
  try {
    LoadTreeBytes(std::move(bytes), side.tree);
  } catch (const CatalogError& error) {
    // With two tree files the message must say which one; it quotes the bad
    // line in the catalog's bytes.
    throw CatalogError(treeFile + ": " + ToUtf8(error.what(), side.flavour.encoding));
  }
  // An empty tree would leave no node 0 for union folder 0 to pair.
  if (side.tree.Empty()) throw CatalogError("Tree file \"" + treeFile + "\" holds no folder");
}

void CatalogComparison::LoadRecord(Side& side) {
  side.record = LoadCatalogRecord(side.treeFile);
  // The record is tied to the list file; a tree file replaced on its own
  // shows in the number of folders.
  if (side.record.Loaded() && side.record.record.folders.size() != size_t(side.tree.Size())) {
    side.record.state = RecordState::Ignored;
    side.record.message = "The record \"" + AbsolutePath(RecordFilePathFor(side.treeFile)) +
                          "\" does not match the tree file and is ignored";
    side.record.record = CatalogRecord();
  }
  // Records ignored here or by the loader both add their message; Open clears the list before
  // loading the two records.
  if (side.record.state == RecordState::Ignored) recordMessages_.push_back(side.record.message);
}

const RecordEntry* CatalogComparison::FileFigures(const Side& side, NodeIndex node,
                                                  size_t line) const {
  // Figures come only when both sides have records, so figures known on one side alone never mark
  // a file as changed.
  if (!Exact() || node == kNoNode) return nullptr;
  const CatalogRecord& record = side.record.record;
  // The files of node n start at firstFile[n]; a line past the node's recorded count yields null
  // instead of reaching into the next folder's files.
  if (line >= record.FileCount(size_t(node))) return nullptr;
  return &record.files[record.firstFile[size_t(node)] + line];
}

const RecordEntry* CatalogComparison::FolderFigures(const Side& side, NodeIndex node) const {
  if (!Exact() || node == kNoNode) return nullptr;
  return &side.record.record.folders[size_t(node)];
}

bool CatalogComparison::FiguresDiffer(const RecordEntry* a, const RecordEntry* b) {
  // A null on either side means unknown, and unknown never counts as different.
  return a != nullptr && b != nullptr && (a->size != b->size || a->modifiedNs != b->modifiedNs);
}

void CatalogComparison::Open(const std::string& oldTreeFile, const std::string& newTreeFile) {
  folders_.clear();
  LoadSide(oldTreeFile, old_);
  LoadSide(newTreeFile, new_);
  // Records are loaded only after both trees, because LoadRecord checks a record's folder count
  // against its tree's size.
  recordMessages_.clear();
  LoadRecord(old_);
  LoadRecord(new_);
  PairFolders();
}

std::string_view CatalogComparison::Key(const Side& side, std::string_view name,
                                        std::string& scratch) const {
  // With one encoding the raw bytes serve as the key, without a copy; otherwise the converted text
  // lives in scratch, which must outlive the returned view.
  if (SameEncoding()) return name;
  scratch = ToUtf8(name, side.flavour.encoding);
  return scratch;
}

std::string CatalogComparison::Display(const Side& side, std::string_view bytes) const {
  return ToUtf8(bytes, side.flavour.encoding);
}

void CatalogComparison::PairFolders() {
  UnionFolder root;
  // Union folder 0 pairs node 0 of each tree, the two catalogued folders.
  root.oldNode = root.newNode = 0;
  folders_.push_back(root);
  std::vector<NodeIndex> oldChildren, newChildren;
  std::vector<std::string> oldScratch, newScratch;
  std::vector<std::string_view> oldKeys, newKeys;
  auto collect = [this](const Side& side, NodeIndex node, std::vector<NodeIndex>& children,
                        std::vector<std::string>& scratch, std::vector<std::string_view>& keys) {
    children.clear();
    keys.clear();
    // A side lacking this folder adds no children, so every merged child then comes from the other
    // side.
    if (node == kNoNode) return;
    for (NodeIndex c = side.tree.FirstChild(node); c != kNoNode; c = side.tree.NextSibling(c)) {
      children.push_back(c);
    }
    // Sized before any key is taken, so no element moves while views into it are collected.
    scratch.resize(children.size());
    for (size_t k = 0; k < children.size(); ++k) {
      keys.push_back(Key(side, NodeName(side.tree, children[k]), scratch[k]));
    }
  };
  // Children get consecutive indexes after their parent's, breadth first.
  for (UnionIndex u = 0; u < Size(); ++u) {
    // A copy, because push_back below may reallocate folders_.
    const UnionFolder folder = folders_[u];
    collect(old_, folder.oldNode, oldChildren, oldScratch, oldKeys);
    collect(new_, folder.newNode, newChildren, newScratch, newKeys);
    const std::vector<MergedPair> merged = MergeInOrder(oldKeys, newKeys);
    // Read before the children are pushed, so they take the next indexes: a root with three
    // children gets firstChild 1 and children 1 to 3.
    folders_[u].firstChild = Size();
    folders_[u].childCount = static_cast<int32_t>(merged.size());
    for (const MergedPair& pair : merged) {
      UnionFolder child;
      child.oldNode = pair.oldIndex < 0 ? kNoNode : oldChildren[pair.oldIndex];
      child.newNode = pair.newIndex < 0 ? kNoNode : newChildren[pair.newIndex];
      child.parent = u;
      // A child missing from the older tree is Added, one missing from the newer tree is Removed;
      // Changed is left for Run.
      child.state = child.oldNode == kNoNode   ? EntryState::Added
                    : child.newNode == kNoNode ? EntryState::Removed
                                               : EntryState::Unchanged;
      folders_.push_back(child);
    }
  }
}

int CatalogComparison::Row(UnionIndex folder) const {
  const UnionIndex parent = folders_[folder].parent;
  // Siblings are contiguous, so the row is the offset from the parent's firstChild: folder 5 under
  // a parent with firstChild 3 is row 2.
  return parent == kNoUnionFolder ? 0 : folder - folders_[parent].firstChild;
}

std::string CatalogComparison::Name(UnionIndex folder) const {
  const UnionFolder& f = folders_[folder];
  return f.newNode != kNoNode ? Display(new_, NodeName(new_.tree, f.newNode))
                              : Display(old_, NodeName(old_.tree, f.oldNode));
}

std::string CatalogComparison::OldSize(UnionIndex folder) const {
  const NodeIndex node = folders_[folder].oldNode;
  return node == kNoNode ? std::string()
                         : Display(old_, SplitEntryText(old_.tree.Text(node)).sizeText);
}

std::string CatalogComparison::NewSize(UnionIndex folder) const {
  const NodeIndex node = folders_[folder].newNode;
  return node == kNoNode ? std::string()
                         : Display(new_, SplitEntryText(new_.tree.Text(node)).sizeText);
}

std::string CatalogComparison::RelativePath(UnionIndex folder) const {
  std::vector<UnionIndex> chain;
  // The walk stops before folder 0, so the root's name never appears; a folder two levels down
  // gives "A/B/".
  for (UnionIndex at = folder; at > 0; at = folders_[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += Name(*it);
    path += '/';
  }
  return path;
}

void CatalogComparison::ReadSection(Side& side, NodeIndex node, SectionEntries& entries) const {
  // Nothing is added when this side lacks the folder or the cursor finds no section for it.
  if (node == kNoNode || !side.sections.Find(node)) return;
  std::string_view line;
  while (side.sections.NextLine(line)) entries.Add(line);
}

}  // namespace tallyscope
