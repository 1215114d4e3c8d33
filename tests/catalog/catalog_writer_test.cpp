#include "catalog/catalog_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace tallyscope
