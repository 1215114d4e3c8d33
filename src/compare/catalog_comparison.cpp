#include "compare/catalog_comparison.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "browser/folder_paths.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/tree_file.h"
#include "compare/merge_order.h"

namespace tallyscope {

// The file lines of one section, kept when two sections differ.
struct CatalogComparison::SectionEntries {
  std::string text;  // the lines, each followed by LF
  std::vector<std::string_view> names;
  std::vector<std::string_view> sizes;

  void Add(std::string_view line) {
    text += line;
    text += '\n';
  }
  void Split() {
    std::string_view rest = text;
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      const EntryParts parts = SplitEntryText(rest.substr(0, lf));
      names.push_back(parts.name);
      sizes.push_back(parts.sizeText);
      rest.remove_prefix(lf + 1);
    }
  }
};

CatalogComparison::CatalogComparison() = default;
CatalogComparison::~CatalogComparison() = default;

void CatalogComparison::LoadSide(const std::string& treeFile, Side& side) {
  side.treeFile = treeFile;
  side.listFile = ListFilePathFor(treeFile);
  std::string bytes = ReadTreeFile(treeFile);
  std::string listSample;
  if (!TryReadFilePrefix(side.listFile, kListFileSampleBytes, listSample)) listSample.clear();
  side.flavour = DetectCatalogFlavour(bytes, listSample);
  side.tree.Clear();
  try {
    LoadTreeBytes(std::move(bytes), side.tree);
  } catch (const CatalogError& error) {
    // With two tree files the message must say which one; it quotes the bad
    // line in the catalog's bytes.
    throw CatalogError(treeFile + ": " + ToUtf8(error.what(), side.flavour.encoding));
  }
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
  if (side.record.state == RecordState::Ignored) recordMessages_.push_back(side.record.message);
}

const RecordEntry* CatalogComparison::FileFigures(const Side& side, NodeIndex node,
                                                  size_t line) const {
  if (!Exact() || node == kNoNode) return nullptr;
  const CatalogRecord& record = side.record.record;
  if (line >= record.FileCount(size_t(node))) return nullptr;
  return &record.files[record.firstFile[size_t(node)] + line];
}

const RecordEntry* CatalogComparison::FolderFigures(const Side& side, NodeIndex node) const {
  if (!Exact() || node == kNoNode) return nullptr;
  return &side.record.record.folders[size_t(node)];
}

namespace {

bool FiguresDiffer(const RecordEntry* a, const RecordEntry* b) {
  return a != nullptr && b != nullptr && (a->size != b->size || a->modifiedNs != b->modifiedNs);
}

}  // namespace

void CatalogComparison::Open(const std::string& oldTreeFile, const std::string& newTreeFile) {
  folders_.clear();
  LoadSide(oldTreeFile, old_);
  LoadSide(newTreeFile, new_);
  recordMessages_.clear();
  LoadRecord(old_);
  LoadRecord(new_);
  PairFolders();
}

std::string_view CatalogComparison::Key(const Side& side, std::string_view name,
                                        std::string& scratch) const {
  if (SameEncoding()) return name;
  scratch = ToUtf8(name, side.flavour.encoding);
  return scratch;
}

std::string CatalogComparison::Display(const Side& side, std::string_view bytes) const {
  return ToUtf8(bytes, side.flavour.encoding);
}

