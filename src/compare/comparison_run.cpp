// The streaming comparison: every difference of the two catalogs, folder by
// folder, reading each list file once from front to back.
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/folder_paths.h"
#include "compare/catalog_comparison.h"
#include "compare/merge_order.h"
#include "compare/section_entries.h"

namespace tallyscope {

// The work of Run on one folder present in both catalogs.
class CatalogComparison::FolderRun {
 public:
  // Holds references to the comparison, the sink and the summary, so all three must outlive the
  // run; Run keeps them alive across its whole loop.
  FolderRun(CatalogComparison& comparison, const std::function<void(const Difference&)>& sink,
            ComparisonSummary& summary)
      : c_(comparison), sink_(sink), summary_(summary) {}

  // Sub-folders go first because they fill oldReported_ and newReported_, which CompareFiles
  // checks. Clearing the sets first keeps keys from the previous folder from hiding files in this
  // one.
  void Compare(UnionIndex u) {
    u_ = u;
    oldReported_.clear();
    newReported_.clear();
    ReportSubFolders();
    CompareFiles();
  }

 private:
  // Each difference is counted twice, once in this folder's counts and once in the run summary,
  // and then passed to the sink. Changed always counts as a file, since only CompareFiles emits
  // it.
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

  // Reports only children that are Added or Removed, as whole folders. The size and figures go on
  // the side that has the folder, and the other side is left empty. Unchanged children are left to
  // Run, which queues them.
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
      // A pair of lines with equal text but differing figures also ends the skip, so that pair is
      // kept and compared.
      while (oldMore && newMore && oldLine == newLine &&
             !FiguresDiffer(oldFigures(skipped), newFigures(skipped))) {
        ++skipped;
        oldMore = c_.old_.sections.NextLine(oldLine);
        newMore = c_.new_.sections.NextLine(newLine);
      }
      // Both sections ended together with every line equal, or neither section was found, so this
      // folder's files have no differences.
      if (!oldMore && !newMore) return;
      if (oldMore) {
        // The line that broke the run has already been consumed by NextLine, so it is added before
        // reading on.
        oldEntries.Add(oldLine);
        while (c_.old_.sections.NextLine(oldLine)) oldEntries.Add(oldLine);
      }
      if (newMore) {
        newEntries.Add(newLine);
        while (c_.new_.sections.NextLine(newLine)) newEntries.Add(newLine);
      }
    } else {
      // With differing encodings every line is read, then converted to UTF-8 so that keys match
      // across the two sides. In this branch skipped stays 0.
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
      // The emptiness check avoids building a string for every name when no sub-folder was
      // reported.
      return !names.empty() && names.count(std::string(name)) != 0;
    };
    for (const MergedPair& pair : merged) {
      if (pair.oldIndex >= 0 && pair.newIndex >= 0) {
        const std::string_view oldSize = oldEntries.sizes[pair.oldIndex];
        const std::string_view newSize = newEntries.sizes[pair.newIndex];
        const RecordEntry* oldExact = oldFigures(skipped + size_t(pair.oldIndex));
        const RecordEntry* newExact = newFigures(skipped + size_t(pair.newIndex));
        if (oldSize == newSize && !FiguresDiffer(oldExact, newExact)) continue;
        // A changed file is named by its newer name.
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
  // Counts start from zero on every run. Folders present in both catalogs are reset to Unchanged,
  // so their state reflects this run only.
  for (UnionFolder& folder : folders_) {
    folder.counts = {};
    if (folder.oldNode != kNoNode && folder.newNode != kNoNode) {
      folder.state = EntryState::Unchanged;
    }
  }
  ComparisonSummary summary;
  FolderRun run(*this, onDifference, summary);
  // Walks depth-first from the root at index 0. Children are pushed in reverse so that they pop in
  // child order. Only Unchanged children are visited, since their parent already reported Added
  // and Removed ones whole.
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
    // Any folder present in both catalogs with a difference anywhere below it becomes Changed.
    if (folder.state == EntryState::Unchanged && folder.counts.Total() > 0) {
      folder.state = EntryState::Changed;
    }
  }
  return summary;
}

}  // namespace tallyscope
