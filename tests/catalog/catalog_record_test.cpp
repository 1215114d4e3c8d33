/*
 * Tests the binary catalog record: encoding and parsing a CatalogRecord, reporting damage and
 * later formats, the record's file name and time text, loading it beside a catalog's tree and list
 * files, and the streaming content checksum. ParseRecord returns an empty string on success and a
 * message otherwise, which each test compares with "". Records are built with AddFolder and
 * AddFile. LoadCatalogRecord accepts a record only when its stored list-file size and checksum
 * match the list file on disk.
 */
#include "catalog/catalog_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "catalog/content_checksum.h"
#include "catalog/record_format.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Compares field by field so a failure names the field and the folder or file index. The size
// checks use ASSERT so the loops never index past the shorter vector.
void ExpectSame(const CatalogRecord& a, const CatalogRecord& b) {
  EXPECT_EQ(a.volume.label, b.volume.label);
  EXPECT_EQ(a.volume.uuid, b.volume.uuid);
  EXPECT_EQ(a.volume.fileSystem, b.volume.fileSystem);
  EXPECT_EQ(a.volume.source, b.volume.source);
  EXPECT_EQ(a.volume.path, b.volume.path);
  EXPECT_EQ(a.volume.programVersion, b.volume.programVersion);
  EXPECT_EQ(a.volume.note, b.volume.note);
  EXPECT_EQ(a.volume.capacity, b.volume.capacity);
  EXPECT_EQ(a.volume.freeSpace, b.volume.freeSpace);
  EXPECT_EQ(a.volume.cataloguedAt, b.volume.cataloguedAt);
  EXPECT_EQ(a.volume.durationNs, b.volume.durationNs);
  EXPECT_EQ(a.volume.problems, b.volume.problems);
  EXPECT_EQ(a.volume.complete, b.volume.complete);
  EXPECT_EQ(a.listFileSize, b.listFileSize);
  EXPECT_EQ(a.listFileChecksum, b.listFileChecksum);
  ASSERT_EQ(a.folders.size(), b.folders.size());
  EXPECT_EQ(a.firstFile, b.firstFile);
  ASSERT_EQ(a.files.size(), b.files.size());
  for (size_t i = 0; i < a.folders.size(); ++i) {
    EXPECT_EQ(a.folders[i].size, b.folders[i].size) << "folder " << i;
    EXPECT_EQ(a.folders[i].modifiedNs, b.folders[i].modifiedNs) << "folder " << i;
  }
  for (size_t i = 0; i < a.files.size(); ++i) {
    EXPECT_EQ(a.files[i].size, b.files[i].size) << "file " << i;
    EXPECT_EQ(a.files[i].modifiedNs, b.files[i].modifiedNs) << "file " << i;
  }
  EXPECT_EQ(a.withHashes, b.withHashes);
  EXPECT_EQ(a.hashed, b.hashed);
  EXPECT_EQ(a.hashes, b.hashes);
}

// A record like a scan of a real disk makes: files of a folder written
// within hours of each other, sizes from bytes to gigabytes.
CatalogRecord RealisticRecord(size_t folders, size_t filesPerFolder, bool hashes) {
  // A fixed seed makes every run build the same record, so a failure repeats at the same index.
  std::mt19937_64 random(7);
  CatalogRecord record;
  record.withHashes = hashes;
  // Times count nanoseconds, as RecordTimeText reads them.
  int64_t time = 1'600'000'000'000'000'000;
  for (size_t k = 0; k < folders; ++k) {
    record.AddFolder(time + int64_t(random() % 1'000'000'000'000));
    for (size_t i = 0; i < filesPerFolder; ++i) {
      time += int64_t(random() % 3'600'000'000'000);  // up to an hour later
      // The bound is a random power of two up to 2^31, spreading sizes from bytes to gigabytes; a
      // shift of 0 gives random() % 1, so size 0.
      const int64_t size = int64_t(random() % (uint64_t(1) << (random() % 32)));
      record.AddFile(size, time);
      // Two files of every three get random hash bytes, filled through back() as the slot of the
      // file just added; the rest stay unhashed, so both states get encoded.
      if (hashes && i % 3 != 0) {
        for (uint8_t& byte : record.hashes.back()) byte = uint8_t(random());
        record.hashed.back() = 1;
      }
    }
    // The folder size is set after its files and is unrelated to their sum; the record must keep
    // it as given.
    record.folders.back().size = int64_t(random() % (uint64_t(1) << 40));
  }
  return record;
}

