/*
 * Keeps line hashes and offsets in heap blocks of kBlockLines slots, filled in file order. Record
 * appends, Truncate drops the tail, FindCandidate scans hashes block by block, and Adopt keeps all
 * this only while the path and identity stay the same.
 */
#include "browser/list_file_index.h"

#include <algorithm>
#include <functional>

namespace tallyscope {

void ListFileIndex::Clear() {
  path_.clear();
  identity_ = FileIdentity{};
  firstLine_.reset();
  // Swapping with an empty vector frees the blocks and the vector's storage, which clear alone
  // would keep.
  std::vector<std::unique_ptr<Block>>().swap(blocks_);
  lines_ = 0;
  coveredTo_ = 0;
  complete_ = false;
}

void ListFileIndex::Adopt(const std::string& path, const FileIdentity& identity) {
  if (path == path_ && identity == identity_) return;
  Clear();
  path_ = path;
  identity_ = identity;
}

uint32_t ListFileIndex::Hash(std::string_view text) {
  const uint64_t hash = std::hash<std::string_view>{}(text);
  // The 64-bit hash is folded to 32 bits by xoring its halves; with a 32-bit size_t the high half
  // is zero and the hash is kept as is.
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void ListFileIndex::Record(std::string_view line, uint64_t offset) {
  // new Block, not make_unique: the arrays need no zeroing.
  if (lines_ == blocks_.size() * kBlockLines) blocks_.emplace_back(new Block);
  Block& block = *blocks_[lines_ / kBlockLines];
  block.hashes[lines_ % kBlockLines] = Hash(line);
  block.offsets[lines_ % kBlockLines] = offset;
  ++lines_;
}

void ListFileIndex::Truncate(size_t count) {
  if (count >= lines_) return;
  lines_ = count;
  // Keeps ceil(count / kBlockLines) blocks: 16385 lines keep two, 0 lines none.
  blocks_.resize((lines_ + kBlockLines - 1) / kBlockLines);
}

size_t ListFileIndex::FindCandidate(std::string_view text, size_t from) const {
  const uint32_t hash = Hash(text);
  for (size_t line = from; line < lines_;) {
    const uint32_t* hashes = blocks_[line / kBlockLines]->hashes;
    const size_t begin = line % kBlockLines;
    // end stops at the last recorded line: from 16380 with 16390 lines, slots 16380 to 16383 of
    // block 0 are searched, then slots 0 to 5 of block 1.
    const size_t end = std::min(kBlockLines, begin + (lines_ - line));
    const uint32_t* at = std::find(hashes + begin, hashes + end, hash);
    if (at != hashes + end) return line + static_cast<size_t>(at - (hashes + begin));
    line += end - begin;
  }
  return kNone;
}

void ListFileIndex::SetCovered(uint64_t offset, bool complete) {
  coveredTo_ = offset;
  complete_ = complete;
}

size_t ListFileIndex::MemoryBytes() const {
  // Every slot of blocks_'s capacity is counted as a full Block plus its pointer.
  return sizeof(*this) + blocks_.capacity() * (sizeof(Block) + sizeof(blocks_[0])) +
         path_.capacity() +
         (firstLine_ ? firstLine_->capacity() : 0);
}

}  // namespace tallyscope
