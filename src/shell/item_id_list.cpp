/*
 * Builds and measures item ID lists in blocks from calloc, so every byte not written, the
 * terminator included, is zero.
 */
#include "shell/item_id_list.h"

#include <cstdlib>
#include <cstring>

namespace tallyscope::shell {

// A request of 0 bytes asks for 1, so an empty request still gets a block of its own.
void* ShellAlloc(size_t bytes) { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

void ShellFree(void* block) { std::free(block); }

// Reads the count byte by byte, low byte first, so alignment does not matter: bytes 0x0A 0x00 give
// 10.
uint16_t ItemIdCount(const IdByte* id) { return uint16_t(id[0] | (id[1] << 8)); }

const IdByte* NextItemId(const IdByte* id) { return id + ItemIdCount(id); }

size_t IdListSize(const IdByte* list) {
  if (list == nullptr) return 0;
  size_t size = 2;
  // A list of one entry with cb 6 measures 2 + 6 = 8 bytes.
  for (const IdByte* id = list; ItemIdCount(id) != 0; id = NextItemId(id)) size += ItemIdCount(id);
  return size;
}

IdByte* AppendIdList(const IdByte* first, const IdByte* second) {
  // The first list loses its two terminator bytes; the second list brings its own.
  const size_t head = first == nullptr ? 0 : IdListSize(first) - 2;
  const size_t tail = IdListSize(second);
  auto* block = static_cast<IdByte*>(ShellAlloc(head + tail));
  if (block == nullptr) return nullptr;
  if (head > 0) std::memcpy(block, first, head);
  std::memcpy(block + head, second, tail);
  return block;
}

IdListPtr MakeItemId(const void* data, size_t bytes) {
  if (bytes + 2 > 0xFFFF) return nullptr;
  // Two count bytes, the data and two zero bytes for the terminator: 3 data bytes make a 7-byte
  // block with cb 5.
  auto* block = static_cast<IdByte*>(ShellAlloc(bytes + 4));
  if (block == nullptr) return nullptr;
  const size_t cb = bytes + 2;
  block[0] = IdByte(cb & 0xFF);
  block[1] = IdByte(cb >> 8);
  if (bytes > 0) std::memcpy(block + 2, data, bytes);
  return IdListPtr(block);  // the terminator is already zero
}

IdListPtr CopyIdList(const IdByte* list) {
  const size_t size = IdListSize(list);
  auto* block = static_cast<IdByte*>(ShellAlloc(size));
  if (block != nullptr) std::memcpy(block, list, size);
  return IdListPtr(block);
}

IdListPtr EmptyIdList() { return IdListPtr(static_cast<IdByte*>(ShellAlloc(2))); }

}  // namespace tallyscope::shell
