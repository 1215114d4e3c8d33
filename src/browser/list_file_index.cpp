#include "browser/list_file_index.h"

#include <algorithm>
#include <functional>

namespace tallyscope {

void ListFileIndex::Clear() {
  path_.clear();
  identity_ = FileIdentity{};
  firstLine_.reset();
  std::vector<uint32_t>().swap(hashes_);
  std::vector<uint64_t>().swap(offsets_);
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
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void ListFileIndex::Record(std::string_view line, uint64_t offset) {
  hashes_.push_back(Hash(line));
  offsets_.push_back(offset);
}

void ListFileIndex::Truncate(size_t count) {
  if (count >= hashes_.size()) return;
  hashes_.resize(count);
  offsets_.resize(count);
}

size_t ListFileIndex::FindCandidate(std::string_view text, size_t from) const {
  if (from >= hashes_.size()) return kNone;
  const auto at = std::find(hashes_.begin() + static_cast<ptrdiff_t>(from), hashes_.end(), Hash(text));
  return at == hashes_.end() ? kNone : static_cast<size_t>(at - hashes_.begin());
}

void ListFileIndex::SetCovered(uint64_t offset, bool complete) {
  coveredTo_ = offset;
  complete_ = complete;
}

size_t ListFileIndex::MemoryBytes() const {
  return sizeof(*this) + hashes_.capacity() * sizeof(uint32_t) +
         offsets_.capacity() * sizeof(uint64_t) + path_.capacity() +
         (firstLine_ ? firstLine_->capacity() : 0);
}

}  // namespace tallyscope
