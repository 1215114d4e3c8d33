#include "catalog/catalog_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/catalog_record.h"
#include "catalog/error_text.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(CatalogWriterTest, WritesTheWorkedExample) {
  TempDir dir;
  CatalogWriter writer(dir / "Work.KT", dir / "Work.kl");
  const size_t work = writer.BeginFolder(0, "Work", "D:\\Work", -1, kNoTime);
  writer.AddFile("notes.txt", 1536, kNoTime);
  writer.AddFile("old.zip", 70000, kNoTime);
  const size_t albums = writer.BeginFolder(1, "Albums", "D:\\Work\\Albums", -1, kNoTime);
  writer.AddFile("a.jpg", 2500000, kNoTime);
  const size_t y2004 = writer.BeginFolder(2, "2004", "D:\\Work\\Albums\\2004", -1, kNoTime);
  writer.AddFile("b.jpg", 1200000000, kNoTime);
  writer.EndFolder(y2004, 1200000000);
  writer.EndFolder(albums, 1202500000);
  const size_t old = writer.BeginFolder(1, "old.zip", "D:\\Work\\old.zip", 70000, kNoTime);
  writer.AddFile("readme.txt", 1000, kNoTime);
  writer.EndFolder(old, 1000);  // an archive keeps its own size
  writer.EndFolder(work, 1202571536);
  EXPECT_EQ(writer.FolderCount(), 4u);
  // Nothing replaces the old files before Save.
  EXPECT_FALSE(std::filesystem::exists(dir / "Work.KT"));
  writer.Save();
  EXPECT_EQ(ReadFile(dir / "Work.KT"),
            "Work            1.12GB\r\n\tAlbums            1.12GB\r\n\t\t2004            1.12GB\r\n"
            "\told.zip        69KB\r\n");
  EXPECT_EQ(ReadFile(dir / "Work.kl"),
            "folder:D:\\Work\r\n         notes.txt        2KB\r\n         old.zip        69KB\r\n"
            "folder:D:\\Work\\Albums\r\n         a.jpg        2MB\r\n"
            "folder:D:\\Work\\Albums\\2004\r\n         b.jpg            1.12GB\r\n"
            "folder:D:\\Work\\old.zip\r\n         readme.txt        1KB\r\n");
  // The record beside them holds the exact figures, in the same order.
  const RecordLoad record = LoadCatalogRecord(dir / "Work.KT");
  ASSERT_TRUE(record.Loaded()) << record.message;
  std::vector<int64_t> sizes;
  for (const RecordEntry& folder : record.record.folders) sizes.push_back(folder.size);
  EXPECT_EQ(sizes, (std::vector<int64_t>{1202571536, 1202500000, 1200000000, 70000}));
  sizes.clear();
  for (const RecordEntry& file : record.record.files) sizes.push_back(file.size);
  EXPECT_EQ(sizes, (std::vector<int64_t>{1536, 70000, 2500000, 1200000000, 1000}));
  EXPECT_EQ(record.record.firstFile, (std::vector<uint64_t>{0, 2, 3, 4, 5}));
}

TEST(CatalogWriterTest, FolderNeverEndedShowsZero) {
  TempDir dir;
  CatalogWriter writer(dir / "a.KT", dir / "a.kl");
  writer.BeginFolder(0, "a", "/a", -1, kNoTime);
  writer.Save();
  EXPECT_EQ(ReadFile(dir / "a.KT"), "a        0KB\r\n");
}

TEST(CatalogWriterTest, TotalsStopAtTheLargestCount) {
  EXPECT_EQ(AddBytes(1, 2), 3);
  EXPECT_EQ(AddBytes(kMaxCatalogBytes, 1), kMaxCatalogBytes);
  EXPECT_EQ(AddBytes(kMaxCatalogBytes - 5, kMaxCatalogBytes - 5), kMaxCatalogBytes);
  EXPECT_EQ(AddBytes(kMaxCatalogBytes - 5, 5), kMaxCatalogBytes);
  EXPECT_EQ(AddBytes(0, 0), 0);
}

TEST(CatalogWriterTest, UnwritableListFileFailsBeforeTheScanAndTouchesNothing) {
  TempDir dir;
  WriteFile(dir / "a.KT", "old");
  std::filesystem::create_directory(dir / "a.kl");
  try {
    CatalogWriter writer(dir / "a.KT", dir / "a.kl");
    ADD_FAILURE() << "a folder in the list file's place was accepted";
  } catch (const CatalogError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + dir / "a.kl" + "\". Is a directory");
  }
  EXPECT_EQ(ReadFile(dir / "a.KT"), "old");
}

