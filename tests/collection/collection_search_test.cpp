// The search over a whole collection: which catalogs it finds, what a hit
// holds, and that the index gives exactly what scanning gives, which in turn
// is what the find window finds in each catalog.
#include "collection/collection_search.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/encoding.h"
#include "collection/catalog_discovery.h"
#include "collection/name_index.h"
#include "find/catalog_search.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// "照片" (photo) and "旅行" (travel) in both encodings.
const std::string kPhotoUtf8 = "\xE7\x85\xA7\xE7\x89\x87";
const std::string kPhotoGbk = "\xD5\xD5\xC6\xAC";
const std::string kTravelGbk = "\xC2\xC3\xD0\xD0";

struct Found {
  std::string catalog;  // tree file
  CollectionHit hit;
  TextEncoding encoding;
};

struct Outcome {
  std::vector<Found> hits;
  std::vector<std::string> skipped;
  CollectionSearchSummary summary;
};

Outcome Search(const std::vector<CatalogFiles>& catalogs, const std::string& pattern,
           CollectionSearchOptions options) {
  Outcome run;
  run.summary = SearchCollection(
      catalogs, pattern, options,
      [&](HitChunk&& chunk) {
        for (CollectionHit& hit : chunk.hits) {
          run.hits.push_back({catalogs[chunk.catalog].treeFile, std::move(hit), chunk.flavour.encoding});
        }
        return true;
      },
      [&](size_t, const std::string& message) { run.skipped.push_back(message); });
  return run;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A catalog written on Chinese Windows (GBK, backslashes, a drive root) and
// one written here (UTF-8, slashes), with a photo folder and photo files in
// each.
void WriteMixedCollection(const TempDir& dir) {
  WriteFile(dir / "shelf/cd1.KT",
            Crlf({"D:\\        3MB", "\t" + kPhotoGbk + "        3MB", "\t\t" + kTravelGbk + "        1MB"}));
  WriteFile(dir / "shelf/cd1.kl",
            Crlf({"folder:D:\\", "         readme.txt        1KB",
                  "folder:D:\\" + kPhotoGbk, "         " + kPhotoGbk + "01.jpg        2MB",
                  "folder:D:\\" + kPhotoGbk + "\\" + kTravelGbk, "         a.jpg        1MB"}));
  WriteFile(dir / "home.kt",
            Crlf({"home        5KB", "\tpics        5KB"}));
  WriteFile(dir / "home.kl",
            Crlf({"folder:/home", "         notes.txt        1KB", "folder:/home/pics",
                  "         " + kPhotoUtf8 + " 2.png        4KB"}));
}

TEST(CollectionSearchTest, MixedEncodingsGiveFullPathsInEachCatalogsOwnBytes) {
  TempDir dir;
  WriteMixedCollection(dir);
  const DiscoveredCatalogs found = DiscoverCatalogs({dir.path()});
  ASSERT_EQ(found.catalogs.size(), 2u);
  EXPECT_TRUE(found.messages.empty());
  // Byte order: "home.kt" sorts before "shelf".
  EXPECT_EQ(found.catalogs[0].treeFile, dir / "home.kt");
  EXPECT_EQ(found.catalogs[1].treeFile, dir / "shelf/cd1.KT");
  EXPECT_EQ(found.catalogs[1].listFile, dir / "shelf/cd1.kl");

  for (const bool useIndex : {false, true, true}) {  // scan, build, read
    CollectionSearchOptions options;
    options.useIndex = useIndex;
    options.cacheDir = dir / "cache";
    const Outcome run = Search(found.catalogs, kPhotoUtf8, options);
    ASSERT_EQ(run.hits.size(), 3u) << useIndex;
    EXPECT_EQ(run.summary.hitCount, 3);

    const Found& png = run.hits[0];
    EXPECT_EQ(png.catalog, dir / "home.kt");
    EXPECT_EQ(png.encoding, TextEncoding::Utf8);
    EXPECT_EQ(png.hit.fullPath, "/home/pics/" + kPhotoUtf8 + " 2.png");
    EXPECT_EQ(png.hit.name, kPhotoUtf8 + " 2.png");
    EXPECT_EQ(png.hit.sizeText, "4KB");
    EXPECT_EQ(png.hit.folderPath, "/home/pics");
    EXPECT_FALSE(png.hit.isFolder);

    // The folder matched by its own name: its tree line's size, selected as
    // an entry of its parent, the drive root.
    const Found& folder = run.hits[1];
    EXPECT_EQ(folder.encoding, TextEncoding::Gb18030);
    EXPECT_TRUE(folder.hit.isFolder);
    EXPECT_EQ(folder.hit.fullPath, "D:\\" + kPhotoGbk);
    EXPECT_EQ(folder.hit.name, kPhotoGbk);
    EXPECT_EQ(folder.hit.sizeText, "3MB");
    EXPECT_EQ(folder.hit.folderPath, "D:\\");
    EXPECT_EQ(folder.hit.entryName, kPhotoGbk);

    const Found& jpg = run.hits[2];
    EXPECT_EQ(jpg.hit.fullPath, "D:\\" + kPhotoGbk + "\\" + kPhotoGbk + "01.jpg");
    EXPECT_EQ(ToUtf8(jpg.hit.fullPath, jpg.encoding), "D:\\" + kPhotoUtf8 + "\\" + kPhotoUtf8 + "01.jpg");
    EXPECT_EQ(jpg.hit.sizeText, "2MB");
    EXPECT_EQ(jpg.hit.folderPath, "D:\\" + kPhotoGbk);
  }
}

TEST(CollectionSearchTest, FolderHitsOfRootAndDeepFoldersAndTheOptions) {
  TempDir dir;
  WriteMixedCollection(dir);
  const std::vector<CatalogFiles> catalogs = DiscoverCatalogs({dir.path()}).catalogs;
  CollectionSearchOptions options;
  options.cacheDir = dir / "cache";

  // The catalogued folder itself has no parent to be listed in.
  Outcome run = Search(catalogs, "HOME", options);
  ASSERT_EQ(run.hits.size(), 1u);
  EXPECT_TRUE(run.hits[0].hit.isFolder);
  EXPECT_EQ(run.hits[0].hit.fullPath, "/home");
  EXPECT_EQ(run.hits[0].hit.folderPath, "/home");
  EXPECT_EQ(run.hits[0].hit.entryName, "");
  EXPECT_EQ(run.hits[0].hit.sizeText, "5KB");

  // A folder two levels down, below a drive root.
  run = Search(catalogs, "\xE6\x97\x85\xE8\xA1\x8C", options);  // 旅行
  ASSERT_EQ(run.hits.size(), 1u);
  EXPECT_EQ(run.hits[0].hit.folderPath, "D:\\" + kPhotoGbk);
  EXPECT_EQ(run.hits[0].hit.sizeText, "1MB");

  options.match.caseSensitive = true;
  EXPECT_TRUE(Search(catalogs, "HOME", options).hits.empty());
  options.match.caseSensitive = false;
  options.match.folderNames = false;
  EXPECT_TRUE(Search(catalogs, "home", options).hits.empty());
  options.match.wildcards = true;
  run = Search(catalogs, "*.jpg", options);
  ASSERT_EQ(run.hits.size(), 2u);
  EXPECT_EQ(run.hits[1].hit.fullPath, "D:\\" + kPhotoGbk + "\\" + kTravelGbk + "\\a.jpg");
}

TEST(CollectionSearchTest, DiscoveryTakesTreeFilesInAnyCaseInByteOrderAndNamesWhatItSkips) {
  TempDir dir;
  const std::string good = Crlf({"r        1KB"});
  const std::string list = Crlf({"folder:/r", "         x.txt        1KB"});
  for (const char* name : {"b/Z.kt", "b/a.Kt", "B.KT", "c.kt", "d.KTX"}) {
    WriteFile(dir / name, good);
    WriteFile(ListFilePathFor(dir / name), list);
  }
  WriteFile(dir / "lonely.KT", good);  // no list file
  ASSERT_EQ(symlink((dir / "B.KT").c_str(), (dir / "e.kt").c_str()), 0);  // the same catalog again

  const DiscoveredCatalogs found = DiscoverCatalogs({dir.path(), dir / "c.kt", dir / "missing"});
  std::vector<std::string> trees;
  for (const CatalogFiles& catalog : found.catalogs) trees.push_back(catalog.treeFile);
  EXPECT_EQ(trees, (std::vector<std::string>{dir / "B.KT", dir / "b/Z.kt", dir / "b/a.Kt", dir / "c.kt"}));
  ASSERT_EQ(found.messages.size(), 2u);
  EXPECT_EQ(found.messages[0], "\"" + (dir / "lonely.KT") + "\": Cannot open file \"" +
                                   (dir / "lonely.kl") + "\". No such file or directory");
  EXPECT_EQ(found.messages[1], "\"" + (dir / "missing") + "\": No such file or directory");
}

TEST(CollectionSearchTest, DamagedCatalogsAreSkippedWithTheirMessageAndTheOthersSearched) {
  TempDir dir;
  WriteFile(dir / "a.kt", Crlf({"r        1KB", "\t\t\tdeep        1KB"}));  // level error
  WriteFile(dir / "a.kl", Crlf({"folder:/r", "         x.txt        1KB"}));
  WriteFile(dir / "b.kt", Crlf({"r        1KB"}));
  WriteFile(dir / "b.kl", Crlf({"         x.txt        1KB"}));  // no header first
  WriteFile(dir / "c.kt", Crlf({"r        1KB"}));
  WriteFile(dir / "c.kl", Crlf({"folder:/r", "         x.txt        1KB"}));
  const std::vector<CatalogFiles> catalogs = DiscoverCatalogs({dir.path()}).catalogs;
  ASSERT_EQ(catalogs.size(), 3u);
  for (const bool useIndex : {true, false}) {
    CollectionSearchOptions options;
    options.useIndex = useIndex;
    options.cacheDir = dir / "cache";
    const Outcome run = Search(catalogs, "x.t", options);
    ASSERT_EQ(run.skipped.size(), 2u);
    EXPECT_EQ(run.skipped[0], "\"" + (dir / "a.kt") + "\": Invalid level (3) for item \"deep        1KB\"");
    EXPECT_EQ(run.skipped[1], "\"" + (dir / "b.kt") + "\": the list file does not begin with a \"folder:\" line");
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].catalog, dir / "c.kt");
    EXPECT_EQ(run.summary.catalogsSearched, 1u);
  }
}

