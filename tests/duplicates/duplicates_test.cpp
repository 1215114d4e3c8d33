// Copies across catalogs made by tallyscope-cli create from generated disks.
#include "duplicates/duplicates.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog_lines.h"
#include "catalog/entry_text.h"
#include "duplicates/record_facts.h"
#include "duplicates/size_bounds.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// Bytes that differ from file to file: a seed repeated and numbered.
std::string Content(size_t size, char seed) {
  std::string bytes(size, seed);
  for (size_t k = 0; k < size; k += 7) bytes[k] = char(seed + k / 7);
  return bytes;
}

CatalogFiles Catalogue(const TempDir& dir, const std::string& disk) {
  const std::string tree = dir / ("cat/" + disk + ".KT");
  std::filesystem::create_directories(dir / "cat");
  const auto result = RunCliProgram({"create", dir / disk, tree});
  EXPECT_EQ(result.status, 0) << result.err;
  return {tree, dir / ("cat/" + disk + ".kl")};
}

// Each group as "evidence|path size|path size..." with paths relative to dir.
std::vector<std::string> Groups(const DuplicateReport& report, const TempDir& dir) {
  std::vector<std::string> groups;
  for (const CopyGroup& group : report.groups) {
    std::string text(EvidenceName(group.evidence));
    for (const CopyMember& member : group.members) {
      std::string path = member.fullPath;
      if (path.rfind(dir.path() + "/", 0) == 0) path.erase(0, dir.path().size() + 1);
      text += "|" + path + " " + member.sizeText;
    }
    groups.push_back(text);
  }
  return groups;
}

// The facts a record would give, taken from the disks themselves: exact size
// and time by stat, and a digest of the content in place of SHA-256 (the
// grouping only needs equal contents to give equal digests).
class DiskFacts : public CatalogFacts {
 public:
  DiskFacts(const CatalogFiles& catalog, Evidence strongest) : strongest_(strongest) {
    const std::string list = ReadFile(catalog.listFile);
    std::string folder;
    size_t at = 0;
    while (at < list.size()) {
      size_t end = list.find("\r\n", at);
      if (end == std::string::npos) end = list.size();
      const std::string_view line(list.data() + at, end - at);
      if (IsHeaderLine(line)) {
        folder = std::string(HeaderPath(line));
      } else if (!line.empty() && line[0] == ' ') {
        const std::string path = folder + "/" + std::string(SplitEntryText(line).name);
        struct stat info {};
        FileFacts facts;
        if (::stat(path.c_str(), &info) == 0) {
          facts.size = info.st_size;
          facts.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
          const std::string content = ReadFile(path);
          facts.hashed = true;
          const size_t digest = std::hash<std::string>{}(content);
          for (size_t k = 0; k < facts.sha256.size(); ++k) facts.sha256[k] = uint8_t(digest >> (k % 8 * 8));
        }
        facts_.push_back(facts);
      }
      at = end + 2;
    }
  }
  bool Provides(Evidence evidence) const override { return evidence <= strongest_; }
  FileFacts Facts(uint64_t fileLine) const override {
    return fileLine < facts_.size() ? facts_[fileLine] : FileFacts{};
  }

 private:
  Evidence strongest_;
  std::vector<FileFacts> facts_;
};

FactsOpener FactsUpTo(Evidence strongest, std::vector<std::string> without = {}) {
  return [=](const CatalogFiles& catalog) -> std::unique_ptr<CatalogFacts> {
    for (const std::string& name : without) {
      if (catalog.treeFile.find(name) != std::string::npos) return nullptr;
    }
    return std::make_unique<DiskFacts>(catalog, strongest);
  };
}