std::vector<std::string> FolderContents(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadCatalog(const std::string& path) {
  std::string bytes;
  if (const int error = ReadCatalogFile(path, uint64_t(1) << 20, false, bytes); error != 0) {
    return "(error " + std::to_string(error) + ")";
  }
  return bytes;
}

// Writes the catalog of one folder with the note in its record.
void WriteOneFolderCatalog(const std::string& dir, const char* name, const char* note) {
  CatalogWriter writer(dir + "/a.KT", dir + "/a.kl");
  writer.BeginFolder(0, name, std::string("/") + name, 0, kNoTime);
  writer.Record().volume.note = note;
  writer.Save();
}

// A save killed at the moments where the old code showed a new tree file
// beside the old list file, and between the list file and the record: the
// three files a reader sees afterwards are one save's.
TEST(CatalogWriterTest, KilledSaveNeverShowsAMixedPair) {
  struct Case {
    const char* pause;  // which rename waits, for how long
    const char* when;   // what the test waits for before the kill
  };
  for (const Case& c : {Case{"0:30000", "journal"}, Case{"1:30000", "list file replaced"},
                        Case{"2:30000", "record replaced"}}) {
    SCOPED_TRACE(c.when);
    TempDir dir;
    WriteOneFolderCatalog(dir.path(), "old", "old");
    const std::string oldRecord = ReadFile(dir / "a.kr");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TALLYSCOPE_TEST_SAVE_PAUSE", c.pause, 1);
      try {
        WriteOneFolderCatalog(dir.path(), "new", "new");
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    const auto reached = [&] {
      const std::string when = c.when;
      if (when == "journal") return std::filesystem::exists(dir / ".a.saving");
      if (when == "list file replaced") return ReadFile(dir / "a.kl") != "folder:/old\r\n";
      return ReadFile(dir / "a.kr") != oldRecord;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reached() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before the kill";

    // Reading completes the interrupted save: the new files, and nothing left
    // of the save beside them. The record is read first, as the window does
    // after the tree file; either way it must be the new one.
    const RecordLoad record = LoadCatalogRecord(dir / "a.KT");
    ASSERT_TRUE(record.Loaded()) << record.message;
    EXPECT_EQ(record.record.volume.note, "new");
    EXPECT_EQ(ReadCatalog(dir / "a.KT"), "new        0KB\r\n");
    EXPECT_EQ(ReadCatalog(dir / "a.kl"), "folder:/new\r\n");
    EXPECT_EQ(FolderContents(dir.path()), (std::vector<std::string>{"a.KT", "a.kl", "a.kr"}));
  }
}

// The record's name comes from the tree file's: one that links to the list
// file would have the record saved over the list.
TEST(CatalogWriterTest, RefusesARecordThatIsTheListFile) {
  TempDir dir;
  WriteFile(dir / "a.kl", "folder:/old\r\n");
  std::filesystem::create_symlink("a.kl", dir / "a.kr");
  try {
    CatalogWriter writer(dir / "a.KT", dir / "a.kl");
    ADD_FAILURE() << "a record linked to the list file was accepted";
  } catch (const CatalogError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + dir / "a.kr" +
                                             "\". It is the list file \"" + dir / "a.kl" +
                                             "\" under another name");
  }
  EXPECT_EQ(ReadFile(dir / "a.kl"), "folder:/old\r\n");
}

// One file under two names: saving the pair would put one file over the
// other and leave a catalog that does not read back.
TEST(CatalogWriterTest, RefusesATreeAndListFileThatAreOneFile) {
  struct Case {
    const char* what;
    void (*make)(const std::string& dir);
  };
  const Case cases[] = {
      {"list file a link to the tree file",
       [](const std::string& d) { std::filesystem::create_symlink("a.KT", d + "/a.kl"); }},
      {"list file an absolute link to the tree file",
       [](const std::string& d) { std::filesystem::create_symlink(d + "/a.KT", d + "/a.kl"); }},
      {"tree file a link to the list file",
       [](const std::string& d) {
         std::filesystem::rename(d + "/a.KT", d + "/a.kl");
         std::filesystem::create_symlink("a.kl", d + "/a.KT");
       }},
      {"list file a hard link of the tree file",
       [](const std::string& d) { std::filesystem::create_hard_link(d + "/a.KT", d + "/a.kl"); }},
      {"both links to one file",
       [](const std::string& d) {
         std::filesystem::rename(d + "/a.KT", d + "/real");
         std::filesystem::create_symlink("real", d + "/a.KT");
         std::filesystem::create_symlink(d + "/real", d + "/a.kl");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "a.KT", "old\t0KB\r\n");
    c.make(dir.path());
    try {
      CatalogWriter writer(dir / "a.KT", dir / "a.kl");
      writer.BeginFolder(0, "new", "/new", 0, kNoTime);
      writer.Save();
      ADD_FAILURE() << "saved over itself";
    } catch (const CatalogError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + dir / "a.kl" +
                                               "\". It is the tree file \"" + dir / "a.KT" +
                                               "\" under another name");
    }
    EXPECT_EQ(ReadFile(dir / "a.KT"), "old\t0KB\r\n");
  }
}

}  // namespace
}  // namespace tallyscope
