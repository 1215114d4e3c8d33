/*
 * Reads the folder sections of a list file, where each section is a header line followed by lines
 * that start with a space. sectionStart_ remembers where each node's section begins once it has
 * been seen. Find prefers the main stream: it scans forward to a section not yet seen, reads in
 * place a section that starts where the stream stands, and reads any other known section through a
 * second, smaller reader seeked to its offset. NextLine then gives a section's lines and records
 * the next header it meets, so Finds in file order never scan. Reopening the same file with the
 * same tree keeps what was learned.
 */
#include "compare/section_cursor.h"

#include <algorithm>
#include <cerrno>
#include <functional>

#include "catalog/catalog_file.h"
#include "catalog/error_text.h"
#include "catalog/folder_paths.h"

namespace tallyscope {
namespace {

// Entry lines start with a space, so an empty line or any other first character ends the section.
bool EndsSection(std::string_view line) { return line.empty() || line.front() != ' '; }

// Sections out of order are read through a buffer of their own this size,
// so that one costs about its own size, not a whole buffer of the stream.
constexpr size_t kOffsetReadBytes = 64 * 1024;

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size;
}

}  // namespace

SectionCursor::SectionCursor() = default;
SectionCursor::~SectionCursor() = default;

void SectionCursor::Open(const std::string& listFilePath, const CatalogTree& tree,
                         const CatalogFlavour& flavour) {
  auto stream = std::make_unique<ListFileReader>();
  if (const int error = stream->Open(listFilePath); error != 0) {
    throw CatalogError(CatalogFileErrorMessage(listFilePath, error));
  }
  // When the file identity, path, tree object and node count all match, the learned offsets and
  // header hashes are kept. The stream and the offset reader are replaced either way, so reading
  // starts again from the front.
  const bool same = stream->Identity() == identity_ && listFilePath == path_ && tree_ == &tree &&
                    sectionStart_.size() == size_t(tree.Size());
  stream_ = std::move(stream);
  offsetReader_.reset();
  source_ = Source::None;
  streamAt_ = 0;
  if (same) return;
  path_ = listFilePath;
  tree_ = &tree;
  flavour_ = flavour;
  identity_ = stream_->Identity();
  firstLineRead_ = false;
  firstLine_.clear();
  sectionStart_.assign(size_t(tree.Size()), kUnknown);
  // Node 0's section follows the first line and is recorded by ReadFirstLine, so node 1 is the
  // first header expected.
  expected_ = 1;
  scannedTo_ = 0;
  scanDone_ = false;
  headerHashes_.clear();
}

void SectionCursor::ThrowReadError(int errnum) const {
  throw CatalogError(CannotReadFileMessage(path_, errnum));
}

void SectionCursor::SeekStream(uint64_t offset) {
  if (streamAt_ != offset) stream_->Seek(offset);
  streamAt_ = offset;
}

void SectionCursor::ReadFirstLine() {
  firstLineRead_ = true;
  pathChain_.clear();
  // Without a first header line the file is treated as having no sections: scanDone_ stops any
  // scan, and read errors throw.
  if (ReadFirstHeaderLine(*stream_, firstLine_)) {
    scannedTo_ = streamAt_ = stream_->NextOffset();
    if (!sectionStart_.empty()) sectionStart_[0] = scannedTo_;
    return;
  }
  if (stream_->Error() != 0) ThrowReadError(stream_->Error());
  scanDone_ = true;
  streamAt_ = kUnknown;
}

const std::string& SectionCursor::FirstLine() {
  if (!firstLineRead_) ReadFirstLine();
  return firstLine_;
}

std::string SectionCursor::HeaderOf(NodeIndex node) {
  if (node == 0) return firstLine_;
  // The same text as WantedHeader(firstLine_, TreePath(node)), built from
  // the parent's path, so that a pass over the tree costs one name a node.
  const NodeIndex parent = tree_->Parent(node);
  while (!pathChain_.empty() && pathChain_.back().first != parent) pathChain_.pop_back();
  // The chain does not reach the parent, so it is rebuilt from the root down through every
  // ancestor.
  if (pathChain_.empty() && parent != 0) {
    std::vector<NodeIndex> ancestors;
    NodeIndex at = parent;
    for (; at > 0; at = tree_->Parent(at)) ancestors.push_back(at);
    // Outside node 0's subtree (a hand-made tree with several top-level
    // nodes) the rule of TreePath applies as it stands.
    if (at != 0) return WantedHeader(firstLine_, TreePath(*tree_, node, flavour_), flavour_);
    headerPath_ = firstLine_;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      headerPath_ += flavour_.Separator();
      headerPath_ += NodeName(*tree_, *it);
      pathChain_.emplace_back(*it, headerPath_.size());
    }
  }
  if (pathChain_.empty()) {
    headerPath_ = firstLine_;
  } else {
    headerPath_.resize(pathChain_.back().second);
  }
  headerPath_ += flavour_.Separator();
  headerPath_ += NodeName(*tree_, node);
  pathChain_.emplace_back(node, headerPath_.size());
  return CollapseFirstDoubleSeparator(headerPath_, flavour_);
}