TEST(CatalogRecordTest, RoundTripKeepsEveryField) {
  CatalogRecord record = RealisticRecord(40, 25, /*hashes=*/false);
  // Non-ASCII text with a line break checks that volume text is carried whole.
  record.volume = {"Backup 2024", "1234-ABCD", "ext4", "/dev/sdb1", "/media/backup",
                   "4.0.0", "盒子 3, 第二层\nsecond line"};
  record.volume.capacity = 1'000'204'886'016;
  record.volume.freeSpace = 12;
  record.volume.cataloguedAt = 1'765'000'000'123'456'789;
  record.volume.durationNs = 3'500'000'000;
  record.volume.problems = 2;
  record.volume.complete = false;
  record.listFileSize = 123456;
  record.listFileChecksum = 0xFEDCBA9876543210ull;
  // Extremes: an unknown time, times before 1970, the largest size.
  record.AddFolder(kNoTime);
  record.AddFile(INT64_MAX, INT64_MIN + 1);
  record.AddFile(0, -1);
  record.AddFile(1, kNoTime);
  record.AddFolder(INT64_MAX);  // an empty folder last
  CatalogRecord read;
  // One read object serves all three parses, so ParseRecord must replace every field; leftovers
  // from an earlier parse would fail the empty record's comparison.
  ASSERT_EQ(ParseRecord(EncodeRecord(record), read), "");
  ExpectSame(record, read);

  CatalogRecord hashed = RealisticRecord(5, 7, /*hashes=*/true);
  ASSERT_EQ(ParseRecord(EncodeRecord(hashed), read), "");
  ExpectSame(hashed, read);

  CatalogRecord empty;
  ASSERT_EQ(ParseRecord(EncodeRecord(empty), read), "");
  ExpectSame(empty, read);
}

// 100,000 files in 2,000 folders must average at most 16 bytes per file, folder entries and header
// included. Two plain 8-byte numbers per file would already use all 16.
TEST(CatalogRecordTest, FileLinesTakeFewBytesWithoutHashes) {
  const size_t files = 100'000;
  const CatalogRecord record = RealisticRecord(files / 50, 50, /*hashes=*/false);
  const double perLine = double(EncodeRecord(record).size()) / double(files);
  EXPECT_LE(perLine, 16.0);
}

// Every shorter prefix, a flipped bit (0x10) at each byte in turn and one extra byte must each
// give a message, never a wrongly read record.
TEST(CatalogRecordTest, DamageIsFoundNeverMisread) {
  const std::string bytes = EncodeRecord(RealisticRecord(3, 4, /*hashes=*/true));
  CatalogRecord read;
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_NE(ParseRecord(bytes.substr(0, length), read), "") << "cut at " << length;
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = char(changed[at] ^ 0x10);
    EXPECT_NE(ParseRecord(changed, read), "") << "byte " << at;
  }
  EXPECT_NE(ParseRecord(bytes + "x", read), "");
}

TEST(CatalogRecordTest, LaterFormatsAreRefusedByName) {
  std::string bytes = EncodeRecord(CatalogRecord());
  // The checksum is left stale, so the version must be checked before the checksum for this
  // message to appear. The expected "format 2" for kVersion + 1 means kVersion is 1.
  record_format::Put32(&bytes[record_format::kVersionAt], record_format::kVersion + 1);
  CatalogRecord read;
  EXPECT_EQ(ParseRecord(bytes, read), "has format 2, which this version cannot read");
}

TEST(CatalogRecordTest, UnknownVolumeFieldsAreSkipped) {
  // A later version's fields: a number tag and a text tag this one does not know.
  CatalogRecord record;
  record.volume.label = "L";
  std::string bytes = EncodeRecord(record);
  const uint32_t volume = record_format::Get32(&bytes[record_format::kVolumeBytesAt]);
  const std::string extra = std::string("\x1f\x05") + "\x40\x03" + "abc";
  // The new fields go at the end of the volume block, which follows the header; the block length
  // stored at kVolumeBytesAt is raised to match.
  bytes.insert(record_format::kHeaderBytes + volume, extra);
  record_format::Put32(&bytes[record_format::kVolumeBytesAt], uint32_t(volume + extra.size()));
  // The trailer is dropped, the checksum recomputed over everything before it, and the sum
  // appended as 8 bytes. The unknown fields are then the only change from a valid record.
  bytes.resize(bytes.size() - record_format::kTrailerBytes);
  const uint64_t sum = ChecksumOf(bytes);
  bytes.resize(bytes.size() + 8);
  record_format::Put64(&bytes[bytes.size() - 8], sum);
  CatalogRecord read;
  ASSERT_EQ(ParseRecord(bytes, read), "");
  EXPECT_EQ(read.volume.label, "L");
}