void CatalogComparison::PairFolders() {
  UnionFolder root;
  root.oldNode = root.newNode = 0;
  folders_.push_back(root);
  std::vector<NodeIndex> oldChildren, newChildren;
  std::vector<std::string> oldScratch, newScratch;
  std::vector<std::string_view> oldKeys, newKeys;
  auto collect = [this](const Side& side, NodeIndex node, std::vector<NodeIndex>& children,
                        std::vector<std::string>& scratch, std::vector<std::string_view>& keys) {
    children.clear();
    keys.clear();
    if (node == kNoNode) return;
    for (NodeIndex c = side.tree.FirstChild(node); c != kNoNode; c = side.tree.NextSibling(c)) {
      children.push_back(c);
    }
    scratch.resize(children.size());
    for (size_t k = 0; k < children.size(); ++k) {
      keys.push_back(Key(side, NodeName(side.tree, children[k]), scratch[k]));
    }
  };
  // Children get consecutive indexes after their parent's, breadth first.
  for (UnionIndex u = 0; u < Size(); ++u) {
    const UnionFolder folder = folders_[u];
    collect(old_, folder.oldNode, oldChildren, oldScratch, oldKeys);
    collect(new_, folder.newNode, newChildren, newScratch, newKeys);
    const std::vector<MergedPair> merged = MergeInOrder(oldKeys, newKeys);
    folders_[u].firstChild = Size();
    folders_[u].childCount = static_cast<int32_t>(merged.size());
    for (const MergedPair& pair : merged) {
      UnionFolder child;
      child.oldNode = pair.oldIndex < 0 ? kNoNode : oldChildren[pair.oldIndex];
      child.newNode = pair.newIndex < 0 ? kNoNode : newChildren[pair.newIndex];
      child.parent = u;
      child.state = child.oldNode == kNoNode   ? EntryState::Added
                    : child.newNode == kNoNode ? EntryState::Removed
                                               : EntryState::Unchanged;
      folders_.push_back(child);
    }
  }
}

