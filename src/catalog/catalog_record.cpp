/*
 * Encodes, parses, loads and re-saves a catalog's record, the binary ".kr" file beside the tree
 * file. EncodeRecord writes a fixed header, a tagged volume block, and then each folder's file
 * count, size and time followed by its files. A checksum over all of that goes into the trailer.
 * ParseRecord checks the magic, version and checksum before using any count. LoadCatalogRecord
 * keeps a record only if the list file's present length and checksum match the stored ones, and
 * SaveRecordNote rewrites the file through that load.
 */
#include "catalog/catalog_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_file.h"
#include "catalog/content_checksum.h"
#include "catalog/error_text.h"
#include "catalog/record_format.h"
#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

namespace rf = record_format;

constexpr size_t kReadChunk = size_t(1) << 20;

// An empty text writes no field at all, so the reader leaves that member at its default.
void AppendText(std::string& out, uint8_t tag, std::string_view text) {
  if (text.empty()) return;
  out += char(tag);
  rf::AppendVarint(out, text.size());
  out += text;
}

void AppendNumber(std::string& out, uint8_t tag, uint64_t value) {
  out += char(tag);
  rf::AppendVarint(out, value);
}

// Each time is stored as the difference from the previous time of its kind, zigzagged: previous
// 1000 and time 990 store -10. Unsigned subtraction wraps instead of overflowing for extreme
// times.
void AppendTime(std::string& out, int64_t& previous, int64_t time) {
  rf::AppendVarint(out, rf::ZigZag(int64_t(uint64_t(time) - uint64_t(previous))));
  previous = time;
}

bool ReadTime(std::string_view bytes, size_t& at, int64_t& previous) {
  uint64_t delta = 0;
  if (!rf::ReadVarint(bytes, at, delta)) return false;
  // Unsigned addition mirrors AppendTime, so a wrapped delta is undone exactly.
  previous = int64_t(uint64_t(previous) + uint64_t(rf::UnZigZag(delta)));
  return true;
}

bool ReadSize(std::string_view bytes, size_t& at, int64_t& size) {
  uint64_t value = 0;
  // Sizes above INT64_MAX are refused, so a stored size never reads back negative.
  if (!rf::ReadVarint(bytes, at, value) || value > uint64_t(INT64_MAX)) return false;
  size = int64_t(value);
  return true;
}

std::string ParseVolume(std::string_view block, VolumeRecord& volume) {
  size_t at = 0;
  while (at < block.size()) {
    const auto tag = uint8_t(block[at++]);
    uint64_t value = 0;
    // Every volume field is a tag byte and a varint; for a text field the varint is its length.
    if (!rf::ReadVarint(block, at, value)) return "damaged volume field";
    if (rf::IsNumberTag(tag)) {
      const auto number = int64_t(value);
      switch (tag) {
        case rf::kCapacity: volume.capacity = number; break;
        case rf::kFreeSpace: volume.freeSpace = number; break;
        // Only this time is zigzagged, since it may lie before the epoch; the other numbers are
        // written only when non-negative.
        case rf::kCataloguedAt: volume.cataloguedAt = rf::UnZigZag(value); break;
        case rf::kDuration: volume.durationNs = number; break;
        case rf::kProblems: volume.problems = number; break;
        default: break;  // a field of a later version
      }
      continue;
    }
    // The length is checked against the bytes left before slicing, so a huge length cannot reach
    // past the block. Unknown text tags are skipped by their length.
    if (value > block.size() - at) return "damaged volume field";
    const std::string_view text = block.substr(at, size_t(value));
    at += size_t(value);
    switch (tag) {
      case rf::kLabel: volume.label = text; break;
      case rf::kUuid: volume.uuid = text; break;
      case rf::kFileSystem: volume.fileSystem = text; break;
      case rf::kSource: volume.source = text; break;
      case rf::kPath: volume.path = text; break;
      case rf::kProgramVersion: volume.programVersion = text; break;
      case rf::kNote: volume.note = text; break;
      default: break;
    }
  }
  return {};
}

// The whole record file; ENOENT when there is none.
int ReadRecordBytes(const std::string& path, std::string& bytes) {
  CatalogFile file;
  if (const int error = file.Open(path); error != 0) return error;
  // Files over 2^40 bytes are refused before the buffer is sized, since the whole file is held in
  // memory.
  if (file.Size() > (uint64_t(1) << 40)) return EFBIG;
  bytes.resize(size_t(file.Size()));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = file.Read(bytes.data() + done, bytes.size() - done);
    if (got < 0) return errno;
    if (got == 0) break;
    done += size_t(got);
  }
  bytes.resize(done);  // a file that shrank while it was read fails its checksum
  return 0;
}