void SetTime(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SizeTextBoundsTest, EveryTextStandsForTheCountsThatGiveIt) {
  struct Case {
    const char* text;
    int64_t lowest, highest;
  };
  for (const Case& c : std::vector<Case>{{"0KB", 0, 0},
                                         {"1KB", 1, 1024},
                                         {"2KB", 1025, 2048},
                                         {"1024KB", 1047553, 1048575},
                                         {"1MB", 1048576, 1572863},
                                         {"2MB", 1572864, 2621439},
                                         {"1024MB", 1073217536, 1073688136}}) {
    const auto bounds = SizeTextBounds(c.text);
    ASSERT_TRUE(bounds) << c.text;
    EXPECT_EQ(bounds->lowest, c.lowest) << c.text;
    EXPECT_EQ(bounds->highest, c.highest) << c.text;
  }
  // Gigabytes: the bounds hold every count that formats to the text.
  const auto gb = SizeTextBounds("    1.50GB");
  ASSERT_TRUE(gb);
  EXPECT_LE(gb->lowest, 1'610'612'736 - 5'000'000);
  EXPECT_GE(gb->highest, 1'610'612'736 + 5'000'000);
  EXPECT_EQ(SizeTextBounds("1,50GB")->lowest, gb->lowest);
  EXPECT_EQ(SizeTextBounds("    1.00GB")->lowest, 1'073'688'137);
  EXPECT_GT(SizeTextBounds("1.51GB")->lowest, gb->highest - 6'000'000);
  for (const char* bad : {"", "KB", "1.5GB", "12", "-1KB", "1025KB", "0MB", "1 KB", "x1MB"}) {
    EXPECT_FALSE(SizeTextBounds(bad)) << bad;
  }
}

// Disk a holds photos (a folder with a sub-folder) and documents; disk b a
// backup of the photos under another folder name; disk c loose copies.
class DuplicatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "a/photos/2020/x.jpg", Content(5000, 'x'));
    WriteFile(dir_ / "a/photos/y.jpg", Content(7000, 'y'));
    WriteFile(dir_ / "a/docs/report.txt", Content(3000, 'r'));
    WriteFile(dir_ / "a/docs/empty", "");
    WriteFile(dir_ / "a/docs/only.txt", Content(100, 'o'));
    WriteFile(dir_ / "b/backup/pictures/2020/x.jpg", Content(5000, 'x'));
    WriteFile(dir_ / "b/backup/pictures/y.jpg", Content(7000, 'y'));
    WriteFile(dir_ / "c/report.txt", Content(3000, 'r'));
    WriteFile(dir_ / "c/REPORT.txt", Content(3000, 'r'));  // same content, name differs in case
    WriteFile(dir_ / "c/renamed.txt", Content(3000, 'r'));
    WriteFile(dir_ / "c/only.txt", Content(100, 'O'));  // same size and name, other content
    WriteFile(dir_ / "c/empty", "");
    for (const char* disk : {"a", "b", "c"}) catalogs_.push_back(Catalogue(dir_, disk));
  }

  TempDir dir_;
  std::vector<CatalogFiles> catalogs_;
};

TEST_F(DuplicatesTest, WeakEvidenceGroupsByNameAndSizeTextAndReportsACopiedFolderOnce) {
  const DuplicateReport report = FindDuplicates(catalogs_, {});
  EXPECT_TRUE(report.skipped.empty());
  // The photos folder is one group (its sub-folder and files are not
  // reported again); the empty files are no copies; only.txt matches by name
  // and size text alone, which is all weak evidence can say.
  EXPECT_EQ(Groups(report, dir_),
            (std::vector<std::string>{"weak|a/photos/ 12KB|b/backup/pictures/ 12KB",
                                      "weak|a/docs/report.txt 3KB|c/report.txt 3KB",
                                      "weak|a/docs/only.txt 1KB|c/only.txt 1KB"}));
  // Lower bounds: 12KB is at least 11265 bytes, 3KB at least 2049.
  EXPECT_EQ(report.groups[0].wasted, 4097 + 6145);
  EXPECT_EQ(report.groups[1].wasted, 2049);
}

// The window follows the work by its progress calls and stops it through
// them: every reading is counted once, and a stop leaves nothing half done.
TEST_F(DuplicatesTest, ProgressCountsEveryReadingAndStopsTheWork) {
  for (const bool stop : {false, true}) {
    std::vector<std::pair<size_t, size_t>> calls;
    CopyOptions options;
    options.progress = [&](size_t done, size_t total) {
      calls.emplace_back(done, total);
      return !stop;
    };
    const DuplicateReport report = FindDuplicates(catalogs_, options);
    EXPECT_EQ(report.stopped, stop);
    if (stop) {
      EXPECT_TRUE(report.groups.empty());
      EXPECT_EQ(calls.size(), 1u);
    } else {
      EXPECT_EQ(report.groups.size(), 3u);
      ASSERT_EQ(calls.size(), 2 * catalogs_.size());  // two readings each, weak evidence only
      for (size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(calls[k], std::make_pair(k + 1, 2 * catalogs_.size()));
      }
    }
    calls.clear();
    const CoverageReport coverage = CheckCoverage(catalogs_[2], catalogs_, options);
    EXPECT_EQ(coverage.stopped, stop);
    if (stop) {
      EXPECT_TRUE(coverage.uncovered.empty());
      EXPECT_EQ(coverage.coveredFiles, 0);
    } else {
      EXPECT_FALSE(coverage.uncovered.empty());  // renamed.txt
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back().first, calls.back().second);
    }
  }
}