NodeIndex SectionCursor::LookUpHeader(std::string_view line) {
  const std::hash<std::string_view> hash;
  // On first use, every node's header is hashed once and the pairs are sorted. A lookup finds the
  // hash by binary search and confirms it by comparing text, so a hash collision cannot pick the
  // wrong node.
  if (headerHashes_.empty()) {
    headerHashes_.reserve(sectionStart_.size());
    for (NodeIndex node = 0; node < tree_->Size(); ++node) {
      headerHashes_.emplace_back(hash(HeaderOf(node)), node);
    }
    std::sort(headerHashes_.begin(), headerHashes_.end());
  }
  const uint64_t key = hash(line);
  auto it = std::lower_bound(headerHashes_.begin(), headerHashes_.end(),
                             std::make_pair(key, NodeIndex{0}));
  // Of several folders with this header, the first without a section.
  for (; it != headerHashes_.end() && it->first == key; ++it) {
    // Nodes that already have a section are skipped, so duplicate headers match their folders in
    // order.
    if (sectionStart_[it->second] == kUnknown && HeaderOf(it->second) == line) return it->second;
  }
  return kNoNode;
}

NodeIndex SectionCursor::Record(std::string_view line, uint64_t sectionStart) {
  NodeIndex node = kNoNode;
  // The guess that sections follow tree order avoids the hash table. A header out of that order
  // falls back to LookUpHeader, and expected_ then follows the node that was found.
  if (expected_ < tree_->Size() && sectionStart_[expected_] == kUnknown &&
      line == HeaderOf(expected_)) {
    node = expected_;
  } else if (!line.empty()) {
    node = LookUpHeader(line);
  }
  if (node == kNoNode) return kNoNode;
  sectionStart_[node] = sectionStart;
  expected_ = node + 1;
  return node;
}

bool SectionCursor::ScanForward(NodeIndex node) {
  // Resumes where earlier scans stopped and records every header passed. On success the stream is
  // left at the start of the wanted section.
  SeekStream(scannedTo_);
  std::string_view raw;
  while (stream_->NextLineNotBlankFirst(raw)) {
    const std::string_view line = DropCarriageReturns(raw, scratch_);
    const uint64_t start = stream_->NextOffset();
    const NodeIndex found = Record(line, start);
    scannedTo_ = streamAt_ = start;
    if (found == node) return true;
  }
  if (stream_->Error() != 0) ThrowReadError(stream_->Error());
  scanDone_ = true;
  streamAt_ = kUnknown;
  return false;
}

bool SectionCursor::Find(NodeIndex node) {
  source_ = Source::None;
  if (node < 0 || size_t(node) >= sectionStart_.size()) return false;
  if (!firstLineRead_) ReadFirstLine();
  const uint64_t start = sectionStart_[node];
  if (start == kUnknown) {
    if (scanDone_ || !ScanForward(node)) return false;
    source_ = Source::Stream;
    return true;
  }
  // The stream already stands at this section, for example after NextLine ended the previous
  // section on this node's header.
  if (start == streamAt_) {
    source_ = Source::Stream;
    return true;
  }
  if (!offsetReader_) {
    auto reader = std::make_unique<ListFileReader>(kOffsetReadBytes);
    int error = reader->Open(path_);
    // The file is no longer the one streamed.
    if (error == 0 && !SameFile(reader->Identity(), identity_)) error = ESTALE;
    if (error != 0) ThrowReadError(error);
    offsetReader_ = std::move(reader);
  }
  offsetReader_->Seek(start);
  source_ = Source::Offset;
  return true;
}

bool SectionCursor::NextLine(std::string_view& line) {
  std::string_view raw;
  switch (source_) {
    case Source::None:
      return false;
    case Source::Offset:
      if (!offsetReader_->NextLine(raw)) {
        if (offsetReader_->Error() != 0) ThrowReadError(offsetReader_->Error());
        source_ = Source::None;
        return false;
      }
      line = DropCarriageReturns(raw, scratch_);
      if (EndsSection(line)) {
        source_ = Source::None;
        return false;
      }
      return true;
    case Source::Stream:
      break;
  }
  // Inside a section the stream's position is no longer a section start.
  streamAt_ = kUnknown;
  if (!stream_->NextLine(raw)) {
    if (stream_->Error() != 0) ThrowReadError(stream_->Error());
    source_ = Source::None;
    // Reaching the end of the file completes the scan only when the stream got at least as far as
    // earlier scans.
    if (stream_->NextOffset() >= scannedTo_) {
      scannedTo_ = stream_->NextOffset();
      scanDone_ = true;
    }
    return false;
  }
  line = DropCarriageReturns(raw, scratch_);
  if (!EndsSection(line)) return true;
  source_ = Source::None;
  const uint64_t next = stream_->NextOffset();
  // Headers before scannedTo_ were recorded when they were scanned, so only later ones are
  // recorded here.
  if (stream_->LineOffset() >= scannedTo_) {
    Record(line, next);
    scannedTo_ = next;
  }
  // A following Find for this header's node then reads in place, without seeking.
  streamAt_ = next;
  return false;
}

}  // namespace tallyscope