TEST(CollectionSearchTest, ListFileBeginningWithEmptyLinesIsSearchedAsTheOtherReadersReadIt) {
  TempDir dir;
  WriteFile(dir / "c.kt", Crlf({"r        1KB", "\tsub        1KB"}));
  WriteFile(dir / "c.kl", "\r\n\n" + Crlf({"folder:/r", "         x.txt        1KB", "folder:/r/sub",
                                              "         y.txt        1KB"}));
  const std::vector<CatalogFiles> catalogs = DiscoverCatalogs({dir.path()}).catalogs;
  for (const bool useIndex : {false, true, true}) {  // scan, build the index, answer from it
    CollectionSearchOptions options;
    options.useIndex = useIndex;
    options.cacheDir = dir / "cache";
    options.entryLocations = true;
    const Outcome run = Search(catalogs, "sub", options);
    EXPECT_TRUE(run.skipped.empty()) << (run.skipped.empty() ? "" : run.skipped[0]);
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].hit.fullPath, "/r/sub");
    EXPECT_EQ(run.hits[0].hit.folderPath, "/r");
    EXPECT_EQ(Search(catalogs, "y.t", options).hits.size(), 1u);
    // The empty lines before the first header line name nothing.
    CollectionSearchOptions everything = options;
    everything.match.wildcards = true;
    EXPECT_EQ(Search(catalogs, "*", everything).hits.size(), 4u);
  }
}