TEST_F(DuplicatesTest, MinimumSizeLeavesOutWhatTheSizeTextCannotReach) {
  CopyOptions options;
  options.minSize = 3073;  // 3KB is at most 3072 bytes; 12KB can reach it
  EXPECT_EQ(Groups(FindDuplicates(catalogs_, options), dir_),
            (std::vector<std::string>{"weak|a/photos/ 12KB|b/backup/pictures/ 12KB"}));
  options.minSize = 3072;
  EXPECT_EQ(FindDuplicates(catalogs_, options).groups.size(), 2u);
}

TEST_F(DuplicatesTest, StrongerEvidenceFromFileFactsTellsContentAndTimes) {
  // Same content under three names: one group by hash, whatever the names
  // (members in list-file order);
  // only.txt of the same size and name but other content is no copy.
  SetTime(dir_ / "c/REPORT.txt", 1'000'000'000);
  CopyOptions options;
  options.facts = FactsUpTo(Evidence::Hash);
  options.evidence = Evidence::Hash;
  std::vector<std::string> groups = Groups(FindDuplicates(catalogs_, options), dir_);
  EXPECT_EQ(groups, (std::vector<std::string>{
                        "hash|a/photos/ 12000|b/backup/pictures/ 12000",
                        "hash|a/docs/report.txt 3000|c/renamed.txt 3000|c/REPORT.txt 3000|c/report.txt 3000"}));

  // Without hashes: exact size and time with names ignoring case. The times
  // of a and c differ (files written at different moments is not assured, so
  // they are set), so only the names that agree in a folder of equal times.
  for (const char* path : {"a/docs/report.txt", "c/report.txt", "c/REPORT.txt"}) SetTime(dir_ / path, 1'500'000'000);
  options.facts = FactsUpTo(Evidence::Exact);
  options.evidence = Evidence::Exact;
  groups = Groups(FindDuplicates(catalogs_, options), dir_);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.back(), "exact|a/docs/report.txt 3000|c/REPORT.txt 3000|c/report.txt 3000");

  // Likely: exact size and the very name.
  options.facts = FactsUpTo(Evidence::Likely);
  options.evidence = Evidence::Likely;
  groups = Groups(FindDuplicates(catalogs_, options), dir_);
  EXPECT_EQ(groups.back(), "likely|a/docs/only.txt 100|c/only.txt 100");
  EXPECT_EQ(groups[1], "likely|a/docs/report.txt 3000|c/report.txt 3000");
}

TEST_F(DuplicatesTest, EachPairIsJudgedByTheStrongestEvidenceBothCatalogsHave) {
  // a and c have hashes, b has none: a's and c's only.txt differ by content
  // and stay apart even though their names and size texts agree; the photos
  // in b are matched to a's by weak evidence.
  CopyOptions options;
  options.facts = FactsUpTo(Evidence::Hash, {"/b.KT"});
  const std::vector<std::string> groups = Groups(FindDuplicates(catalogs_, options), dir_);
  EXPECT_EQ(groups, (std::vector<std::string>{
                        "weak|a/photos/ 12KB|b/backup/pictures/ 12KB",
                        "hash|a/docs/report.txt 3000|c/renamed.txt 3000|c/REPORT.txt 3000|c/report.txt 3000"}));
  // Nothing can give hash evidence without facts.
  options = {};
  options.evidence = Evidence::Hash;
  const DuplicateReport none = FindDuplicates(catalogs_, options);
  EXPECT_FALSE(none.evidenceAvailable);
  EXPECT_TRUE(none.groups.empty());
}

TEST(RecordFactsTest, RecordsGiveExactSizesTimesAndHashes) {
  TempDir dir;
  WriteFile(dir / "h/one", Content(1234, '1'));
  WriteFile(dir / "h/two", Content(99, '2'));
  SetTime(dir / "h/two", 1'600'000'000);
  std::filesystem::create_directories(dir / "cat");
  for (const bool hashes : {true, false}) {
    const std::string tree = dir / (hashes ? "cat/hashed.KT" : "cat/plain.KT");
    std::vector<std::string> args{"create", dir / "h", tree};
    if (hashes) args.insert(args.begin() + 1, "--hash");
    ASSERT_EQ(RunCliProgram(args).status, 0);
    const std::unique_ptr<CatalogFacts> facts = OpenRecordFacts({tree, ""});
    ASSERT_NE(facts, nullptr);
    EXPECT_TRUE(facts->Provides(Evidence::Likely));
    EXPECT_TRUE(facts->Provides(Evidence::Exact));
    EXPECT_EQ(facts->Provides(Evidence::Hash), hashes);
    // File lines in list-file order: one, two.
    EXPECT_EQ(facts->Facts(0).size, 1234);
    EXPECT_EQ(facts->Facts(1).size, 99);
    EXPECT_EQ(facts->Facts(1).modifiedNs, 1'600'000'000'000'000'000);
    EXPECT_EQ(facts->Facts(0).hashed, hashes);
    EXPECT_EQ(facts->Facts(2).size, -1);
  }
  EXPECT_NE(OpenRecordFacts({dir / "cat/hashed.KT", ""})->Facts(0).sha256,
            OpenRecordFacts({dir / "cat/hashed.KT", ""})->Facts(1).sha256);

  // No record: nothing to say; a damaged one: nothing, and why.
  std::filesystem::remove(dir / "cat/plain.kr");
  EXPECT_EQ(OpenRecordFacts({dir / "cat/plain.KT", ""}), nullptr);
  WriteFile(dir / "cat/hashed.kr", "damaged");
  std::string why;
  EXPECT_EQ(OpenRecordFacts({dir / "cat/hashed.KT", ""}, [&](const std::string& m) { why = m; }), nullptr);
  EXPECT_NE(why.find("ignored"), std::string::npos) << why;
}

// Disk d is partly copied to e and f; d/keep holds the only copies of its files.
TEST(CoverageTest, ListsFilesWithoutACopyAndWholeFoldersOnce) {
  TempDir dir;
  WriteFile(dir / "d/music/one.mp3", Content(4000, '1'));
  WriteFile(dir / "d/music/two.mp3", Content(9000, '2'));
  WriteFile(dir / "d/music/three.mp3", Content(2000, '3'));
  WriteFile(dir / "d/keep/a.txt", Content(500, 'a'));
  WriteFile(dir / "d/keep/deeper/b.txt", Content(600, 'b'));
  WriteFile(dir / "d/keep/deeper/empty", "");
  WriteFile(dir / "d/empty", "");
  WriteFile(dir / "e/one.mp3", Content(4000, '1'));
  WriteFile(dir / "f/x/two.mp3", Content(9000, '2'));
  std::vector<CatalogFiles> catalogs;
  for (const char* disk : {"d", "e", "f"}) catalogs.push_back(Catalogue(dir, disk));

  // The catalog itself among the others is left out.
  CoverageReport report = CheckCoverage(catalogs[0], catalogs, {});
  ASSERT_EQ(report.failure, "");
  std::vector<std::string> lines;
  for (const UncoveredEntry& entry : report.uncovered) {
    lines.push_back(entry.fullPath.substr(dir.path().size() + 1) + " " + entry.sizeText);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"d/keep/ 2KB", "d/music/three.mp3 2KB"}));
  EXPECT_EQ(report.coveredFiles, 2);
  EXPECT_EQ(report.uncoveredFiles, 3);
  EXPECT_EQ(report.leftOut, 2);
  EXPECT_EQ(report.coveredBytes, 3073 + 8193);

  // Copied to one more disk, everything is covered.
  WriteFile(dir / "g/three.mp3", Content(2000, '3'));
  WriteFile(dir / "g/k/a.txt", Content(500, 'a'));
  WriteFile(dir / "g/k/b.txt", Content(600, 'b'));
  catalogs.push_back(Catalogue(dir, "g"));
  report = CheckCoverage(catalogs[0], catalogs, {});
  EXPECT_TRUE(report.uncovered.empty());
  EXPECT_EQ(report.uncoveredFiles, 0);
}

