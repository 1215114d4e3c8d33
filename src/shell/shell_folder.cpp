/*
 * Packs an item's tag, attribute bits, size, device and name into one self-sized item ID entry and
 * unpacks it again, so attribute queries, ordering and find data all come from the entry's bytes
 * alone. EncodeItemId writes the layout that DecodeItemId reads back. GetAttributesOf,
 * CompareItemIds and ItemFindData each decode first and treat an entry that does not decode as not
 * one of ours. Ordering hands the decoded names to CompareFolderItems. The name is stored without
 * a terminator, and its length follows from the entry's cb.
 */
#include "shell/shell_folder.h"

#include <cstring>

#include "shell/natural_order.h"

namespace tallyscope::shell {
namespace {

// Entry data: tag, attributes, size (8 bytes), device (8 bytes), name.
constexpr size_t kFixedBytes = 18;

// Little-endian byte by byte: 0x0102 gives out[0] = 0x02 and out[1] = 0x01, whatever the host's
// own byte order.
void PutU64(IdByte* out, uint64_t value) {
  for (int k = 0; k < 8; ++k) out[k] = IdByte(value >> (8 * k));
}

uint64_t GetU64(const IdByte* in) {
  uint64_t value = 0;
  for (int k = 0; k < 8; ++k) value |= uint64_t(in[k]) << (8 * k);
  return value;
}

// Folders in the sense of the order: directories, and folders inside
// archives; archives themselves sort with the files.
bool SortsAsFolder(const ItemData& data) { return (data.attributes & kItemDirectory) != 0; }

}  // namespace

IdListPtr EncodeItemId(const ItemData& data) {
  const size_t bytes = kFixedBytes + data.name.size();
  // cb is stored in two bytes: a name of 65515 bytes gives cb 65535 and fits, but one byte more
  // does not.
  if (bytes + 2 > 0xFFFF) return nullptr;
  auto* block = static_cast<IdByte*>(ShellAlloc(bytes + 4));
  if (block == nullptr) return nullptr;
  // cb counts its own two bytes, so the name starts at offset 20 and spans cb - 20 bytes.
  const size_t cb = bytes + 2;
  block[0] = IdByte(cb & 0xFF);
  block[1] = IdByte(cb >> 8);
  block[2] = IdByte(data.tag);
  block[3] = data.attributes;
  PutU64(block + 4, uint64_t(data.size));
  PutU64(block + 12, data.device);
  if (!data.name.empty()) std::memcpy(block + 20, data.name.data(), data.name.size());
  return IdListPtr(block);
}

bool DecodeItemId(const IdByte* id, ItemData& data) {
  if (id == nullptr) return false;
  const uint16_t cb = ItemIdCount(id);
  // Shorter than this leaves no room for size and device; a cb of exactly 20 decodes to an empty
  // name.
  if (cb < 2 + kFixedBytes) return false;
  const auto tag = static_cast<ItemTag>(id[2]);
  // The tag byte marks an entry as ours; any other value is rejected before the rest is read.
  if (tag != ItemTag::Computer && tag != ItemTag::FileSystem && tag != ItemTag::ArchiveMember) {
    return false;
  }
  data.tag = tag;
  data.attributes = id[3];
  data.size = int64_t(GetU64(id + 4));
  data.device = GetU64(id + 12);
  // The name views the entry's bytes, so data must not be used after the entry is freed.
  data.name = std::string_view(reinterpret_cast<const char*>(id + 20), cb - 20);
  return true;
}

uint32_t ShellFolder::GetAttributesOf(const IdByte* item, uint32_t request) const {
  ItemData data;
  if (!DecodeItemId(item, data)) return 0;
  uint32_t attributes = 0;
  // Only the folder and link bits map to shell attributes; the directory and encrypted bits are
  // not reported here.
  if (data.attributes & kItemFolder) attributes |= SFGAO_FOLDER;
  if (data.attributes & kItemLink) attributes |= SFGAO_LINK;
  return attributes & request;
}

int ShellFolder::CompareIDs(long, const IdByte* a, const IdByte* b) const {
  return CompareItemIds(a, b);
}

int CompareItemIds(const IdByte* a, const IdByte* b) {
  ItemData x, y;
  const bool knownA = DecodeItemId(a, x), knownB = DecodeItemId(b, y);
  // An entry that does not decode sorts before one that does (false - true gives -1); two such
  // entries compare equal.
  if (!knownA || !knownB) return int(knownA) - int(knownB);
  return CompareFolderItems(SortsAsFolder(x), x.name, SortsAsFolder(y), y.name);
}

bool GetDataFromIdList(const ShellFolder&, const IdByte* item, FindData& data) {
  return ItemFindData(item, data);
}

bool ItemFindData(const IdByte* item, FindData& data) {
  ItemData decoded;
  if (!DecodeItemId(item, decoded)) return false;
  // The reset keeps fields from an earlier call from surviving; a Computer entry reports
  // onFileSystem false.
  data = FindData{};
  if (decoded.attributes & kItemDirectory) data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  data.size = decoded.size;
  data.device = decoded.device;
  data.onFileSystem = decoded.tag == ItemTag::FileSystem;
  return true;
}

bool HasZipExtension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'z' && (tail[2] | 0x20) == 'i' &&
         (tail[3] | 0x20) == 'p';
}

std::string JoinParsingName(std::string_view folder, std::string_view child) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += child;
  return path;
}

}  // namespace tallyscope::shell