TEST(CollectionSearchTest, CatalogChangedAfterIndexingGivesFreshResults) {
  TempDir dir;
  const std::string tree = Crlf({"r        1KB"});
  WriteFile(dir / "c.kt", tree);
  WriteFile(dir / "c.kl", Crlf({"folder:/r", "         old-name.txt        1KB"}));
  const std::vector<CatalogFiles> catalogs = DiscoverCatalogs({dir.path()}).catalogs;
  CollectionSearchOptions options;
  options.cacheDir = dir / "cache";

  Outcome run = Search(catalogs, "old-name", options);
  EXPECT_EQ(run.summary.indexesBuilt, 1u);
  ASSERT_EQ(run.hits.size(), 1u);
  run = Search(catalogs, "old-name", options);
  EXPECT_EQ(run.summary.answeredByIndex, 1u);

  // Rewritten in place with the same size: only the time tells.
  WriteFile(dir / "c.kl", Crlf({"folder:/r", "         new-name.txt        1KB"}));
  const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "c.kl").c_str(), later, 0), 0);
  run = Search(catalogs, "new-name", options);
  EXPECT_EQ(run.summary.indexesBuilt, 1u);
  ASSERT_EQ(run.hits.size(), 1u);
  EXPECT_EQ(run.hits[0].hit.fullPath, "/r/new-name.txt");
  EXPECT_TRUE(Search(catalogs, "old-name", options).hits.empty());

  // Rewritten in place with the same size and its times put back (touch -r,
  // a copy keeping times): only the status-change time tells.
  struct stat before {};
  ASSERT_EQ(stat((dir / "c.kl").c_str(), &before), 0);
  ASSERT_EQ(Search(catalogs, "new-name", options).summary.answeredByIndex, 1u);
  WriteFile(dir / "c.kl", Crlf({"folder:/r", "         put-back.txt        1KB"}));
  const timespec restored[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "c.kl").c_str(), restored, 0), 0);
  run = Search(catalogs, "put-back", options);
  EXPECT_EQ(run.summary.indexesBuilt, 1u);
  EXPECT_EQ(run.hits.size(), 1u);

  // Replaced by another file (another inode), as a new scan saves it.
  WriteFile(dir / "c.new", Crlf({"folder:/r", "         other-name.txt        1KB"}));
  ASSERT_EQ(std::rename((dir / "c.new").c_str(), (dir / "c.kl").c_str()), 0);
  run = Search(catalogs, "other-name", options);
  EXPECT_EQ(run.summary.indexesBuilt, 1u);
  EXPECT_EQ(run.hits.size(), 1u);

  // The tree file counts too: a folder's size comes from it.
  WriteFile(dir / "c.kt", Crlf({"r        9KB"}));
  run = Search(catalogs, "r", options);
  EXPECT_EQ(run.summary.indexesBuilt, 1u);
  ASSERT_FALSE(run.hits.empty());
  EXPECT_EQ(run.hits[0].hit.sizeText, "9KB");
}