// Enough files that the lookup's tables fill and share places: each file of
// d is looked for among thousands of near misses in e (another size text,
// another case, one more letter), and a name that d holds twice is covered
// twice by one copy.
TEST(CoverageTest, ManyNearMissesCoverNothingAndEveryCopyCovers) {
  TempDir dir;
  constexpr int kFiles = 1500;
  std::vector<std::string> uncovered;
  for (int k = 0; k < kFiles; ++k) {
    const std::string name = "file" + std::to_string(k) + ".dat";
    const std::string folder = k % 2 == 0 ? "d/even/" : "d/odd/";
    WriteFile(dir / (folder + name), Content(100, 'd'));
    if (k % 3 == 0) {
      WriteFile(dir / ("e/copies/" + name), Content(100, 'e'));
      if (k % 2 == 0) WriteFile(dir / ("d/twice/" + name), Content(200, 't'));
    } else {
      uncovered.push_back(folder + name);
    }
    WriteFile(dir / ("e/size/" + name), Content(1500, 's'));      // 2KB, not 1KB
    WriteFile(dir / ("e/case/File" + std::to_string(k) + ".dat"), Content(100, 'c'));
    WriteFile(dir / ("e/longer/" + name + "x"), Content(100, 'l'));
  }
  const std::vector<CatalogFiles> catalogs{Catalogue(dir, "d"), Catalogue(dir, "e")};
  const CoverageReport report = CheckCoverage(catalogs[0], {catalogs[1]}, {});
  ASSERT_EQ(report.failure, "");
  std::vector<std::string> lines;
  for (const UncoveredEntry& entry : report.uncovered) lines.push_back(entry.fullPath.substr(dir.path().size() + 1));
  std::sort(lines.begin(), lines.end());
  std::sort(uncovered.begin(), uncovered.end());
  EXPECT_EQ(lines, uncovered);
  EXPECT_EQ(report.coveredFiles, kFiles / 3 + kFiles / 6);
  EXPECT_EQ(report.uncoveredFiles, int64_t(uncovered.size()));
}

