// Catalogs written for other tools. What ncdu, bsdtar and Python's csv make
// of the exports of a real folder's catalog is tests/scripts/ncdu_round_trip.sh.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "catalog/error_text.h"
#include "interchange/catalog_export.h"
#include "interchange/record_exact_data.h"
#include "support/temp_dir.h"
#include "tallyscope_version.h"

namespace tallyscope::interchange {
namespace {

using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// Collects every chunk the export hands its sink into one string. The timestamp is fixed so that
// the ncdu header compares exactly. With no exact source, every size comes from the catalog's size
// texts.
std::string Export(const std::string& treeFile, ExportFormat format,
                   ExactDataSource* exact = nullptr) {
  std::string out;
  ExportOptions options;
  options.format = format;
  options.exact = exact;
  options.timestamp = 1700000000;
  ExportCatalog(treeFile, [&out](std::string_view bytes) { out += bytes; }, options);
  return out;
}

// Size texts count in units of 1024. For example "1.50GB" is 1.5 × 1024³ = 1610612736, and
// "1024KB" is 1024 × 1024 = 1048576. Leading spaces and a comma as the decimal mark are taken.
// Each malformed text gives -1: an empty one, one without a unit, one with two points, a negative
// one, or one with an exponent.
TEST(CatalogExportTest, SizeTextValues) {
  const std::pair<const char*, int64_t> cases[] = {
      {"0KB", 0},          {"2KB", 2048},          {"1024KB", 1048576},
      {"3MB", 3145728},    {"    1.50GB", 1610612736}, {"    1,50GB", 1610612736},
      {"100000.00GB", 107374182400000}, {"", -1}, {"12", -1}, {"1.2.3GB", -1}, {"-1KB", -1},
      {"1e3KB", -1},
  };
  // The text is streamed into the failure message, so a failing case names itself.
  for (const auto& [text, value] : cases) EXPECT_EQ(SizeTextValue(text), value) << text;
}

// The archive old.zip comes out as a nested folder array that still carries its own asize (69 ×
// 1024 = 70656). The header's "tallyscope_sizes" says "size texts" because no exact source was
// given. JSON doubles the drive path's backslash.
TEST(CatalogExportTest, NcduExportTakesArchivesAsFoldersAndSaysWhereSizesComeFrom) {
  EXPECT_EQ(Export(FixturePath("catalogs/work-windows.KT"), ExportFormat::Ncdu),
            "[1,2,{\"progname\":\"tallyscope\",\"progver\":\"" + std::string(kVersion) +
                "\",\"timestamp\":1700000000,\"tallyscope_sizes\":\"size texts\"},\n"
                "[{\"name\":\"D:\\\\Work\"},\n"
                "{\"name\":\"notes.txt\",\"asize\":2048},\n"
                "[{\"name\":\"Albums\"},\n"
                "{\"name\":\"a.jpg\",\"asize\":2097152},\n"
                "[{\"name\":\"2004\"},\n"
                "{\"name\":\"b.jpg\",\"asize\":1202590843}]],\n"
                "[{\"name\":\"old.zip\",\"asize\":70656},\n"
                "{\"name\":\"readme.txt\",\"asize\":1024}]]]\n");
}

// The catalog's names come out as UTF-8. The exact size, modified and sha256 columns stay empty
// without an exact source.
TEST(CatalogExportTest, GbkCatalogsGiveUtf8) {
  EXPECT_EQ(Export(FixturePath("catalogs/gbk-windows.KT"), ExportFormat::Csv),
            "path,name,kind,size text,exact size,modified,sha256\r\n"
            "D:\\资料,资料,folder,2MB,,,\r\n"
            "D:\\资料\\笔记.txt,笔记.txt,file,2KB,,,\r\n"
            "D:\\资料\\嘰,嘰,folder,2MB,,,\r\n"
            "D:\\资料\\嘰\\表格 嘰.txt,表格 嘰.txt,file,3KB,,,\r\n"
            "D:\\资料\\嘰\\子,子,folder,2MB,,,\r\n"
            "D:\\资料\\嘰\\子\\图.jpg,图.jpg,file,2MB,,,\r\n");
}

// Exact data as a catalog's record will give it, keyed by folder and name.
class ExactTable : public ExactDataSource {
 public:
  ExactData Find(std::string_view folder, std::string_view name) override {
    const auto it = data.find({std::string(folder), std::string(name)});
    return it == data.end() ? ExactData{} : it->second;
  }
  std::map<std::pair<std::string, std::string>, ExactData> data;
};

TEST(CatalogExportTest, ExactDataWinsOverSizeTextsWhereKnown) {
  TempDir dir;
  const std::string tree = dir / "c.KT";
  // A tab marks a sub-folder in the tree file. The folder name holds a comma and quotes so that
  // each format's escaping is exercised.
  WriteFile(tree, "r        2KB\r\n\tx, \"y\"        0KB\r\n");
  // The list file gives, per "folder:" header, that folder's file lines with their size texts.
  WriteFile(dir / "c.kl",
            "folder:/r\r\n         a b        2KB\r\n         c#        1KB\r\nfolder:/r/x, \"y\"\r\n");
  ExactTable exact;
  // A SHA-256 digest in hex is 64 characters.
  const std::string sha(64, 'e');
  exact.data[{"/r", "a b"}] = ExactData{1500, 1700000000, sha};
  // An empty name stands for the folder /r itself. It has a time but no size, so mtree prints no
  // size for "." and the CSV exact size column stays blank.
  exact.data[{"/r", ""}] = ExactData{std::nullopt, 1600000000, ""};
  // mtree writes a space as \040 and "#" as \043. c# has no exact data, and mtree prints no size
  // text, so its line has only its type.
  EXPECT_EQ(Export(tree, ExportFormat::Mtree, &exact),
            "#mtree\n"
            ". type=dir time=1600000000.0\n"
            "./a\\040b type=file size=1500 time=1700000000.0 sha256digest=" + sha + "\n"
            "./c\\043 type=file\n"
            "./x,\\040\"y\" type=dir\n");
  // CSV fields holding a comma or a quote are quoted, with inner quotes doubled. Times are written
  // in UTC.
  EXPECT_EQ(Export(tree, ExportFormat::Csv, &exact),
            "path,name,kind,size text,exact size,modified,sha256\r\n"
            "/r,r,folder,2KB,,2020-09-13T12:26:40Z,\r\n"
            "/r/a b,a b,file,2KB,1500,2023-11-14T22:13:20Z," + sha + "\r\n"
            "/r/c#,c#,file,1KB,,,\r\n"
            "\"/r/x, \"\"y\"\"\",\"x, \"\"y\"\"\",folder,0KB,,,\r\n");
  // With an exact source, the ncdu header reports "exact". c# has no entry and falls back on its
  // size text: 1KB gives 1024.
  const std::string ncdu = Export(tree, ExportFormat::Ncdu, &exact);
  EXPECT_NE(ncdu.find("\"tallyscope_sizes\":\"exact\""), std::string::npos);
  EXPECT_NE(ncdu.find("{\"name\":\"a b\",\"asize\":1500,\"mtime\":1700000000}"), std::string::npos);
  EXPECT_NE(ncdu.find("{\"name\":\"c#\",\"asize\":1024}"), std::string::npos);
}

// The record walks along with the export: figures go to the lines in order,
// times keep their nanoseconds (floored before 1970), hashes only where the
// file was read, and lines beyond the record's count for their folder get
// none rather than another folder's.
TEST(CatalogExportTest, RecordFiguresGoToTheirLinesInOrder) {
  TempDir dir;
  const std::string tree = dir / "c.KT";
  // Root r with one sub-folder s; the list file below gives r two files and s two.
  WriteFile(tree, "r        2KB\r\n\ts        1KB\r\n");
  WriteFile(dir / "c.kl",
            "folder:/r\r\n         a        2KB\r\n         b        0KB\r\n"
            "folder:/r/s\r\n         c        1KB\r\n         d        1KB\r\n");
  CatalogRecord record;
  record.withHashes = true;
  // Times are in nanoseconds: 1600000000 s plus 5 ns prints as 1600000000.000000005.
  record.AddFolder(1600000000LL * 1000000000 + 5);
  record.AddFile(1500, 1700000000LL * 1000000000 + 123456789);
  // All 32 digest bytes are 0xab. The hashed flag set on the next line makes the digest appear, as
  // 64 characters of "ab".
  record.hashes.back().fill(0xab);
  record.hashed.back() = 1;
  // Floored, -1.5 s is second -2 plus 500000000 ns, which is why mtree prints "time=-2.500000000".
  record.AddFile(0, -1500000000);  // 1969-12-31 23:59:58.5
  record.AddFolder(kNoTime);
  record.AddFile(700, 0);  // the folder has two lines, the record one
  // The root folder's size appears only in the CSV exact size column (2048). mtree gives folders
  // no size.
  record.folders[0].size = 2048;
  RecordExactData exact(record);
  const std::string sha(64, 'a');
  std::string expected = "#mtree\n"
                         ". type=dir time=1600000000.000000005\n"
                         "./a type=file size=1500 time=1700000000.123456789 sha256digest=";
  for (int i = 0; i < 32; ++i) expected += "ab";
  // s has kNoTime, so its line has no time. c takes s's single record file (700, time 0.0). d is
  // past the record's count for s and gets nothing.
  expected += "\n./b type=file size=0 time=-2.500000000\n"
              "./s type=dir\n./s/c type=file size=700 time=0.0\n./s/d type=file\n";
  EXPECT_EQ(Export(tree, ExportFormat::Mtree, &exact), expected);
  // A fresh RecordExactData starts the walk again from the first folder for the second export.
  RecordExactData again(record);
  const std::string csv = Export(tree, ExportFormat::Csv, &again);
  EXPECT_NE(csv.find("/r,r,folder,2KB,2048,2020-09-13T12:26:40.000000005Z,\r\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("/r/a,a,file,2KB,1500,2023-11-14T22:13:20.123456789Z,abab"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("/r/b,b,file,0KB,0,1969-12-31T23:59:58.500000000Z,\r\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("/r/s/d,d,file,1KB,,,\r\n"), std::string::npos) << csv;
}

TEST(CatalogExportTest, AMissingCatalogFailsWithTheOpenError) {
  TempDir dir;
  try {
    Export(dir / "gone.KT", ExportFormat::Csv);
    ADD_FAILURE();
  } catch (const CatalogError& error) {
    // rfind with position 0 tests that the message begins with the open error for that path.
    EXPECT_EQ(std::string(error.what()).rfind("Cannot open file \"" + (dir / "gone.KT") + "\"", 0), 0u)
        << error.what();
  }
}

}  // namespace
}  // namespace tallyscope::interchange