// One catalog c.kt of one folder /r holding file0.txt .. file<count - 1>.txt.
std::vector<CatalogFiles> WriteNumberedCatalog(const TempDir& dir, int count) {
  std::vector<std::string> lines{"folder:/r"};
  for (int k = 0; k < count; ++k) lines.push_back("         file" + std::to_string(k) + ".txt        1KB");
  WriteFile(dir / "c.kt", Crlf({"r        1KB"}));
  WriteFile(dir / "c.kl", Crlf(lines));
  return DiscoverCatalogs({dir.path()}).catalogs;
}

// An upgrade leaves no index of the older format behind it, and touches
// nothing else in the cache.
TEST(CollectionSearchTest, WritingAnIndexRemovesItsOlderFormat) {
  TempDir dir;
  const std::vector<CatalogFiles> catalogs = WriteNumberedCatalog(dir, 20);
  CollectionSearchOptions options;
  options.cacheDir = dir / "cache";
  const std::string indexPath =
      IndexFilePath(options.cacheDir, std::filesystem::canonical(dir / "c.kt").string());
  const std::string base = indexPath.substr(0, indexPath.rfind('-'));
  std::filesystem::create_directories(dir / "cache/names");
  WriteFile(base + ".idx", "an index of the format before");
  WriteFile(dir / "cache/names/0123456789abcdef.idx", "another catalog's");
  WriteFile(base + "-99.idx", "a newer build's");
  ASSERT_EQ(Search(catalogs, "file1", options).summary.indexesBuilt, 1u);
  EXPECT_TRUE(std::filesystem::exists(indexPath));
  EXPECT_FALSE(std::filesystem::exists(base + ".idx"));
  EXPECT_TRUE(std::filesystem::exists(dir / "cache/names/0123456789abcdef.idx"));
  EXPECT_TRUE(std::filesystem::exists(base + "-99.idx"));
}