// Catalogs written on Chinese Windows (GBK names, backslash paths) among
// UTF-8 ones: names compare as characters.
TEST(GbkCatalogsTest, GbkNamesMatchTheSameNamesInUtf8Catalogs) {
  TempDir dir;
  std::filesystem::create_directories(dir / "cat");
  for (const char* ext : {".KT", ".kl"}) {
    std::filesystem::copy_file(FixturePath(std::string("catalogs/gbk-windows") + ext), dir / (std::string("cat/gbk-windows") + ext));
  }
  WriteFile(dir / "u/笔记.txt", Content(1536, 'n'));                // 2KB, as in the GBK catalog
  WriteFile(dir / "u/pics/图.jpg", Content(2'500'000, 'p'));        // 2MB
  WriteFile(dir / "u/表格 嘰.TXT", Content(3000, 't'));              // differs in case only
  std::vector<CatalogFiles> catalogs{{dir / "cat/gbk-windows.KT", dir / "cat/gbk-windows.kl"},
                                     Catalogue(dir, "u")};
  const DuplicateReport report = FindDuplicates(catalogs, {});
  // 子 holds only 图.jpg, like pics: the two folders are one folder group.
  ASSERT_EQ(report.groups.size(), 2u);
  EXPECT_TRUE(report.groups[0].folders);
  EXPECT_EQ(report.groups[0].members[0].fullPath, "D:\\\xD7\xCA\xC1\xCF\\\x87\\\\\xD7\xD3\\");
  EXPECT_EQ(report.groups[0].members[0].sizeText, "2MB");
  EXPECT_EQ(report.groups[0].members[1].fullPath, dir / "u/pics/");
  EXPECT_EQ(report.groups[1].members[0].fullPath, "D:\\\xD7\xCA\xC1\xCF\\\xB1\xCA\xBC\xC7.txt");
  EXPECT_EQ(report.groups[1].members[1].fullPath, dir / "u/笔记.txt");
  EXPECT_EQ(report.flavours[0].encoding, TextEncoding::Gb18030);

  // The other way round: what the Windows disk holds that the UTF-8 one lacks.
  const CoverageReport coverage = CheckCoverage(catalogs[0], {catalogs[1]}, {});
  ASSERT_EQ(coverage.uncovered.size(), 1u);
  EXPECT_EQ(coverage.uncovered[0].fullPath, "D:\\\xD7\xCA\xC1\xCF\\\x87\\\\\xB1\xED\xB8\xF1 \x87\\.txt");
}

}  // namespace
}  // namespace tallyscope
