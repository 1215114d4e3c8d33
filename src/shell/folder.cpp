/*
 * Listing keeps its items as fixed-size records in one vector and their names in a vector of
 * string blocks of at most 1 MiB each. An item finds its name by a 32-bit offset: the high bits
 * pick the block and the low 20 bits the position in it. Add appends a name with a trailing NUL
 * and clears the sorted mark, and Sort orders the records by CompareFolderItems and sets that
 * mark. Clear empties both vectors but keeps the first block's memory, while Set and RemoveIf
 * change or move records without touching the name bytes. JoinPath builds child paths.
 */
#include "shell/folder.h"

#include <algorithm>
#include <numeric>

#include "shell/natural_order.h"

namespace tallyscope::shell {

bool Listing::Add(std::string_view name, ItemKind kind, int64_t size, uint64_t device,
                  uint8_t flags, int64_t modifiedNs) {
  if (name.size() > kMaxNameBytes) return false;
  constexpr size_t kBlock = size_t(1) << kBlockShift;
  // Each name is kept with a NUL after it (CName).
  const size_t stored = name.size() + 1;
  // A name and its NUL never straddle blocks: when they would pass 1 MiB a new block starts, and
  // since a name is at most 0xFFFF bytes it always fits an empty block.
  if (blocks_.empty() || blocks_.back().size() + stored > kBlock) {
    // Offsets must fit in 32 bits, so a new block is refused when it would start past UINT32_MAX;
    // with 4096 blocks already held, 4096 << 20 is 2^32, so Add returns false.
    if ((uint64_t(blocks_.size()) << kBlockShift) + stored > UINT32_MAX) return false;
    blocks_.emplace_back();
  }
  std::string& block = blocks_.back();
  // A block grows from 256 bytes to 1 MiB, so that a folder of one item
  // costs little and a deep chain of such folders stays small.
  if (block.size() + stored > block.capacity()) {
    // Growth doubles the block, with at least 256 bytes and at most 1 MiB: a first name of 10
    // bytes reserves max(0, 11, 256) = 256 bytes.
    block.reserve(
        std::min(kBlock, std::max({block.capacity() * 2, block.size() + stored, size_t(256)})));
  }
  // Block 2 at byte 100 gives offset 2 * 1048576 + 100 = 2097252; Name and CName split it back
  // with >> 20 and & 0xFFFFF.
  const uint64_t offset = (uint64_t(blocks_.size() - 1) << kBlockShift) + block.size();
  block.append(name);
  block.push_back('\0');
  // Directories store their device and everything else its size, a negative size becoming 0.
  const uint64_t value = kind == ItemKind::Directory ? device : uint64_t(size < 0 ? 0 : size);
  items_.push_back(
      Item{value, modifiedNs, uint32_t(offset), uint16_t(name.size()), kind, flags});
  sorted_ = false;
  return true;
}

void Listing::Set(size_t i, ItemKind kind, int64_t size, uint64_t device, uint8_t flags,
                  int64_t modifiedNs) {
  // i must be below Count(); the name offset and length stay as they are, so Name(i) still returns
  // the same name.
  Item& item = items_[i];
  item.modifiedNs = modifiedNs;
  item.kind = kind;
  item.value = kind == ItemKind::Directory ? device : uint64_t(size < 0 ? 0 : size);
  item.flags = flags;
}

void Listing::Reserve(size_t items, size_t nameBytes) {
  items_.reserve(items);
  constexpr size_t kBlock = size_t(1) << kBlockShift;
  // The last block grows only when the extra names fit in what is left of its 1 MiB; otherwise Add
  // opens a new block when it gets there.
  if (!blocks_.empty() && blocks_.back().size() + nameBytes <= kBlock &&
      blocks_.back().size() + nameBytes > blocks_.back().capacity()) {
    blocks_.back().reserve(std::min(kBlock, std::max(blocks_.back().capacity() * 2,
                                                     blocks_.back().size() + nameBytes)));
  } else if (blocks_.empty()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::min(kBlock, std::max(nameBytes, size_t(256))));
  }
}

void Listing::Clear() {
  sorted_ = false;
  items_.clear();
  // The first block stays, as the items' room does: a listing used again
  // for the next folder needs no allocation for a folder of common size.
  if (blocks_.size() > 1) blocks_.resize(1);
  // The kept block is emptied but keeps its capacity, so the next folder's names reuse it.
  if (!blocks_.empty()) blocks_.front().clear();
}

size_t Listing::HeldBytes() const {
  // Capacities, not sizes, are counted, so reserved but unused room is included.
  size_t bytes = items_.capacity() * sizeof(Item);
  for (const std::string& block : blocks_) bytes += block.capacity();
  return bytes;
}

std::string_view Listing::Name(size_t i) const {
  const Item& item = items_[i];
  const std::string& block = blocks_[item.nameOffset >> kBlockShift];
  return std::string_view(block).substr(item.nameOffset & ((1u << kBlockShift) - 1), item.nameSize);
}

const char* Listing::CName(size_t i) const {
  const Item& item = items_[i];
  return blocks_[item.nameOffset >> kBlockShift].data() + (item.nameOffset & ((1u << kBlockShift) - 1));
}

int Listing::Compare(size_t a, size_t b) const {
  return CompareFolderItems(items_[a].kind == ItemKind::Directory, Name(a),
                            items_[b].kind == ItemKind::Directory, Name(b));
}

void Listing::Sort() {
  // The comparator gets records, not indices, so it reads each name straight from the blocks the
  // same way Name does.
  std::sort(items_.begin(), items_.end(), [this](const Item& x, const Item& y) {
    const auto name = [this](const Item& item) {
      return std::string_view(blocks_[item.nameOffset >> kBlockShift])
          .substr(item.nameOffset & ((1u << kBlockShift) - 1), item.nameSize);
    };
    return CompareFolderItems(x.kind == ItemKind::Directory, name(x),
                              y.kind == ItemKind::Directory, name(y)) < 0;
  });
  sorted_ = true;
}

bool Listing::IsSorted() const {
  // An empty or one-item listing counts as sorted; otherwise every adjacent pair must not compare
  // greater.
  for (size_t i = 1; i < items_.size(); ++i) {
    if (Compare(i - 1, i) > 0) return false;
  }
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view child) {
  std::string path(folder);
  // A slash is added unless the folder already ends with one: "/usr" + "bin" gives "/usr/bin", and
  // "" + "x" gives "/x".
  if (path.empty() || path.back() != '/') path += '/';
  path += child;
  return path;
}

}  // namespace tallyscope::shell
