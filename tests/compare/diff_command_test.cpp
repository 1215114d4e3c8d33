// tallyscope-cli diff on catalogs the builder writes of a folder before and
// after a change, run as a child process as a user would run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/catalog_build.h"
#include "builder/zip_maker.h"
#include "catalog/catalog_record.h"
#include "compare/difference_text.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::FixturePath;
using testing::MakeZip;
using testing::ReadFile;
using testing::RunCliProgram;
using testing::TempDir;
using testing::WriteFile;

CliResult RunCli(const std::vector<std::string>& args) { return RunCliProgram(args); }

// A file of exactly `size` bytes (sparse: costs no disk).
void Sized(const std::string& path, off_t size) {
  WriteFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

// Without its record, as catalogs from before records and from Windows are:
// these tests are about the size texts (the exact comparison that records
// add has its own tests).
void Catalog(const std::string& folder, const std::string& treeFile) {
  CatalogBuild build;
  const BuildResult result = build.Run(folder, treeFile, BuildOptions{false, 0});
  ASSERT_TRUE(result.messages.empty()) << result.messages.front().what;
  fs::remove(RecordFilePathFor(treeFile));
}

// A small disk: documents, music, a ZIP archive with a folder inside, a
// folder with a Chinese name.
void MakeDisk(const std::string& disk) {
  Sized(disk + "/docs/readme.txt", 100);
  Sized(disk + "/docs/report.doc", 1000);
  Sized(disk + "/docs/draft.doc", 1500);
  Sized(disk + "/music/old/a.mp3", 5000);
  Sized(disk + "/music/old/deep/b.mp3", 7000);
  Sized(disk + "/music/keep.mp3", 9000);
  MakeZip(
      disk + "/photos.zip",
      {{"2004/", ""}, {"2004/a.jpg", std::string(300, 'a')}, {"notes.txt", std::string(10, 'n')}});
  MakeZip(disk + "/old.zip", {{"gone.txt", "gone"}});
  Sized(disk + "/照片/长城.jpg", 2048);
  Sized(disk + "/temp.log", 4096);
  Sized(disk + "/notes.txt", 1536);
}

// What a user does to it between the two catalogs.
void ChangeDisk(const std::string& disk) {
  Sized(disk + "/new.txt", 10);               // file added
  fs::remove(disk + "/temp.log");             // file removed
  Sized(disk + "/docs/report.doc", 1100000);  // 1KB -> 1MB
  Sized(disk + "/docs/draft.doc", 1600);      // 2KB stays 2KB
  fs::remove_all(disk + "/music/old");        // folder removed with contents
  Sized(disk + "/video/clip.mp4", 3000000);   // folder added with contents
  Sized(disk + "/video/raw/take1.bin", 2000);
  MakeZip(disk + "/photos.zip", {{"2004/", ""},
                                 {"2004/a.jpg", std::string(300, 'a')},
                                 {"notes.txt", std::string(5000, 'n')}});  // member changed
  fs::remove(disk + "/old.zip");                                           // archive removed
  MakeZip(disk + "/backup.zip", {{"x/y.txt", "y"}});                       // archive added
  Sized(disk + "/照片/新年.jpg", 4096);                                    // Chinese name added
}

TEST(DiffCommandTest, ReportsWhatChangedOnADisk) {
  TempDir dir;
  const std::string disk = dir / "disk";
  MakeDisk(disk);
  Catalog(disk, dir / "before.KT");
  ChangeDisk(disk);
  Catalog(disk, dir / "after.KT");

  const CliResult r = RunCli({"diff", dir / "before.KT", dir / "after.KT"});
  EXPECT_EQ(r.status, 1) << r.err;
  // Sub-folders before files as the builder lists them; in each folder the
  // lines of added or removed sub-folders first (archives among them, without
  // a second line as files), then its files.
  EXPECT_EQ(r.out,
            "+\tvideo/\t3MB\n"
            "+\tbackup.zip/\t1KB\n"
            "-\told.zip/\t1KB\n"
            "+\tnew.txt\t1KB\n"
            "~\tphotos.zip\t1KB\t6KB\n"
            "-\ttemp.log\t4KB\n"
            "~\tdocs/report.doc\t1KB\t1MB\n"
            "-\tmusic/old/\t12KB\n"
            "+\t照片/新年.jpg\t4KB\n"
            "~\tphotos.zip/notes.txt\t1KB\t5KB\n");
  EXPECT_EQ(r.err,
            "4 added (2 folders, 2 files), 3 removed (2 folders, 1 file), 3 changed; "
            "size 32KB -> 4MB\n");

  // The compare window saves the same text.
  CatalogComparison comparison;
  comparison.Open(dir / "before.KT", dir / "after.KT");
  SaveDifferences(comparison, dir / "saved.txt");
  EXPECT_EQ(ReadFile(dir / "saved.txt"), r.out);
}

TEST(DiffCommandTest, SameDiskTwiceGivesNoOutputAndStatusZero) {
  TempDir dir;
  const std::string disk = dir / "disk";
  MakeDisk(disk);
  Catalog(disk, dir / "one.KT");
  // The same files catalogued from elsewhere: the catalogued folder's own
  // path plays no part.
  fs::rename(disk, dir / "moved");
  Catalog(dir / "moved", dir / "two.KT");
  for (const auto& [a, b] :
       {std::pair{"one.KT", "two.KT"}, {"two.KT", "one.KT"}, {"one.KT", "one.KT"}}) {
    const CliResult r = RunCli({"diff", dir / a, dir / b});
    EXPECT_EQ(r.status, 0) << a << " " << b << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

// The disk of the GBK fixture (D:\资料, written on Chinese Windows) rebuilt
// here and catalogued with POSIX paths in UTF-8.
void MakeFixtureDisk(const std::string& disk) {
  Sized(disk + "/笔记.txt", 1536);
  Sized(disk + "/嘰/表格 嘰.txt", 3000);
  Sized(disk + "/嘰/子/图.jpg", 2500000);
}

TEST(DiffCommandTest, WindowsGbkCatalogComparesWithPosixUtf8OneByCharacters) {
  TempDir dir;
  MakeFixtureDisk(dir / "资料");
  Catalog(dir / "资料", dir / "here.KT");
  const std::string windows = FixturePath("catalogs/gbk-windows.KT");
  for (const auto& [older, newer] :
       {std::pair{windows, dir / "here.KT"}, {dir / "here.KT", windows}}) {
    const CliResult r = RunCli({"diff", older, newer});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
  }

  Sized(dir / "资料/笔记.txt", 5000);
  Sized(dir / "资料/嘰/子/新.jpg", 700);
  std::filesystem::remove(dir / "资料/嘰/表格 嘰.txt");
  Sized(dir / "资料/嘰/表格 新.txt", 3000);
  Catalog(dir / "资料", dir / "here.KT");
  const CliResult r = RunCli({"diff", windows, dir / "here.KT"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "~\t笔记.txt\t2KB\t5KB\n"
            "+\t嘰/表格 新.txt\t3KB\n"
            "-\t嘰/表格 嘰.txt\t3KB\n"
            "+\t嘰/子/新.jpg\t1KB\n");
}

TEST(DiffCommandTest, WindowsAndPosixPathsOfOneCatalogCompareEqual) {
  const CliResult r = RunCli(
      {"diff", FixturePath("catalogs/work-windows.KT"), FixturePath("catalogs/work-posix.KT")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(DiffCommandTest, TroubleGivesStatusTwo) {
  TempDir dir;
  const std::string good = FixturePath("catalogs/work-posix.KT");
  WriteFile(dir / "nolist.KT", "Work        1KB\r\n");
  WriteFile(dir / "deep.KT", "Work        1KB\r\n\t\tDeep        1KB\r\n");
  WriteFile(dir / "deep.kl", "folder:/Work\r\n");
  WriteFile(dir / "empty.KT", "");
  WriteFile(dir / "empty.kl", "");
  struct Case {
    std::vector<std::string> args;
    std::string errPart;
  };
  const std::vector<Case> cases = {
      {{"diff"}, "Usage: tallyscope-cli diff [--exact|-l] OLD.KT NEW.KT"},
      {{"diff", good}, "Usage: tallyscope-cli diff [--exact|-l] OLD.KT NEW.KT"},
      {{"diff", good, good, good}, "Usage: tallyscope-cli diff [--exact|-l] OLD.KT NEW.KT"},
      {{"diff", "--brief", good, good}, "unknown option '--brief'"},
      {{"diff", good, dir / "missing.KT"}, "Cannot open file \"" + dir / "missing.KT"},
      {{"diff", dir / "nolist.KT", good}, "Cannot open file \"" + dir / "nolist.kl"},
      {{"diff", good, dir / "deep.KT"}, dir / "deep.KT" + ": Invalid level (2) for item \"Deep"},
      {{"diff", dir / "empty.KT", good}, "holds no folder"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
  const CliResult help = RunCli({"diff", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tallyscope-cli diff [--exact|-l] OLD.KT NEW.KT\n", 0), 0u);
}

}  // namespace
}  // namespace tallyscope
