// The catalog record's file layout (Work.kr beside Work.KT and Work.kl): what
// the tree and list files cannot hold (exact sizes, modification times, the
// volume, a note), kept apart so that those two stay exactly as other
// programs read them. docs/record-format.md describes the layout for other
// readers; this header is the one place the program keeps it.
//
// All numbers are little-endian. After the fixed header and the volume block
// come the entries, one per folder (in the order of the tree lines and the
// list file's header lines), each followed by one per file line of that
// folder's section. Numbers in the entries are LEB128 varints; times are
// zigzag deltas from the previous time of the same kind (folders from
// folders, files from files), wrapping modulo 2^64, so files of one folder
// written within seconds of each other cost a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tallyscope::record_format {

inline constexpr char kMagic[8] = {'T', 'S', 'R', 'E', 'C', '\r', '\n', '\x1a'};
// Readers refuse a higher version: a change that older readers could
// misread raises it; fields they may skip go into the volume block instead.
inline constexpr uint32_t kVersion = 1;

// Offsets in the fixed header.
inline constexpr size_t kVersionAt = 8;             // u32
inline constexpr size_t kFlagsAt = 12;              // u32, kComplete | kHashes
inline constexpr size_t kListSizeAt = 16;           // u64, the list file's size
inline constexpr size_t kListChecksumAt = 24;       // u64, ContentChecksum of the list file
inline constexpr size_t kFolderCountAt = 32;        // u64
inline constexpr size_t kFileCountAt = 40;          // u64
inline constexpr size_t kVolumeBytesAt = 48;        // u32, the volume block's size
inline constexpr size_t kHeaderBytes = 52;          // the volume block follows
inline constexpr size_t kTrailerBytes = 8;          // u64 ContentChecksum of all before it

inline constexpr uint32_t kComplete = 1;  // the scan ran to its end
inline constexpr uint32_t kHashes = 2;    // every file entry carries a hash marker

// Volume block: a sequence of fields, each a tag byte and then, for tags 16
// to 31, one varint, for every other tag a varint length and that many
// bytes. Readers skip tags they do not know; a field left out is unknown.
enum Tag : uint8_t {
  kLabel = 1,
  kUuid = 2,
  kFileSystem = 3,
  kSource = 4,  // the device or what was mounted
  kPath = 5,    // the catalogued folder as the scan saw it
  kProgramVersion = 6,
  kNote = 7,
  kCapacity = 16,      // bytes
  kFreeSpace = 17,     // bytes
  kCataloguedAt = 18,  // zigzag nanoseconds since 1970 (UTC), when the scan began
  kDuration = 19,      // nanoseconds the scan took
  kProblems = 20,      // messages the scan gave
};
inline constexpr bool IsNumberTag(uint8_t tag) { return tag >= 16 && tag < 32; }

// Folder entry: varint file count, varint exact total (what its tree line
// shows: a directory's total, an archive's own size), zigzag time delta.
// File entry: varint size, zigzag time delta, and with kHashes a marker byte,
// 1 followed by the SHA-256 of the content or 0 when none was taken.
inline constexpr size_t kHashBytes = 32;

inline void AppendVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(uint8_t(value) | 0x80);
    value >>= 7;
  }
  out += char(uint8_t(value));
}

// Reads a varint at `at`; false (at unchanged) when it runs past the end or
// past ten bytes.
inline bool ReadVarint(std::string_view bytes, size_t& at, uint64_t& value) {
  uint64_t result = 0;
  for (size_t i = 0, shift = 0; i < 10 && at + i < bytes.size(); ++i, shift += 7) {
    const auto byte = uint8_t(bytes[at + i]);
    result |= uint64_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      at += i + 1;
      value = result;
      return true;
    }
  }
  return false;
}

inline uint64_t ZigZag(int64_t value) {
  return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}
inline int64_t UnZigZag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

inline void Put32(char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = char(uint8_t(value >> (8 * i)));
}
inline void Put64(char* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = char(uint8_t(value >> (8 * i)));
}
inline uint32_t Get32(const char* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(at[i]);
  return value;
}
inline uint64_t Get64(const char* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | uint8_t(at[i]);
  return value;
}

}  // namespace tallyscope::record_format