// 0 and the list file's checksum, or the failure code.
int ChecksumListFile(const std::string& path, uint64_t& size, uint64_t& checksum) {
  CatalogFile file;
  if (const int error = file.Open(path); error != 0) return error;
  size = file.Size();
  ContentChecksum sum;
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    const ssize_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return errno;
    if (got == 0) break;
    sum.Add(std::string_view(buffer.data(), size_t(got)));
  }
  // The size taken at open is replaced by the bytes actually summed, so size and checksum describe
  // the same bytes.
  size = sum.Length();
  checksum = sum.Value();
  return 0;
}

std::string IgnoredMessage(const std::string& path, std::string_view why) {
  return "The record \"" + AbsolutePath(path) + "\" " + std::string(why) + " and is ignored";
}

}  // namespace

std::string RecordFilePathFor(std::string_view treeFilePath) {
  return ChangeExtension(treeFilePath, ".kr", kLocalPaths);
}

std::string EncodeRecord(const CatalogRecord& record) {
  std::string volume;
  const VolumeRecord& v = record.volume;
  AppendText(volume, rf::kLabel, v.label);
  AppendText(volume, rf::kUuid, v.uuid);
  AppendText(volume, rf::kFileSystem, v.fileSystem);
  AppendText(volume, rf::kSource, v.source);
  AppendText(volume, rf::kPath, v.path);
  AppendText(volume, rf::kProgramVersion, v.programVersion);
  AppendText(volume, rf::kNote, v.note);
  if (v.capacity >= 0) AppendNumber(volume, rf::kCapacity, uint64_t(v.capacity));
  if (v.freeSpace >= 0) AppendNumber(volume, rf::kFreeSpace, uint64_t(v.freeSpace));
  if (v.cataloguedAt != kNoTime) AppendNumber(volume, rf::kCataloguedAt, rf::ZigZag(v.cataloguedAt));
  if (v.durationNs >= 0) AppendNumber(volume, rf::kDuration, uint64_t(v.durationNs));
  // The problem count is always written, a negative one as 0; the other numbers only when set.
  AppendNumber(volume, rf::kProblems, uint64_t(v.problems < 0 ? 0 : v.problems));

  const bool hashes = record.withHashes;
  // The header is zero-filled to its fixed size first, so its fields can be put at their offsets
  // before the volume block is appended.
  std::string out(rf::kHeaderBytes, '\0');
  // The reserve is only a guess (8 bytes per folder, 10 per file, 40 with hashes) to spare
  // regrowth.
  out.reserve(rf::kHeaderBytes + volume.size() + record.folders.size() * 8 +
              record.files.size() * (hashes ? 40 : 10) + rf::kTrailerBytes);
  std::copy(std::begin(rf::kMagic), std::end(rf::kMagic), out.begin());
  rf::Put32(&out[rf::kVersionAt], rf::kVersion);
  rf::Put32(&out[rf::kFlagsAt], (v.complete ? rf::kComplete : 0) | (hashes ? rf::kHashes : 0));
  rf::Put64(&out[rf::kListSizeAt], record.listFileSize);
  rf::Put64(&out[rf::kListChecksumAt], record.listFileChecksum);
  rf::Put64(&out[rf::kFolderCountAt], record.folders.size());
  rf::Put64(&out[rf::kFileCountAt], record.files.size());
  rf::Put32(&out[rf::kVolumeBytesAt], uint32_t(volume.size()));
  out += volume;

  int64_t folderTime = 0;
  int64_t fileTime = 0;
  // Files are written under their folder from firstFile[k] to firstFile[k+1], so firstFile needs
  // one more entry than folders. Folder and file times form two separate delta chains.
  for (size_t k = 0; k < record.folders.size(); ++k) {
    const RecordEntry& folder = record.folders[k];
    rf::AppendVarint(out, record.FileCount(k));
    rf::AppendVarint(out, uint64_t(folder.size < 0 ? 0 : folder.size));
    AppendTime(out, folderTime, folder.modifiedNs);
    for (uint64_t i = record.firstFile[k]; i < record.firstFile[k + 1]; ++i) {
      const RecordEntry& file = record.files[i];
      rf::AppendVarint(out, uint64_t(file.size < 0 ? 0 : file.size));
      AppendTime(out, fileTime, file.modifiedNs);
      if (!hashes) continue;
      // A file beyond the end of hashed, or marked 0, gets a 0 byte and no hash; otherwise 1 and
      // kHashBytes bytes follow.
      const bool has = i < record.hashed.size() && record.hashed[i] != 0;
      out += char(has ? 1 : 0);
      if (has) out.append(reinterpret_cast<const char*>(record.hashes[i].data()), rf::kHashBytes);
    }
  }
  // The checksum covers the header, volume block and body; the trailer is appended only after it
  // is computed.
  const uint64_t sum = ChecksumOf(out);
  out.resize(out.size() + rf::kTrailerBytes);
  rf::Put64(&out[out.size() - rf::kTrailerBytes], sum);
  return out;
}

