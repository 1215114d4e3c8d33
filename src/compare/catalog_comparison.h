// Comparing two catalogs of one disk: what was added, removed or changed
// between an older and a newer snapshot.
//
// Each catalog is seen as its folders (tree nodes below the catalogued folder,
// archives entered as folders included) and its files (the lines of each
// folder's section in the list file). Entries are paired by name within the
// folder paired with theirs, so paths compare component by component and the
// catalogued folder's own path (E:\ in one, /media/cd in the other) plays no
// part. Names compare as bytes when both catalogs share an encoding, which
// for one encoding is the same as comparing characters; a GB18030 catalog and
// a UTF-8 one compare by characters, their names converted to UTF-8 for the
// comparison only.
//
// Folders are matched from the two tree files, which stay in memory; the two
// list files are read section by section in the order of the newer tree, so
// catalogs written by the builder are each read once from front to back (see
// SectionCursor). Files are reported only in folders present in both
// catalogs; a folder present in one only is reported as a whole.
//
// When both catalogs have a record (catalog_record.h), a file also counts as
// changed when its exact size or modification time differs, so a change
// within one size-text step is seen; its line keeps the size texts.
//
// Limit: names are not normalised (a name in decomposed Unicode does not
// equal its composed form), and letter case counts, as everywhere in
// catalogs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"
#include "compare/section_cursor.h"

namespace tallyscope {

// A folder of the union of both trees.
using UnionIndex = int32_t;
inline constexpr UnionIndex kNoUnionFolder = -1;

enum class ChangeKind { Added, Removed, Changed };
enum class EntryState { Unchanged, Changed, Added, Removed };

// One difference, as a line of `tallyscope-cli diff` shows it. Texts are
// UTF-8 and valid until the next difference is handed out.
struct Difference {
  ChangeKind kind = ChangeKind::Added;
  bool isFolder = false;
  UnionIndex folder = kNoUnionFolder;  // the folder the entry lies in
  UnionIndex node = kNoUnionFolder;    // for a folder line, the folder itself
  std::string_view name;
  std::string_view oldSize;  // trimmed; empty for an added entry
  std::string_view newSize;  // trimmed; empty for a removed entry
  // The exact figures from the records; null without them.
  const RecordEntry* oldFigures = nullptr;
  const RecordEntry* newFigures = nullptr;
};

struct DifferenceCounts {
  uint32_t added = 0;
  uint32_t removed = 0;
  uint32_t changed = 0;
  uint32_t Total() const { return added + removed + changed; }
};

struct ComparisonSummary {
  uint64_t addedFolders = 0, addedFiles = 0;
  uint64_t removedFolders = 0, removedFiles = 0;
  uint64_t changedFiles = 0;
  bool Same() const {
    return addedFolders + addedFiles + removedFolders + removedFiles + changedFiles == 0;
  }
};

// One row of a folder's listing in the compare window.
struct ComparedEntry {
  std::string name;         // UTF-8
  std::string catalogName;  // the catalog's bytes: the older one's for a removed entry, else the
                            // newer one's
  bool isFolder = false;
  UnionIndex node = kNoUnionFolder;  // the folder (or archive) it opens, if any
  EntryState state = EntryState::Unchanged;
  std::string oldSize, newSize;  // trimmed UTF-8; empty on the side without it
};

class CatalogComparison {
 public:
  CatalogComparison();
  ~CatalogComparison();
  CatalogComparison(const CatalogComparison&) = delete;
  CatalogComparison& operator=(const CatalogComparison&) = delete;

  // Loads both tree files and pairs their folders. Throws CatalogError when a
  // tree file cannot be read, has a line too deep, or holds no folder.
  void Open(const std::string& oldTreeFile, const std::string& newTreeFile);

  // Reads the list files and hands out every difference in order: the folders
  // in pre-order (the newer tree's order, folders only in the older one where
  // they stood), and in each folder first the lines of its sub-folders
  // present in one catalog only, then those of its files. Nothing inside a
  // folder present in one catalog only is handed out; an archive reported as
  // such a folder is not reported again as a file. Also sets every folder's
  // state and counts. Throws CatalogError when a list file cannot be opened
  // or read (what was handed out stays handed out).
  ComparisonSummary Run(const std::function<void(const Difference&)>& onDifference);

