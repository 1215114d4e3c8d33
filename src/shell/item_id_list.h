// Item ID lists: how the namespace names an item.
//
// A list is a run of entries, each a 16-bit byte count `cb` (counting its own
// two bytes) followed by cb - 2 bytes of data, and ends with a 16-bit zero.
// Counts are little-endian and may sit at any alignment. An absolute list
// names an item from the top of the namespace down; a relative list holds the
// one entry that names an item inside its folder.
//
// Every list made here comes from ShellAlloc, is zero-filled, belongs to the
// caller and goes back with ShellFree (IdListPtr does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tallyscope::shell {

using IdByte = unsigned char;

// A zero-filled block of `bytes` bytes; nullptr when none can be had.
void* ShellAlloc(size_t bytes);
void ShellFree(void* block);

struct ShellFreeDeleter {
  void operator()(IdByte* block) const { ShellFree(block); }
};
using IdListPtr = std::unique_ptr<IdByte, ShellFreeDeleter>;

// The `cb` of the entry at `id`.
uint16_t ItemIdCount(const IdByte* id);
// The address cb bytes further on: the next entry, or the terminator.
const IdByte* NextItemId(const IdByte* id);
// 0 for no list; else 2 plus the cb of every entry before the terminator.
size_t IdListSize(const IdByte* list);
// The first list without its terminator, then the whole second list (which
// must be present); a first list of nullptr counts as empty. nullptr when the
// block cannot be allocated. The inputs are left as they are.
IdByte* AppendIdList(const IdByte* first, const IdByte* second);

// A list of one entry holding `data`; nullptr when data is too long for a
// 16-bit count or the block cannot be allocated.
IdListPtr MakeItemId(const void* data, size_t bytes);
// A copy of a whole list.
IdListPtr CopyIdList(const IdByte* list);
// A list of no entries (just the terminator).
IdListPtr EmptyIdList();

}  // namespace tallyscope::shell