std::string ParseRecord(std::string_view bytes, CatalogRecord& record) {
  record = CatalogRecord();
  if (bytes.size() < rf::kHeaderBytes + rf::kTrailerBytes ||
      bytes.substr(0, sizeof rf::kMagic) != std::string_view(rf::kMagic, sizeof rf::kMagic)) {
    return "is no catalog record";
  }
  const char* data = bytes.data();
  const uint32_t version = rf::Get32(data + rf::kVersionAt);
  // Version 0 and any newer version are refused; older nonzero versions are read with this same
  // layout.
  if (version > rf::kVersion || version == 0) {
    return "has format " + std::to_string(version) + ", which this version cannot read";
  }
  const size_t end = bytes.size() - rf::kTrailerBytes;
  // Checked before any count or offset is used, so a damaged file fails here rather than in the
  // body.
  if (ChecksumOf(bytes.substr(0, end)) != rf::Get64(data + end)) return "is damaged";

  const uint32_t flags = rf::Get32(data + rf::kFlagsAt);
  record.volume.complete = (flags & rf::kComplete) != 0;
  record.withHashes = (flags & rf::kHashes) != 0;
  record.listFileSize = rf::Get64(data + rf::kListSizeAt);
  record.listFileChecksum = rf::Get64(data + rf::kListChecksumAt);
  const uint64_t folderCount = rf::Get64(data + rf::kFolderCountAt);
  const uint64_t fileCount = rf::Get64(data + rf::kFileCountAt);
  const uint32_t volumeBytes = rf::Get32(data + rf::kVolumeBytesAt);
  // end minus kHeaderBytes cannot wrap, since the size check above ensured room for both header
  // and trailer.
  if (volumeBytes > end - rf::kHeaderBytes) return "is damaged (volume)";
  if (std::string error = ParseVolume(bytes.substr(rf::kHeaderBytes, volumeBytes), record.volume);
      !error.empty()) {
    return "is damaged (" + error + ")";
  }

  const std::string_view body = bytes.substr(0, end);
  size_t at = rf::kHeaderBytes + volumeBytes;
  // Every folder takes three bytes at least and every file two: counts that
  // the bytes cannot hold are refused before anything is reserved.
  const size_t left = end - at;
  // With 300 bytes left, at most 100 folders and 150 files pass. A damaged count cannot make the
  // reserves below ask for more.
  if (folderCount > left / 3 || fileCount > left / 2) return "is damaged (counts)";
  record.folders.reserve(size_t(folderCount));
  record.firstFile.reserve(size_t(folderCount) + 1);
  record.files.reserve(size_t(fileCount));
  if (record.withHashes) {
    record.hashed.reserve(size_t(fileCount));
  }

  int64_t folderTime = 0;
  int64_t fileTime = 0;
  for (uint64_t k = 0; k < folderCount; ++k) {
    uint64_t files = 0;
    RecordEntry folder;
    if (!rf::ReadVarint(body, at, files) || !ReadSize(body, at, folder.size) ||
        !ReadTime(body, at, folderTime)) {
      return "is damaged (folder " + std::to_string(k) + ")";
    }
    folder.modifiedNs = folderTime;
    // A folder may not claim more files than remain of the header's file count.
    if (files > fileCount - record.files.size()) return "is damaged (counts)";
    record.folders.push_back(folder);
    for (uint64_t i = 0; i < files; ++i) {
      RecordEntry file;
      if (!ReadSize(body, at, file.size) || !ReadTime(body, at, fileTime)) {
        return "is damaged (file " + std::to_string(record.files.size()) + ")";
      }
      file.modifiedNs = fileTime;
      record.files.push_back(file);
      if (!record.withHashes) continue;
      // The hash flag byte must be 0 or 1 and must exist before the trailer.
      if (at >= body.size() || uint8_t(body[at]) > 1) return "is damaged (hash)";
      const bool has = body[at++] == 1;
      record.hashed.push_back(has ? 1 : 0);
      // Every file gets a hashes entry, a default one when it has no hash, so hashes and hashed
      // stay indexed like files.
      record.hashes.emplace_back();
      if (!has) continue;
      if (body.size() - at < rf::kHashBytes) return "is damaged (hash)";
      std::copy_n(body.data() + at, rf::kHashBytes, record.hashes.back().begin());
      at += rf::kHashBytes;
    }
    // Pushes the end of this folder's files, where the next folder's files begin.
    record.firstFile.push_back(record.files.size());
  }
  // Every declared file must have been read, and no byte may be left over before the trailer.
  if (record.files.size() != fileCount || at != body.size()) return "is damaged (length)";
  return {};
}