int CatalogComparison::Row(UnionIndex folder) const {
  const UnionIndex parent = folders_[folder].parent;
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
  for (UnionIndex at = folder; at > 0; at = folders_[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += Name(*it);
    path += '/';
  }
  return path;
}

void CatalogComparison::ReadSection(Side& side, NodeIndex node, SectionEntries& entries) const {
  if (node == kNoNode || !side.sections.Find(node)) return;
  std::string_view line;
  while (side.sections.NextLine(line)) entries.Add(line);
}

// The work of Run on one folder present in both catalogs.
class CatalogComparison::FolderRun {
 public:
  FolderRun(CatalogComparison& comparison, const std::function<void(const Difference&)>& sink,
            ComparisonSummary& summary)
      : c_(comparison), sink_(sink), summary_(summary) {}

  void Compare(UnionIndex u) {
    u_ = u;
    oldReported_.clear();
    newReported_.clear();
    ReportSubFolders();
    CompareFiles();
  }

 private:
  void Emit(ChangeKind kind, bool isFolder, UnionIndex node, std::string_view name,
            std::string_view oldSize, std::string_view newSize,
            const RecordEntry* oldFigures = nullptr, const RecordEntry* newFigures = nullptr) {
    Difference d;
    d.oldFigures = oldFigures;
    d.newFigures = newFigures;
    d.kind = kind;
    d.isFolder = isFolder;
    d.folder = u_;
    d.node = node;
    d.name = name;
    d.oldSize = oldSize;
    d.newSize = newSize;
    DifferenceCounts& counts = c_.folders_[u_].counts;
    switch (kind) {
      case ChangeKind::Added:
        ++counts.added;
        ++(isFolder ? summary_.addedFolders : summary_.addedFiles);
        break;
      case ChangeKind::Removed:
        ++counts.removed;
        ++(isFolder ? summary_.removedFolders : summary_.removedFiles);
        break;
      case ChangeKind::Changed:
        ++counts.changed;
        ++summary_.changedFiles;
        break;
    }
    sink_(d);
  }

  // Names of catalog text to UTF-8 for a line; the key form already is UTF-8
  // when the encodings differ.
  std::string Text(const Side& side, std::string_view keyForm) const {
    return c_.SameEncoding() ? c_.Display(side, keyForm) : std::string(keyForm);
  }

  void ReportSubFolders() {
    const UnionFolder& folder = c_.folders_[u_];
    for (int row = 0; row < folder.childCount; ++row) {
      const UnionIndex child = folder.firstChild + row;
      const UnionFolder& f = c_.folders_[child];
      if (f.state != EntryState::Added && f.state != EntryState::Removed) continue;
      const bool added = f.state == EntryState::Added;
      const Side& side = added ? c_.new_ : c_.old_;
      const NodeIndex node = added ? f.newNode : f.oldNode;
      const std::string_view name = NodeName(side.tree, node);
      std::string scratch;
      (added ? newReported_ : oldReported_).emplace(c_.Key(side, name, scratch));
      const std::string size = c_.Display(side, SplitEntryText(side.tree.Text(node)).sizeText);
      const RecordEntry* figures = c_.FolderFigures(side, node);
      Emit(added ? ChangeKind::Added : ChangeKind::Removed, true, child, c_.Display(side, name),
           added ? std::string_view() : size, added ? size : std::string_view(),
           added ? nullptr : figures, added ? figures : nullptr);
    }
  }

  void CompareFiles() {
    const UnionFolder& folder = c_.folders_[u_];
    SectionEntries oldEntries, newEntries;
    // Lines before the first difference, skipped in both sections.
    size_t skipped = 0;
    const auto oldFigures = [&](size_t line) {
      return c_.FileFigures(c_.old_, folder.oldNode, line);
    };
    const auto newFigures = [&](size_t line) {
      return c_.FileFigures(c_.new_, folder.newNode, line);
    };
    if (c_.SameEncoding()) {
      // Most folders are unchanged: their sections are compared line by line
      // as they stream by, and kept only from the first difference on.
      const bool oldFound = c_.old_.sections.Find(folder.oldNode);
      const bool newFound = c_.new_.sections.Find(folder.newNode);
      std::string_view oldLine, newLine;
      bool oldMore = oldFound && c_.old_.sections.NextLine(oldLine);
      bool newMore = newFound && c_.new_.sections.NextLine(newLine);
      while (oldMore && newMore && oldLine == newLine &&
             !FiguresDiffer(oldFigures(skipped), newFigures(skipped))) {
        ++skipped;
        oldMore = c_.old_.sections.NextLine(oldLine);
        newMore = c_.new_.sections.NextLine(newLine);
      }
      if (!oldMore && !newMore) return;
      if (oldMore) {
        oldEntries.Add(oldLine);
        while (c_.old_.sections.NextLine(oldLine)) oldEntries.Add(oldLine);
      }
      if (newMore) {
        newEntries.Add(newLine);
        while (c_.new_.sections.NextLine(newLine)) newEntries.Add(newLine);
      }
    } else {
      c_.ReadSection(c_.old_, folder.oldNode, oldEntries);
      c_.ReadSection(c_.new_, folder.newNode, newEntries);
      for (SectionEntries* entries : {&oldEntries, &newEntries}) {
        const Side& side = entries == &oldEntries ? c_.old_ : c_.new_;
        if (side.flavour.encoding != TextEncoding::Utf8) {
          entries->text = ToUtf8(entries->text, side.flavour.encoding);
        }
      }
    }
    oldEntries.Split();
    newEntries.Split();
    const std::vector<MergedPair> merged = MergeInOrder(oldEntries.names, newEntries.names);
    const auto reported = [](const std::unordered_set<std::string>& names, std::string_view name) {
      return !names.empty() && names.count(std::string(name)) != 0;
    };
    for (const MergedPair& pair : merged) {
      if (pair.oldIndex >= 0 && pair.newIndex >= 0) {
        const std::string_view oldSize = oldEntries.sizes[pair.oldIndex];
        const std::string_view newSize = newEntries.sizes[pair.newIndex];
        const RecordEntry* oldExact = oldFigures(skipped + size_t(pair.oldIndex));
        const RecordEntry* newExact = newFigures(skipped + size_t(pair.newIndex));
        if (oldSize == newSize && !FiguresDiffer(oldExact, newExact)) continue;
        Emit(ChangeKind::Changed, false, kNoUnionFolder,
             Text(c_.new_, newEntries.names[pair.newIndex]), Text(c_.old_, oldSize),
             Text(c_.new_, newSize), oldExact, newExact);
      } else if (pair.newIndex >= 0) {
        const std::string_view name = newEntries.names[pair.newIndex];
        if (reported(newReported_, name)) continue;
        Emit(ChangeKind::Added, false, kNoUnionFolder, Text(c_.new_, name), {},
             Text(c_.new_, newEntries.sizes[pair.newIndex]), nullptr,
             newFigures(skipped + size_t(pair.newIndex)));
      } else {
        const std::string_view name = oldEntries.names[pair.oldIndex];
        if (reported(oldReported_, name)) continue;
        Emit(ChangeKind::Removed, false, kNoUnionFolder, Text(c_.old_, name),
             Text(c_.old_, oldEntries.sizes[pair.oldIndex]), {},
             oldFigures(skipped + size_t(pair.oldIndex)));
      }
    }
  }

  CatalogComparison& c_;
  const std::function<void(const Difference&)>& sink_;
  ComparisonSummary& summary_;
  UnionIndex u_ = 0;
  // Keys of the sub-folders reported as added or removed: an archive among
  // them has a file line too, which is not reported again.
  std::unordered_set<std::string> oldReported_, newReported_;
};

ComparisonSummary CatalogComparison::Run(
    const std::function<void(const Difference&)>& onDifference) {
  old_.sections.Open(old_.listFile, old_.tree, old_.flavour);
  new_.sections.Open(new_.listFile, new_.tree, new_.flavour);
  for (UnionFolder& folder : folders_) {
    folder.counts = {};
    if (folder.oldNode != kNoNode && folder.newNode != kNoNode) {
      folder.state = EntryState::Unchanged;
    }
  }
  ComparisonSummary summary;
  FolderRun run(*this, onDifference, summary);
  std::vector<UnionIndex> pending{0};
  while (!pending.empty()) {
    const UnionIndex u = pending.back();
    pending.pop_back();
    run.Compare(u);
    const UnionFolder& folder = folders_[u];
    for (int row = folder.childCount; row-- > 0;) {
      const UnionIndex child = folder.firstChild + row;
      if (folders_[child].state == EntryState::Unchanged) pending.push_back(child);
    }
  }
  // Children come after their parents, so one backward pass sums the counts.
  for (UnionIndex u = Size(); u-- > 1;) {
    DifferenceCounts& parent = folders_[folders_[u].parent].counts;
    parent.added += folders_[u].counts.added;
    parent.removed += folders_[u].counts.removed;
    parent.changed += folders_[u].counts.changed;
  }
  for (UnionFolder& folder : folders_) {
    if (folder.state == EntryState::Unchanged && folder.counts.Total() > 0) {
      folder.state = EntryState::Changed;
    }
  }
  return summary;
}

std::string CatalogComparison::CatalogFolderPath(UnionIndex folder, bool newer) {
  Side& side = newer ? new_ : old_;
  const NodeIndex node = newer ? folders_[folder].newNode : folders_[folder].oldNode;
  if (node == kNoNode) return {};
  side.sections.Open(side.listFile, side.tree, side.flavour);
  const std::string header = WantedHeader(side.sections.FirstLine(),
                                          TreePath(side.tree, node, side.flavour), side.flavour);
  return std::string(HeaderPath(header));
}

std::vector<ComparedEntry> CatalogComparison::Entries(UnionIndex u) {
  const UnionFolder& folder = folders_[u];
  old_.sections.Open(old_.listFile, old_.tree, old_.flavour);
  new_.sections.Open(new_.listFile, new_.tree, new_.flavour);
  SectionEntries oldEntries, newEntries;
  ReadSection(old_, folder.oldNode, oldEntries);
  ReadSection(new_, folder.newNode, newEntries);
  // The catalog's own bytes of each name stay at hand for the main window.
  SectionEntries oldBytes, newBytes;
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
  const auto catalogName = [](const SectionEntries& entries, const SectionEntries& bytes,
                              int32_t index) {
    return std::string((bytes.names.empty() ? entries : bytes).names[size_t(index)]);
  };
  const auto text = [this](const Side& side, std::string_view keyForm) {
    return SameEncoding() ? Display(side, keyForm) : std::string(keyForm);
  };

  // Sub-folders by key, so that an archive's file row can open its folder.
  std::unordered_map<std::string, UnionIndex> childByKey;
  std::vector<char> shownAsFile(size_t(folder.childCount), 0);
  for (int row = 0; row < folder.childCount; ++row) {
    const UnionIndex child = folder.firstChild + row;
    const UnionFolder& f = folders_[child];
    const Side& side = f.newNode != kNoNode ? new_ : old_;
    std::string scratch;
    const std::string_view key =
        Key(side, NodeName(side.tree, f.newNode != kNoNode ? f.newNode : f.oldNode), scratch);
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
    entry.state = !inOld   ? EntryState::Added
                  : !inNew ? EntryState::Removed
                  : oldEntries.sizes[pair.oldIndex] != newEntries.sizes[pair.newIndex] ||
                          FiguresDiffer(FileFigures(old_, folder.oldNode, size_t(pair.oldIndex)),
                                        FileFigures(new_, folder.newNode, size_t(pair.newIndex)))
                      ? EntryState::Changed
                      : EntryState::Unchanged;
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
