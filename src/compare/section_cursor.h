// Finding folders' sections in one list file for a comparison.
//
// Sections are found as the browser finds them: a folder's section follows
// the header line built from the list file's first non-empty line and the
// folder's tree path (WantedHeader), up to the first line that does not begin
// with a blank. Asked for in the order of the file, which is the order of the
// tree for catalogs written by the builder, the cursor reads the file once
// from front to back through one buffer. A section asked for out of that
// order is read on its own at its offset, remembered from the pass that went
// by it: the file is never read from its start again.
//
// Memory: 8 bytes per folder of the tree, a read buffer, and for each
// section read out of order that section. A header that is not the next
// folder's builds, once, a sorted table of every folder's header hash (16
// bytes per folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog_tree.h"
#include "catalog/list_file_reader.h"
#include "catalog/text_rules.h"

namespace tallyscope {

class SectionCursor {
 public:
  SectionCursor();
  ~SectionCursor();
  SectionCursor(const SectionCursor&) = delete;
  SectionCursor& operator=(const SectionCursor&) = delete;

  // The tree must outlive the cursor's use. Throws CatalogError when the file
  // cannot be opened. Opening the same unchanged file again keeps what was
  // learnt of it.
  void Open(const std::string& listFilePath, const CatalogTree& tree,
            const CatalogFlavour& flavour);

  // Makes the node's section the one NextLine reads; false when the list file
  // holds no section for it. Throws CatalogError when the file cannot be read.
  bool Find(NodeIndex node);

  // The list file's first non-empty line, from which every header is built;
  // empty when it has none. Throws CatalogError when the file cannot be read.
  const std::string& FirstLine();

  // The next line of the section found last, CRs dropped, leading blanks
  // kept; false at its end. Throws CatalogError when the file cannot be read.
  bool NextLine(std::string_view& line);

 private:
  void ReadFirstLine();
  bool ScanForward(NodeIndex node);
  // Records the section that follows a line that does not begin with a blank;
  // gives the node it belongs to, or kNoNode.
  NodeIndex Record(std::string_view line, uint64_t sectionStart);
  NodeIndex LookUpHeader(std::string_view line);
  std::string HeaderOf(NodeIndex node);
  void SeekStream(uint64_t offset);
  [[noreturn]] void ThrowReadError(int errnum) const;

  static constexpr uint64_t kUnknown = UINT64_MAX;

  std::string path_;
  const CatalogTree* tree_ = nullptr;
  CatalogFlavour flavour_;
  std::unique_ptr<ListFileReader> stream_;
  std::unique_ptr<ListFileReader> offsetReader_;
  FileIdentity identity_;

  bool firstLineRead_ = false;
  std::string firstLine_;
  std::vector<uint64_t> sectionStart_;  // per node; kUnknown until seen
  NodeIndex expected_ = 1;              // the node whose header should come next
  uint64_t scannedTo_ = 0;              // every header starting before it is recorded
  bool scanDone_ = false;
  uint64_t streamAt_ = kUnknown;  // where the stream continues, when known
  std::vector<std::pair<uint64_t, NodeIndex>> headerHashes_;  // sorted; built on demand
  // Headers are asked for in pre-order: the first line and the path of the
  // node asked for last, before the first doubled separator collapses, and
  // that node's ancestors below node 0 with the length of the path to each.
  std::string headerPath_;
  std::vector<std::pair<NodeIndex, size_t>> pathChain_;

  enum class Source { None, Stream, Offset };
  Source source_ = Source::None;
  std::string scratch_;
};

}  // namespace tallyscope
