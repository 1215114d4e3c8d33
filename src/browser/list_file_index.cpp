#include "browser/list_file_index.h"

#include <functional>

namespace tallyscope {

void ListFileIndex::Clear() {
  path_.clear();
  identity_ = FileIdentity{};
  firstLine_.reset();
  std::vector<Slot>().swap(slots_);
  used_ = 0;
  coveredTo_ = 0;
  complete_ = false;
}

void ListFileIndex::Adopt(const std::string& path, const FileIdentity& identity) {
  if (path == path_ && identity == identity_) return;
  Clear();
  path_ = path;
  identity_ = identity;
}

uint64_t ListFileIndex::Hash(std::string_view line) { return std::hash<std::string_view>{}(line); }

std::optional<uint64_t> ListFileIndex::Find(uint64_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.offsetPlusOne == 0) return std::nullopt;
    if (slot.hash == hash) return slot.offsetPlusOne - 1;
  }
}

void ListFileIndex::Record(uint64_t hash, uint64_t offset) {
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.offsetPlusOne == 0) {
      slot = Slot{hash, offset + 1};
      ++used_;
      return;
    }
    if (slot.hash == hash) return;
  }
}

void ListFileIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.offsetPlusOne != 0) Record(slot.hash, slot.offsetPlusOne - 1);
  }
}

void ListFileIndex::SetCovered(uint64_t offset, bool complete) {
  coveredTo_ = offset;
  complete_ = complete;
}

size_t ListFileIndex::MemoryBytes() const {
  return sizeof(*this) + slots_.capacity() * sizeof(Slot) + path_.capacity() +
         (firstLine_ ? firstLine_->capacity() : 0);
}

}  // namespace tallyscope
