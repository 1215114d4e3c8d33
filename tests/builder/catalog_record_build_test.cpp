// The record a build writes, checked against the file system it describes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>

#include "builder/catalog_build.h"
#include "catalog/catalog_lines.h"
#include "catalog/catalog_record.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/line_breaks.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Compared against statfs's f_type so that TmpfsDir only uses /dev/shm when it really is tmpfs.
constexpr long kTmpfsMagic = 0x01021994;

// Joins seconds and nanoseconds into one count, e.g. tv_sec 2 and tv_nsec 5 give 2000000005. lstat
// reads the entry itself, so a symlink gives its own time.
int64_t ModifiedNs(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SetModified(const std::string& path, int64_t ns) {
  // The access time is left alone by UTIME_OMIT. The count is split back, e.g. 1500000000123456789
  // becomes {1500000000, 123456789}. AT_SYMLINK_NOFOLLOW sets a link's own time, to match
  // ModifiedNs.
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // Each line ends in the two-byte CR LF pair, so the next line starts two bytes past the break.
    const size_t end = FindLineBreak(text.data(), text.size(), at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;  // CR LF
  }
  return lines;
}

// A folder on tmpfs, which keeps nanoseconds; removed with its contents.
class TmpfsDir {
 public:
  // path_ stays empty when /dev/shm is missing, is not tmpfs or mkdtemp fails, and callers take
  // empty as "skip".
  TmpfsDir() {
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != kTmpfsMagic) return;
    char name[] = "/dev/shm/tallyscope-record-XXXXXX";
    // mkdtemp rewrites the XXXXXX in name in place, so name holds the real folder on success.
    if (::mkdtemp(name) != nullptr) path_ = name;
  }
  ~TmpfsDir() {
    std::error_code ignored;
    // An empty path means nothing was made; errors are dropped so a destructor never throws.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Folders three deep with files of random sizes and times to the nanosecond.
void MakeTree(const std::string& root, std::mt19937_64& random) {
  // Each new folder goes below a randomly picked folder made earlier, so depths vary and every
  // folder index stays valid.
  std::vector<std::string> folders{root};
  for (int i = 0; i < 12; ++i) {
    const std::string folder = folders[random() % folders.size()] + "/d" + std::to_string(i);
    fs::create_directory(folder);
    folders.push_back(folder);
  }
  for (int i = 0; i < 80; ++i) {
    const std::string file = folders[random() % folders.size()] + "/f" + std::to_string(i);
    WriteFile(file, "");
    // Sizes within one size-text step of each other and far beyond.
    ASSERT_EQ(::truncate(file.c_str(), off_t(random() % (uint64_t(1) << (random() % 34)))), 0);
    // Nanoseconds from 1.5e18 up to 1.6e18, i.e. seconds 1.5e9 to 1.6e9 with a random nanosecond
    // part.
    SetModified(file, 1'500'000'000'000'000'000 + int64_t(random() % 100'000'000'000'000'000));
  }
  // Folder times are set last because creating files and subfolders changes a folder's
  // modification time.
  for (const std::string& folder : folders) {
    SetModified(folder, 1'400'000'000'000'000'000 + int64_t(random() % 1'000'000'000'000'000));
  }
}

// Adds the sizes of regular files at every depth below folder; folder entries themselves add
// nothing.
int64_t TotalBelow(const std::string& folder) {
  int64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += int64_t(entry.file_size());
  }
  return total;
}

TEST(CatalogRecordBuildTest, EverySizeAndTimeIsWhatStatSays) {
  TmpfsDir tree;
  if (tree.path().empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  std::mt19937_64 random(11);
  MakeTree(tree.path(), random);
  TempDir out;
  CatalogBuild build;
  // The output goes to a separate TempDir so the catalog files do not land inside the tree being
  // scanned.
  const BuildResult result = build.Run(tree.path(), out / "t.KT");
  const RecordLoad load = LoadCatalogRecord(out / "t.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  const CatalogRecord& record = load.record;
  EXPECT_TRUE(record.volume.complete);
  EXPECT_EQ(record.volume.path, tree.path());
  EXPECT_EQ(record.volume.fileSystem, "tmpfs");
  EXPECT_GT(record.volume.capacity, 0);
  EXPECT_NE(record.volume.cataloguedAt, kNoTime);
  EXPECT_GE(record.volume.durationNs, 0);
  EXPECT_FALSE(record.volume.programVersion.empty());

  size_t folder = 0;
  size_t file = 0;
  std::string path;
  // Header lines and records are walked in step: each header is the next folder, and each other
  // line is the next file of that folder.
  for (const std::string& line : Lines(ReadFile(out / "t.kl"))) {
    if (IsHeaderLine(line)) {
      path = std::string(HeaderPath(line));
      ASSERT_LT(folder, record.folders.size());
      EXPECT_EQ(record.folders[folder].modifiedNs, ModifiedNs(path)) << path;
      EXPECT_EQ(record.folders[folder].size, TotalBelow(path)) << path;
      // firstFile maps a folder to the index of its first file in record.files, which is the count
      // of file lines seen before this header.
      EXPECT_EQ(record.firstFile[folder], file) << path;
      ++folder;
      continue;
    }
    const std::string name(SplitEntryText(line).name);
    const std::string full = path + "/" + name;
    ASSERT_LT(file, record.files.size());
    EXPECT_EQ(record.files[file].size, int64_t(fs::file_size(full))) << full;
    EXPECT_EQ(record.files[file].modifiedNs, ModifiedNs(full)) << full;
    ++file;
  }
  EXPECT_EQ(folder, record.folders.size());
  EXPECT_EQ(file, record.files.size());
  // The first folder is the scanned root, so its size is the whole build's total.
  EXPECT_EQ(record.folders[0].size, result.total);
}

// Archives listed as plain files keep their times like any other file: a
// backup disk catalogued without entering its archives is still compared by
// exact size and time.
TEST(CatalogRecordBuildTest, ArchivesNotEnteredKeepTheirTimes) {
  TempDir dir;
  fs::create_directory(dir / "disk");
  // These contents are not real archives, so the sizes and times can only come from the disk
  // entries themselves.
  WriteFile(dir / "disk/a.zip", "not a zip");
  WriteFile(dir / "disk/b.tar.gz", "not a tar");
  WriteFile(dir / "disk/c.txt", "text");
  SetModified(dir / "disk/a.zip", 1'600'000'000'000'000'000);
  SetModified(dir / "disk/b.tar.gz", 1'600'000'002'000'000'000);
  BuildOptions options;
  options.enterArchives = false;
  CatalogBuild build;
  build.Run(dir / "disk", dir / "t.KT", options);
  const RecordLoad load = LoadCatalogRecord(dir / "t.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  // Records are expected in this name order; c.txt keeps whatever time WriteFile gave it.
  const std::vector<std::string> names{"a.zip", "b.tar.gz", "c.txt"};
  ASSERT_EQ(load.record.files.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string full = dir / ("disk/" + names[i]);
    EXPECT_EQ(load.record.files[i].size, int64_t(fs::file_size(full))) << full;
    EXPECT_EQ(load.record.files[i].modifiedNs, ModifiedNs(full)) << full;
  }
}

// Archive members keep the times their archives give: a ZIP through libzip
// (DOS time, local, two-second steps), a tar through libarchive (seconds).
TEST(CatalogRecordBuildTest, ArchiveMembersKeepTheirArchivesTimes) {
  TempDir dir;
  fs::create_directory(dir / "disk");
  const std::string script =
      "import sys, tarfile, zipfile, io\n"
      "d = sys.argv[1]\n"
      "with zipfile.ZipFile(d + '/a.zip', 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('in/zipped.txt', (2001, 9, 9, 1, 46, 40)), 'abc')\n"
      "with tarfile.open(d + '/b.tar.gz', 'w:gz') as t:\n"
      "    i = tarfile.TarInfo('in/tarred.txt'); i.size = 3; i.mtime = 1000000000\n"
      "    t.addfile(i, io.BytesIO(b'abc'))\n";
  WriteFile(dir / "make.py", script);
  // Python makes real ZIP and tar files; without it the test is skipped rather than failed.
  if (std::system(("python3 '" + dir / "make.py" + "' '" + dir / "disk" + "'").c_str()) != 0) {
    GTEST_SKIP() << "python3 could not make the archives";
  }
  // The ZIP stores this moment as local time, so the expected value goes through mktime. tm_year
  // counts from 1900, tm_mon 8 is September, and tm_isdst -1 lets mktime pick daylight saving.
  std::tm local{};
  local.tm_year = 2001 - 1900;
  local.tm_mon = 8;
  local.tm_mday = 9;
  local.tm_hour = 1;
  local.tm_min = 46;
  local.tm_sec = 40;
  local.tm_isdst = -1;
  const int64_t zipped = int64_t(std::mktime(&local)) * 1000000000;

  CatalogBuild build;
  build.Run(dir / "disk", dir / "t.KT");
  const RecordLoad load = LoadCatalogRecord(dir / "t.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  std::map<std::string, int64_t> times;
  size_t file = 0;
  for (const std::string& line : Lines(ReadFile(dir / "t.kl"))) {
    if (IsHeaderLine(line)) continue;
    ASSERT_LT(file, load.record.files.size());
    // Members are keyed by bare name, which works because both names differ.
    times[std::string(SplitEntryText(line).name)] = load.record.files[file++].modifiedNs;
  }
  EXPECT_EQ(times["zipped.txt"], zipped);
  // The tar mtime is 1000000000 seconds, scaled here to nanoseconds.
  EXPECT_EQ(times["tarred.txt"], int64_t(1000000000) * 1000000000);
}

TEST(CatalogRecordBuildTest, CancelledScanIsMarkedPartial) {
  TempDir tree;
  for (int i = 0; i < 5; ++i) WriteFile(tree / ("d" + std::to_string(i) + "/f"), "x");
  TempDir out;
  CatalogBuild build;
  build.onProgress = [&](const ScanProgress& progress) {
    // Stops the build once three folders have been reported, so the record should hold exactly
    // those three.
    if (progress.folders == 3) build.AbortScan = true;
  };
  const BuildResult result = build.Run(tree.path(), out / "t.KT");
  EXPECT_TRUE(result.aborted);
  const RecordLoad load = LoadCatalogRecord(out / "t.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  EXPECT_FALSE(load.record.volume.complete);
  EXPECT_EQ(load.record.folders.size(), 3u);

  // A full build into the same name must set complete again and not keep the earlier partial flag.
  CatalogBuild whole;
  whole.Run(tree.path(), out / "t.KT");
  EXPECT_TRUE(LoadCatalogRecord(out / "t.KT").record.volume.complete);
}

TEST(CatalogRecordBuildTest, ReplacedListFileMakesTheRecordIgnored) {
  TempDir tree;
  WriteFile(tree / "a", "12345");
  TempDir out;
  CatalogBuild().Run(tree.path(), out / "t.KT");
  ASSERT_TRUE(LoadCatalogRecord(out / "t.KT").Loaded());
  // Another program rewrites the list file with the same lines in another order.
  std::string list = ReadFile(out / "t.kl");
  // Appending a line changes the list file behind the record's back, so loading must set the
  // record aside.
  list += "         b        1KB\r\n";
  WriteFile(out / "t.kl", list);
  const RecordLoad load = LoadCatalogRecord(out / "t.KT");
  EXPECT_EQ(load.state, RecordState::Ignored);
  EXPECT_NE(load.message.find("describes another version of the list file"), std::string::npos)
      << load.message;
}

TEST(CatalogRecordBuildTest, NoteSurvivesReopenAndNeedsARecord) {
  TempDir tree;
  WriteFile(tree / "a", "12345");
  TempDir out;
  CatalogBuild().Run(tree.path(), out / "t.KT");
  const std::string list = ReadFile(out / "t.kl");
  // The note has non-ASCII text, to check that its UTF-8 bytes come back unchanged.
  SaveRecordNote(out / "t.KT", "蓝色盒子 / shelf 2");
  RecordLoad load = LoadCatalogRecord(out / "t.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  EXPECT_EQ(load.record.volume.note, "蓝色盒子 / shelf 2");
  EXPECT_EQ(load.record.files.at(0).size, 5);
  // Saving a note must not rewrite the list file.
  EXPECT_EQ(ReadFile(out / "t.kl"), list);

  // Without the record file a note has nowhere to go. The call throws and does not create a fresh
  // t.kr.
  fs::remove(out / "t.kr");
  EXPECT_THROW(SaveRecordNote(out / "t.KT", "x"), CatalogError);
  EXPECT_FALSE(fs::exists(out / "t.kr"));
}

}  // namespace
}  // namespace tallyscope

namespace tallyscope {
namespace {

std::string Hex(const Sha256& hash) {
  // Each byte becomes two lowercase digits, high half first, e.g. 0xA5 becomes "a5", to match
  // sha256sum's output.
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : hash) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// sha256sum's answer for a file, or "" when it cannot be had.
std::string Sha256sum(const std::string& path) {
  // stderr is discarded, so a failed run leaves stdout short and the result empty.
  const std::string command = "sha256sum '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char text[65] = {};
  // Only the first 64 characters, the hex digest, are kept; the file name that follows is never
  // read.
  const size_t got = std::fread(text, 1, 64, pipe);
  ::pclose(pipe);
  return got == 64 ? std::string(text, 64) : std::string();
}

TEST(CatalogRecordBuildTest, HashesAgreeWithSha256sumAndUnreadableFilesAreNamed) {
  TempDir tree;
  std::mt19937_64 random(3);
  for (int i = 0; i < 30; ++i) {
    // 30 files of up to 300000 random bytes, spread over d0, d1 and d2.
    std::string bytes(random() % 300'000, '\0');
    for (char& byte : bytes) byte = char(random());
    WriteFile(tree / ("d" + std::to_string(i % 3) + "/f" + std::to_string(i)), bytes);
  }
  WriteFile(tree / "empty", "");
  // A FIFO is listed like a file but cannot be hashed, which is what the single message should
  // report.
  ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0644), 0);
  // The empty file's hash doubles as a check that sha256sum is present.
  if (Sha256sum(tree / "empty").empty()) GTEST_SKIP() << "no sha256sum";
  TempDir out;
  CatalogBuild build;
  BuildOptions options;
  options.hashContents = true;
  const BuildResult result = build.Run(tree.path(), out / "h.KT", options);
  const RecordLoad load = LoadCatalogRecord(out / "h.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  ASSERT_TRUE(load.record.withHashes);

  size_t file = 0;
  size_t hashed = 0;
  std::string path;
  for (const std::string& line : Lines(ReadFile(out / "h.kl"))) {
    if (IsHeaderLine(line)) {
      path = std::string(HeaderPath(line));
      continue;
    }
    const std::string full = path + "/" + std::string(SplitEntryText(line).name);
    // hashed and hashes run parallel to the file lines, indexed by the same counter.
    if (full == tree / "pipe") {
      EXPECT_EQ(load.record.hashed[file], 0);
    } else {
      ASSERT_EQ(load.record.hashed[file], 1) << full;
      EXPECT_EQ(Hex(load.record.hashes[file]), Sha256sum(full)) << full;
      ++hashed;
    }
    ++file;
  }
  // The 30 random files plus the empty one; the FIFO is the only file not hashed.
  EXPECT_EQ(hashed, 31u);
  std::vector<std::string> texts;
  for (const BuildMessage& message : result.messages) texts.push_back(BuildMessageText(message));
  EXPECT_EQ(texts, std::vector<std::string>{tree / "pipe" + ": not hashed (Invalid argument)"});
}

// 取消 while the files are still being hashed after the scan: the queued
// files are dropped and the file being read is given up, instead of every
// queued file being read to its end before the save. Sparse files make
// gigabytes to hash without taking room.
TEST(CatalogRecordBuildTest, CancellingDuringTheHashingStopsItAndMarksTheCatalogPartial) {
  TempDir tree;
  constexpr int kFiles = 8;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = tree / ("big" + std::to_string(i));
    WriteFile(path, "x");
    // Each file becomes a sparse 1 GiB file, so the hashing is long while the disk stays nearly
    // empty.
    ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 30), 0);
  }
  TempDir out;
  CatalogBuild build;
  BuildOptions options;
  options.hashContents = true;
  options.hashThreads = 2;
  ScanProgress hashing;
  build.onProgress = [&](const ScanProgress& progress) {
    // The scan is over once no folder is named; only the hashing goes on.
    if (progress.currentFolder.empty() && progress.hashFiles > 0) {
      hashing = progress;
      build.AbortScan = true;
    }
  };
  const BuildResult result = build.Run(tree.path(), out / "h.KT", options);
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(hashing.hashFiles, uint64_t(kFiles));
  // When the first post-scan report arrives, not all eight files can have been hashed yet, which
  // proves the hashing was cut off.
  EXPECT_LT(hashing.hashedFiles, uint64_t(kFiles));
  // Cut short by the user: no file is reported as unreadable.
  EXPECT_TRUE(result.messages.empty()) << BuildMessageText(result.messages.front());

  const RecordLoad load = LoadCatalogRecord(out / "h.KT");
  ASSERT_TRUE(load.Loaded()) << load.message;
  EXPECT_FALSE(load.record.volume.complete);
  // Every file is still listed even though its hashing was abandoned.
  ASSERT_EQ(load.record.files.size(), size_t(kFiles));
  size_t hashed = 0;
  for (const uint8_t one : load.record.hashed) hashed += one;
  EXPECT_LT(hashed, size_t(kFiles));
}

}  // namespace
}  // namespace tallyscope