TEST(CollectionSearchTest, DamagedIndexIsIgnoredAndRebuilt) {
  TempDir dir;
  const std::vector<CatalogFiles> catalogs = WriteNumberedCatalog(dir, 500);
  CollectionSearchOptions options;
  options.cacheDir = dir / "cache";
  ASSERT_EQ(Search(catalogs, "file12", options).summary.indexesBuilt, 1u);
  const std::string indexPath =
      IndexFilePath(options.cacheDir, std::filesystem::canonical(dir / "c.kt").string());
  const std::string good = ReadFile(indexPath);
  ASSERT_GT(good.size(), 200u);

  // The block table begins with the offsets of the first two blocks: 0, and
  // the folder line (11 bytes) plus seven entry lines of 31.
  std::string firstOffsets(16, '\0');
  const uint64_t secondBlock = 11 + 7 * 31;
  std::memcpy(firstOffsets.data() + 8, &secondBlock, sizeof secondBlock);
  const size_t blockTable = good.find(firstOffsets);
  ASSERT_NE(blockTable, std::string::npos);

  // Cut short, a byte changed in the header, in the block table, in the
  // posting lists (the last list is "txt"'s, which the search reads),
  // garbage: each time the same hits, and the index written anew.
  const std::vector<std::string> damaged{
      good.substr(0, good.size() / 2), good.substr(0, 100),
      std::string(good).replace(150, 1, 1, char(good[150] ^ 0x40)),
      std::string(good).replace(blockTable + 8, 1, 1, char(good[blockTable + 8] ^ 0x40)),
      std::string(good).replace(good.size() - 3, 1, 1, char(good[good.size() - 3] ^ 0x01)),
      std::string(good.size(), 'x'), ""};
  for (size_t k = 0; k < damaged.size(); ++k) {
    WriteFile(indexPath, damaged[k]);
    const Outcome run = Search(catalogs, "12.txt", options);
    EXPECT_EQ(run.hits.size(), 5u) << k;  // file12, file112, file212, file312, file412
    EXPECT_EQ(run.summary.indexesBuilt, 1u) << k;
    EXPECT_EQ(ReadFile(indexPath), good) << k;
  }
}

// What the search keys the catalog's index by.
IndexedCatalog KeyOf(const CatalogFiles& catalog) {
  IndexedCatalog key;
  key.treeFile = std::filesystem::canonical(catalog.treeFile).string();
  EXPECT_EQ(ReadFileIdentity(catalog.treeFile, key.tree), 0);
  EXPECT_EQ(ReadFileIdentity(catalog.listFile, key.list), 0);
  return key;
}

TEST(CollectionSearchTest, IndexCutShortWhileInUseReadsAsDamaged) {
  TempDir dir;
  const std::vector<CatalogFiles> catalogs = WriteNumberedCatalog(dir, 2000);
  CollectionSearchOptions options;
  options.cacheDir = dir / "cache";
  ASSERT_EQ(Search(catalogs, "file12", options).summary.indexesBuilt, 1u);
  const IndexedCatalog key = KeyOf(catalogs[0]);
  const std::string indexPath = IndexFilePath(options.cacheDir, key.treeFile);
  const std::unique_ptr<NameIndex> index = NameIndex::Open(indexPath, key);
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(index->Candidates(PatternTrigrams("file12", false)).has_value());

  // Cut to its first page while open: the posting lists are gone.
  ASSERT_EQ(::truncate(indexPath.c_str(), 4096), 0);
  EXPECT_FALSE(index->Candidates(PatternTrigrams("file13", false)).has_value());
  const Outcome run = Search(catalogs, "file13", options);
  EXPECT_EQ(run.hits.size(), 111u);  // file13, file130..139, file1300..1399
  EXPECT_EQ(run.summary.indexesBuilt, 1u);
}

TEST(CollectionSearchTest, TemporariesOfKilledIndexWritersAreRemoved) {
  TempDir dir;
  WriteFile(dir / "c.kt", Crlf({"r        1KB"}));
  WriteFile(dir / "c.kl", Crlf({"folder:/r", "         x.txt        1KB"}));
  const std::vector<CatalogFiles> catalogs = DiscoverCatalogs({dir.path()}).catalogs;
  CollectionSearchOptions options;
  options.cacheDir = dir / "cache";
  ASSERT_EQ(Search(catalogs, "x.t", options).summary.indexesBuilt, 1u);
  const std::string indexPath = IndexFilePath(options.cacheDir, KeyOf(catalogs[0]).treeFile);
  const std::string folder = indexPath.substr(0, indexPath.rfind('/') + 1);
  const std::string name = indexPath.substr(folder.size());

  // A writer killed halfway: its process is gone. Another is still writing.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string killed = folder + "." + name + ".tmp" + std::to_string(child) + "-12345";
  const std::string running = folder + "." + name + ".tmp1-12345";
  WriteFile(killed, std::string(1000, 'x'));
  WriteFile(running, std::string(1000, 'x'));

  WriteFile(dir / "c.kl", Crlf({"folder:/r", "         x.txt        1KB", "         y.txt        1KB"}));
  ASSERT_EQ(Search(catalogs, "x.t", options).summary.indexesBuilt, 1u);
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(running));
  // No temporary of its own is left either.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);  // the index and the running writer's temporary
}