RecordLoad LoadCatalogRecord(const std::string& treeFile) {
  RecordLoad load;
  const std::string path = RecordFilePathFor(treeFile);
  std::string bytes;
  if (const int error = ReadRecordBytes(path, bytes); error != 0) {
    // A missing record file is no failure: the load returns unchanged, without a message.
    if (error == ENOENT) return load;
    load.state = RecordState::Ignored;
    load.message = CatalogFileErrorMessage(path, error);
    return load;
  }
  // Ignored is set first, so each failure below returns in that state; only a full match reaches
  // Loaded.
  load.state = RecordState::Ignored;
  if (std::string error = ParseRecord(bytes, load.record); !error.empty()) {
    load.message = IgnoredMessage(path, error);
    load.record = CatalogRecord();
    return load;
  }
  uint64_t listSize = 0;
  uint64_t listChecksum = 0;
  const std::string listFile = ListFilePathFor(treeFile);
  if (const int error = ChecksumListFile(listFile, listSize, listChecksum); error != 0) {
    load.message = IgnoredMessage(path, "has no list file to describe (" +
                                            CatalogFileErrorText(error) + ")");
    load.record = CatalogRecord();
    return load;
  }
  // The record describes one exact list file; a list file that differs in length or checksum drops
  // the record.
  if (listSize != load.record.listFileSize || listChecksum != load.record.listFileChecksum) {
    load.message = IgnoredMessage(path, "describes another version of the list file \"" +
                                            AbsolutePath(listFile) + "\"");
    load.record = CatalogRecord();
    return load;
  }
  load.state = RecordState::Loaded;
  return load;
}

// The note is changed by loading, editing and re-encoding the whole record, so a missing, damaged
// or outdated record stops the save with an error instead of being overwritten.
void SaveRecordNote(const std::string& treeFile, std::string_view note) {
  RecordLoad load = LoadCatalogRecord(treeFile);
  switch (load.state) {
    case RecordState::Absent:
      throw CatalogError("The catalog \"" + AbsolutePath(treeFile) +
                         "\" has no record to hold a note");
    case RecordState::Ignored:
      throw CatalogError(load.message);
    case RecordState::Loaded:
      break;
  }
  load.record.volume.note = note;
  SaveBytesAtomically(RecordFilePathFor(treeFile), EncodeRecord(load.record));
}

std::string RecordTimeText(int64_t ns, bool withNanoseconds) {
  if (ns == kNoTime) return {};
  // Splits toward earlier times: -1 ns gives seconds -1 and fraction 999999999, so times before
  // the epoch print correctly.
  int64_t seconds = ns / 1000000000;
  int64_t fraction = ns % 1000000000;
  if (fraction < 0) {
    fraction += 1000000000;
    --seconds;
  }
  const auto time = time_t(seconds);
  struct tm local {};
  // A time that cannot be converted gives empty text, as kNoTime does.
  if (::localtime_r(&time, &local) == nullptr) return {};
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::string result(text, length);
  if (withNanoseconds) {
    char digits[16];
    // Nine digits with leading zeros: a fraction of 5000 prints ".000005000".
    std::snprintf(digits, sizeof digits, ".%09lld", static_cast<long long>(fraction));
    result += digits;
  }
  return result;
}

}  // namespace tallyscope