  // The union of both trees. Folder 0 pairs the two catalogued folders.
  UnionIndex Size() const { return static_cast<UnionIndex>(folders_.size()); }
  UnionIndex Parent(UnionIndex folder) const { return folders_[folder].parent; }
  int ChildCount(UnionIndex folder) const { return folders_[folder].childCount; }
  UnionIndex Child(UnionIndex folder, int row) const { return folders_[folder].firstChild + row; }
  int Row(UnionIndex folder) const;
  NodeIndex OldNode(UnionIndex folder) const { return folders_[folder].oldNode; }
  NodeIndex NewNode(UnionIndex folder) const { return folders_[folder].newNode; }

  // Added or Removed for a folder in one catalog only; after Run, Changed for
  // a folder with a difference anywhere below it, else Unchanged.
  EntryState State(UnionIndex folder) const { return folders_[folder].state; }
  // After Run: the differences below the folder, in all its sub-folders.
  const DifferenceCounts& Counts(UnionIndex folder) const { return folders_[folder].counts; }
  // The name in UTF-8, from the newer catalog when it has the folder.
  std::string Name(UnionIndex folder) const;
  // Size texts of the folder's tree lines, trimmed, UTF-8; empty on the side
  // without it.
  std::string OldSize(UnionIndex folder) const;
  std::string NewSize(UnionIndex folder) const;
  // The names from below folder 0 down to the folder, each followed by '/';
  // empty for folder 0.
  std::string RelativePath(UnionIndex folder) const;

  // The folder's path as its header line in the newer (or older) catalog's
  // list file gives it, in that catalog's bytes and separator (E:\Music\2004,
  // /media/cd/Music); empty when that catalog lacks the folder. Reads the list
  // file's first line; throws CatalogError like Run.
  std::string CatalogFolderPath(UnionIndex folder, bool newer);

  // Every entry of the folder: sub-folders, then files, each in the order of
  // Run. Archives are listed once, as files that open their folder. Throws
  // CatalogError like Run.
  std::vector<ComparedEntry> Entries(UnionIndex folder);

  // Both catalogs have a record that matches their files: exact comparison.
  bool Exact() const { return old_.record.Loaded() && new_.record.Loaded(); }
  // Why a record was ignored, one text per catalog that has such a record.
  const std::vector<std::string>& RecordMessages() const { return recordMessages_; }

  const std::string& OldTreeFile() const { return old_.treeFile; }
  const std::string& NewTreeFile() const { return new_.treeFile; }

 private:
  struct Side {
    std::string treeFile;
    std::string listFile;
    CatalogFlavour flavour;
    CatalogTree tree;
    SectionCursor sections;
    RecordLoad record;
  };
  struct UnionFolder {
    NodeIndex oldNode = kNoNode;
    NodeIndex newNode = kNoNode;
    UnionIndex parent = kNoUnionFolder;
    UnionIndex firstChild = 0;  // children are stored next to each other
    int32_t childCount = 0;
    EntryState state = EntryState::Unchanged;
    DifferenceCounts counts;
  };
  struct SectionEntries;
  class FolderRun;

  static void LoadSide(const std::string& treeFile, Side& side);
  void LoadRecord(Side& side);
  // The figures of the node's section's line `line`, or of the folder
  // itself; null without exact comparison.
  const RecordEntry* FileFigures(const Side& side, NodeIndex node, size_t line) const;
  const RecordEntry* FolderFigures(const Side& side, NodeIndex node) const;
  // Both known and different in size or time.
  static bool FiguresDiffer(const RecordEntry* a, const RecordEntry* b);
  void PairFolders();
  // The name used to pair the node's entries: its bytes, or UTF-8 when the two
  // catalogs differ in encoding.
  std::string_view Key(const Side& side, std::string_view name, std::string& scratch) const;
  std::string Display(const Side& side, std::string_view bytes) const;
  void ReadSection(Side& side, NodeIndex node, SectionEntries& entries) const;
  bool SameEncoding() const { return old_.flavour.encoding == new_.flavour.encoding; }

  Side old_;
  Side new_;
  std::vector<UnionFolder> folders_;
  std::vector<std::string> recordMessages_;
};

}  // namespace tallyscope