// --- Index and scan agree, and agree with the find window --------------------

// Random catalogs whose names are made of few bytes, so that random patterns
// hit often: letters of both cases, digits, blanks, dots, the wildcard bytes,
// GBK characters (whose trail bytes include A-Z and '\').
struct RandomCatalog {
  std::string tree;
  std::string list;
  TextEncoding encoding;
  std::vector<std::string> names;  // to take patterns from
};

RandomCatalog MakeRandomCatalog(std::mt19937& random, bool gbk) {
  const std::vector<std::string> pieces =
      gbk ? std::vector<std::string>{"a", "B", "ab", "AB", "x", ".", " ", "1", "*", "?",
                                     kPhotoGbk, kTravelGbk, "\x87\x5C", "\xB0\x41"}
          : std::vector<std::string>{"a", "B", "ab", "AB", "x", ".", " ", "1", "*", "?",
                                     kPhotoUtf8, "abc", "xAbC", "Ab."};
  const auto name = [&] {
    std::string text;
    const int parts = 1 + int(random() % 6);
    for (int k = 0; k < parts; ++k) text += pieces[random() % pieces.size()];
    // Names are trimmed when catalogued.
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? std::string("n") : text;
  };
  RandomCatalog catalog;
  catalog.encoding = gbk ? TextEncoding::Gb18030 : TextEncoding::Utf8;
  const std::string root = gbk ? "D:\\" : "/m";
  const char sep = gbk ? '\\' : '/';
  std::vector<std::string> paths{root};
  std::vector<int> depths{0};
  catalog.tree = "root        1KB\r\n";
  const int folders = 1 + int(random() % 40);
  for (int f = 1; f < folders; ++f) {
    const size_t parent = random() % paths.size();
    const std::string folderName = name();
    std::string path = paths[parent];
    if (path.back() != sep) path += sep;
    path += folderName;
    paths.push_back(path);
    depths.push_back(depths[parent] + 1);
    catalog.names.push_back(folderName);
  }
  // Pre-order is not needed for the list file; the tree needs consistent
  // levels, so folders are written flat below the root.
  for (size_t f = 1; f < paths.size(); ++f) catalog.tree += "\t" + catalog.names[f - 1] + "        2KB\r\n";
  for (const std::string& path : paths) {
    catalog.list += "folder:" + path + "\r\n";
    const int files = int(random() % 30);
    for (int k = 0; k < files; ++k) {
      const std::string fileName = name();
      catalog.names.push_back(fileName);
      catalog.list += "         " + fileName + "        " + std::to_string(random() % 999) + "KB\r\n";
    }
  }
  return catalog;
}

std::string RandomPattern(std::mt19937& random, const RandomCatalog& catalog, bool wildcards) {
  std::string pattern;
  const std::string& name = catalog.names[random() % catalog.names.size()];
  const size_t from = random() % name.size();
  pattern = name.substr(from, 1 + random() % 6);
  for (char& byte : pattern) {
    if (random() % 4 == 0 && byte >= 'a' && byte <= 'z') byte = char(byte - 32);
  }
  if (wildcards) {
    const int kind = int(random() % 5);
    if (kind == 0) pattern = "*" + pattern + "*";
    if (kind == 1) pattern = "*" + pattern;
    if (kind == 2) pattern += "*";
    if (kind == 3 && pattern.size() > 1) pattern[random() % pattern.size()] = '?';
    if (kind == 4) pattern = "*" + pattern.substr(0, pattern.size() / 2) + "*" + pattern.substr(pattern.size() / 2) + "*";
  }
  return pattern;
}