TEST(CatalogRecordTest, RecordPathAndTimeText) {
  // The tree file's extension is replaced by .kr, or .kr is added when there is none. A dot in a
  // folder name does not count.
  EXPECT_EQ(RecordFilePathFor("/a/Work.KT"), "/a/Work.kr");
  EXPECT_EQ(RecordFilePathFor("/a.b/Work"), "/a.b/Work.kr");
  EXPECT_EQ(RecordTimeText(kNoTime, true), "");
  // RecordTimeText uses local time, so TZ is set to UTC for fixed results and then restored, or
  // unset if it was unset, with tzset after each change.
  const char* zone = std::getenv("TZ");
  const std::string saved = zone != nullptr ? zone : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(RecordTimeText(1'000'000'000'000'000'007, true), "2001-09-09 01:46:40.000000007");
  // -1 ns lies before 1970: the second rounds down and the fraction stays positive, giving
  // 23:59:59.999999999.
  EXPECT_EQ(RecordTimeText(-1, true), "1969-12-31 23:59:59.999999999");
  // false drops the nanoseconds.
  EXPECT_EQ(RecordTimeText(-1, false), "1969-12-31 23:59:59");
  if (zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(CatalogRecordTest, MissingDamagedAndForeignRecords) {
  TempDir dir;
  const std::string tree = dir / "c.KT";
  WriteFile(tree, "c        1KB\r\n");
  WriteFile(dir / "c.kl", "folder:/c\r\n         a        1KB\r\n");
  // A tree file with no .kr beside it gives Absent, not Ignored.
  EXPECT_EQ(LoadCatalogRecord(tree).state, RecordState::Absent);

  WriteFile(dir / "c.kr", "not a record at all");
  RecordLoad load = LoadCatalogRecord(tree);
  EXPECT_EQ(load.state, RecordState::Ignored);
  EXPECT_EQ(load.message, "The record \"" + dir / "c.kr" + "\" is no catalog record and is ignored");

  CatalogRecord record;
  record.AddFolder(5);
  record.AddFile(700, 6);
  const std::string list = "folder:/c\r\n         a        1KB\r\n";
  // The stored size and checksum must describe the list file's exact bytes, or the load ignores
  // the record.
  record.listFileSize = list.size();
  record.listFileChecksum = ChecksumOf(list);
  WriteFile(dir / "c.kr", EncodeRecord(record));
  load = LoadCatalogRecord(tree);
  ASSERT_EQ(load.state, RecordState::Loaded) << load.message;
  EXPECT_EQ(load.record.files.at(0).size, 700);

  // The same size, other bytes: only the checksum can tell.
  WriteFile(dir / "c.kl", "folder:/c\r\n         b        1KB\r\n");
  load = LoadCatalogRecord(tree);
  EXPECT_EQ(load.state, RecordState::Ignored);
  EXPECT_EQ(load.message, "The record \"" + dir / "c.kr" +
                              "\" describes another version of the list file \"" + dir / "c.kl" +
                              "\" and is ignored");
  // An ignored record comes back empty, so no stale sizes reach the caller.
  EXPECT_TRUE(load.record.files.empty());
}

TEST(ContentChecksumTest, PiecesGiveTheSumOfTheWhole) {
  std::mt19937 random(3);
  std::string bytes(1000, '\0');
  for (char& byte : bytes) byte = char(random());
  const uint64_t whole = ChecksumOf(bytes);
  // When the piece size does not divide 1000, substr stops at the end and the last piece is
  // shorter; 3 gives 333 pieces of 3 and one of 1.
  for (size_t piece : {1u, 3u, 31u, 32u, 33u, 500u}) {
    ContentChecksum sum;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      sum.Add(std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(sum.Value(), whole) << piece;
  }
  // Order, length and each byte count.
  EXPECT_NE(ChecksumOf("ab"), ChecksumOf("ba"));
  // 64 and 65 zero bytes differ only in length, so the length must count even when the added bytes
  // are zeros.
  EXPECT_NE(ChecksumOf(std::string(64, '\0')), ChecksumOf(std::string(65, '\0')));
  std::string changed = bytes;
  changed[999] = char(changed[999] + 1);
  EXPECT_NE(ChecksumOf(changed), whole);
}

}  // namespace
}  // namespace tallyscope