TEST(CollectionSearchTest, IndexAndScanAgreeWithEachOtherAndWithTheFindWindow) {
  TempDir dir;
  std::mt19937 random(20261214);
  std::vector<CatalogFiles> catalogs;
  std::vector<RandomCatalog> made;
  for (int c = 0; c < 8; ++c) {
    made.push_back(MakeRandomCatalog(random, c % 2 == 1));
    const std::string base = dir / ("c" + std::to_string(c));
    WriteFile(base + ".kt", made.back().tree);
    WriteFile(base + ".kl", made.back().list);
    catalogs.push_back({base + ".kt", base + ".kl"});
  }
  CollectionSearchOptions indexed;
  indexed.cacheDir = dir / "cache";
  indexed.threads = 3;
  CollectionSearchOptions scanned;
  scanned.useIndex = false;
  scanned.threads = 2;

  int answeredByIndex = 0;
  size_t hits = 0;
  for (int round = 0; round < 400; ++round) {
    SearchOptions match;
    match.wildcards = random() % 2 == 0;
    match.caseSensitive = random() % 3 == 0;
    match.folderNames = random() % 4 != 0;
    indexed.match = scanned.match = match;
    const RandomCatalog& source = made[random() % made.size()];
    std::string pattern = RandomPattern(random, source, match.wildcards);
    // The pattern is typed in UTF-8; GBK bytes of the catalog are converted.
    pattern = ToUtf8(pattern, source.encoding);

    const Outcome fromIndex = Search(catalogs, pattern, indexed);
    const Outcome fromScan = Search(catalogs, pattern, scanned);
    answeredByIndex += int(fromIndex.summary.answeredByIndex);
    hits += fromIndex.hits.size();
    ASSERT_EQ(fromIndex.hits.size(), fromScan.hits.size()) << pattern << " round " << round;
    for (size_t k = 0; k < fromIndex.hits.size(); ++k) {
      const CollectionHit& a = fromIndex.hits[k].hit;
      const CollectionHit& b = fromScan.hits[k].hit;
      ASSERT_EQ(std::tie(fromIndex.hits[k].catalog, a.fullPath, a.sizeText, a.isFolder, a.folderPath, a.entryName),
                std::tie(fromScan.hits[k].catalog, b.fullPath, b.sizeText, b.isFolder, b.folderPath, b.entryName))
          << pattern << " round " << round;
    }
    // Without entry locations (as the CLI asks), the same hits, bare.
    if (round % 4 == 0) {
      CollectionSearchOptions bareOptions = indexed;
      bareOptions.entryLocations = false;
      const Outcome bare = Search(catalogs, pattern, bareOptions);
      ASSERT_EQ(bare.hits.size(), fromIndex.hits.size()) << pattern << " round " << round;
      for (size_t k = 0; k < bare.hits.size(); ++k) {
        const CollectionHit& a = bare.hits[k].hit;
        const CollectionHit& b = fromIndex.hits[k].hit;
        ASSERT_EQ(std::tie(bare.hits[k].catalog, a.fullPath, a.sizeText, a.isFolder),
                  std::tie(fromIndex.hits[k].catalog, b.fullPath, b.sizeText, b.isFolder))
            << pattern << " round " << round;
        ASSERT_TRUE(a.name.empty() && a.folderPath.empty() && a.entryName.empty());
      }
    }
    // Per catalog, the find window's own count.
    for (size_t c = 0; c < catalogs.size(); ++c) {
      SearchOptions windowOptions = match;
      windowOptions.flavour.encoding = made[c].encoding;
      const int64_t expected =
          SearchText(made[c].list, FromUtf8(pattern, made[c].encoding), windowOptions).hitCount;
      int64_t got = 0;
      for (const Found& found : fromScan.hits) got += found.catalog == catalogs[c].treeFile;
      ASSERT_EQ(got, expected) << pattern << " catalog " << c << " round " << round;
    }
  }
  EXPECT_GT(answeredByIndex, 200);  // most patterns have a trigram
  EXPECT_GT(hits, 4000u);
}

// A pattern without a trigram is scanned for; with the catalog's index at
// hand, the scan skips header lines and finds each hit's folder in the index.
// The list file here is read in several pieces, with a folder of its own
// across a whole piece, so that hits come long after their header line.
TEST(CollectionSearchTest, ScanFindsFoldersOfHitsThroughTheIndexAcrossPieces) {
  TempDir dir;
  std::vector<std::string> tree{"r        9KB"};
  std::vector<std::string> list{"folder:/r"};
  int line = 0;
  const auto addFolder = [&](const std::string& name, int entries, int hitsFrom = 0) {
    tree.push_back(" " + name + "        " + std::to_string(entries) + "KB");
    list.push_back("folder:/r/" + name);
    for (int k = 0; k < entries; ++k, ++line) {
      // Every 97th name holds the pattern, at its start, middle or end.
      std::string entry = "file" + std::to_string(line);
      if (line % 97 == 0 && k >= hitsFrom) entry = line % 3 == 0 ? "q_" + entry : line % 3 == 1 ? entry + "q_" : "fi" + std::string("q_") + entry;
      list.push_back("         " + entry + ".dat        " + std::to_string(line % 500) + "KB");
    }
  };
  for (int f = 0; f < 300; ++f) addFolder((f % 7 == 0 ? "q_dir" : "dir") + std::to_string(f), f % 11);
  // About 700 KB, read in several pieces; its first hits come a piece
  // after its header line.
  addFolder("big", 20000, 12000);
  for (int f = 300; f < 700; ++f) addFolder((f % 5 == 0 ? "dirq_" : "dir") + std::to_string(f), f % 13);
  WriteFile(dir / "c.kt", Crlf(tree));
  WriteFile(dir / "c.kl", Crlf(list));
  const std::vector<CatalogFiles> catalogs = DiscoverCatalogs({dir.path()}).catalogs;

  CollectionSearchOptions indexed;
  indexed.cacheDir = dir / "cache";
  ASSERT_EQ(Search(catalogs, "file1", indexed).summary.indexesBuilt, 1u);
  CollectionSearchOptions scanned;
  scanned.useIndex = false;
  for (const bool locations : {true, false}) {
    indexed.entryLocations = scanned.entryLocations = locations;
    for (const std::string pattern : {"q_", "Q_", "q", "_d", "q_*", "*7?q_*"}) {
      indexed.match.wildcards = scanned.match.wildcards = pattern.find('*') != std::string::npos;
      const Outcome fromIndex = Search(catalogs, pattern, indexed);
      const Outcome fromScan = Search(catalogs, pattern, scanned);
      EXPECT_EQ(fromIndex.summary.indexesBuilt, 0u);
      ASSERT_EQ(fromIndex.hits.size(), fromScan.hits.size()) << pattern;
      ASSERT_GT(fromIndex.hits.size(), 5u) << pattern;
      for (size_t k = 0; k < fromIndex.hits.size(); ++k) {
        const CollectionHit& a = fromIndex.hits[k].hit;
        const CollectionHit& b = fromScan.hits[k].hit;
        ASSERT_EQ(std::tie(a.fullPath, a.sizeText, a.isFolder, a.folderPath, a.entryName, a.name),
                  std::tie(b.fullPath, b.sizeText, b.isFolder, b.folderPath, b.entryName, b.name))
            << pattern << " hit " << k;
      }
    }
  }
}

TEST(CollectionSearchTest, StopEndsTheSearchAndFalseFromTheSinkToo) {
  TempDir dir;
  std::vector<CatalogFiles> catalogs;
  std::vector<std::string> lines{"folder:/r"};
  for (int k = 0; k < 5000; ++k) lines.push_back("         f" + std::to_string(k) + "        1KB");
  for (int c = 0; c < 6; ++c) {
    const std::string base = dir / ("c" + std::to_string(c));
    WriteFile(base + ".kt", Crlf({"r        1KB"}));
    WriteFile(base + ".kl", Crlf(lines));
    catalogs.push_back({base + ".kt", base + ".kl"});
  }
  CollectionSearchOptions options;
  options.useIndex = false;
  int chunks = 0;
  const CollectionSearchSummary summary = SearchCollection(
      catalogs, "f", options, [&](HitChunk&&) { return ++chunks < 2; }, {});
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(chunks, 2);

  std::atomic<bool> stop{true};
  const CollectionSearchSummary stopped = SearchCollection(
      catalogs, "f", options, [&](HitChunk&&) { return true; }, {}, &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_LT(stopped.hitCount, 6 * 5000);
}

}  // namespace
}  // namespace tallyscope
