// Catalogs from ncdu JSON exports: the marks ncdu sets, and exports that are
// damaged or hostile. The comparison with `create` on a real folder, through
// ncdu and gdu themselves, is tests/scripts/ncdu_round_trip.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/error_text.h"
#include "interchange/ncdu_import.h"
#include "interchange/record_exact_data.h"
#include "support/temp_dir.h"

namespace tallyscope::interchange {
namespace {

using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// Ends every line with CRLF, as the catalog files are written.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// "scan.json" is the source name that every error message is prefixed with.
ImportResult Import(const std::string& json, const std::string& treeFile) {
  StringByteSource source(json);
  return ImportNcdu(source, "scan.json", treeFile);
}

// An ncdu header of major version 1, minor version 2. Every case appends the scanned folder's
// array after it.
constexpr const char* kHead = "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1},\n";

TEST(NcduImportTest, WritesFilesFirstThenFoldersInScannerOrder) {
  TempDir dir;
  const std::string tree = dir / "scan.KT";
  // Entries in disk order, a sub-folder between the files; marks of every kind.
  const std::string json = std::string(kHead) +
      "[{\"name\":\"/data/\"},\n"
      "{\"name\":\"file10\",\"asize\":2000},\n"
      "[{\"name\":\"Sub\"},{\"name\":\"b.txt\",\"asize\":5}],\n"
      "{\"name\":\"file2\",\"asize\":1,\"mtime\":1700000000},\n"
      "{\"name\":\"proc\",\"excluded\":\"kernfs\"},\n"
      "{\"name\":\"skip.o\",\"excluded\":\"pattern\"},\n"
      "{\"name\":\"fifo\",\"notreg\":true},\n"
      "[{\"name\":\"locked\",\"read_error\":true}],\n"
      "{\"name\":\"Old.ZIP\",\"asize\":70000,\"future_key\":[{\"x\":[1,{}]}]},\n"
      "{\"name\":\"\\u00e9t\\u00E9 \\ud83d\\ude00\\u0001x\\t\",\"asize\":3},\n"
      "{\"name\":\"raw \xff\",\"asize\":4}\n"
      "]]\n";
  // skip.o, excluded by pattern, is the one entry left out. proc (kernfs) and the read_error
  // folder stay as empty folders, and the fifo stays as a file. That makes 4 folders (data,
  // locked, proc, Sub) and 7 files.
  const ImportResult result = Import(json, tree);
  EXPECT_EQ(result.folders, 4u);
  EXPECT_EQ(result.files, 7u);
  EXPECT_EQ(result.leftOut, 1u);
  // Sizes round up to whole KB: 70000 gives 69KB and 5 bytes give 1KB. data's 71KB comes from all
  // 72013 bytes below it, Sub's b.txt included. Folders come out sorted with case ignored.
  EXPECT_EQ(ReadFile(tree), Crlf({"data        71KB", "\tlocked        0KB", "\tproc        0KB",
                                  "\tSub        1KB"}));
  EXPECT_EQ(ReadFile(dir / "scan.kl"),
            Crlf({"folder:/data", "         fifo        0KB", "         file2        1KB",
                  "         file10        2KB", "         Old.zip        69KB",
                  "         raw ?        1KB", "         été 😀?x        1KB",
                  "folder:/data/locked", "folder:/data/proc", "folder:/data/Sub",
                  "         b.txt        1KB"}));
}

// The exact sizes and times of the export go into the catalog's record.
TEST(NcduImportTest, KeepsExactSizesAndTimesInTheRecord) {
  TempDir dir;
  // "a" has no asize and no mtime, and the folder d has only an mtime. The folder /r gets 1025,
  // the sum of the sizes below it.
  Import(std::string(kHead) +
             "[{\"name\":\"/r\",\"mtime\":5},{\"name\":\"b\",\"asize\":1025,\"mtime\":7},"
             "[{\"name\":\"d\",\"mtime\":6}],{\"name\":\"a\"},"
             "{\"name\":\"old\",\"mtime\":18446744073709551614}]]",
         dir / "x.KT");
  // Opens the record written beside the catalog. Source() is null when the record is ignored, and
  // IgnoredMessage() gives the reason.
  CatalogExactData record(dir / "x.KT");
  ASSERT_NE(record.Source(), nullptr) << record.IgnoredMessage();
  std::string text;
  for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
           {"/r", ""}, {"/r", "a"}, {"/r", "b"}, {"/r", "old"}, {"/r/d", ""}}) {
    const ExactData data = record.Source()->Find(folder, name);
    text += folder + "|" + name + "|" + (data.size ? std::to_string(*data.size) : "-") + "|" +
            (data.mtime ? std::to_string(*data.mtime) : "-") + "\n";
  }
  // ncdu writes a time before 1970 unsigned: 2^64 - 2 is 2 s before 1970.
  EXPECT_EQ(text, "/r||1025|5\n/r|a|0|-\n/r|b|1025|7\n/r|old|0|-2\n/r/d||0|6\n");
}

TEST(NcduImportTest, TakesTheOldestFormatAndAFileSystemRoot) {
  TempDir dir;
  // Major version 1, minor version 0 with empty metadata. The root "/" keeps its name, and 1048576
  // bytes give 1MB.
  Import("[1,0,{},[{\"name\":\"/\"},{\"name\":\"vmlinuz\",\"asize\":1048576}]]", dir / "r.KT");
  EXPECT_EQ(ReadFile(dir / "r.KT"), Crlf({"/        1MB"}));
  EXPECT_EQ(ReadFile(dir / "r.kl"), Crlf({"folder:/", "         vmlinuz        1MB"}));
}

// Counts what the reader gives.
class Counter : public NcduHandler {
 public:
  // depth rises with each BeginFolder and falls with each EndFolder, so 0 at the end shows that
  // every folder was closed.
  void BeginFolder(const NcduEntry&) override { ++depth, ++folders; }
  void File(const NcduEntry&) override { ++files; }
  void EndFolder() override { --depth; }
  int64_t depth = 0, folders = 0, files = 0;
};

// Opens `levels` nested folders and puts one file at the bottom, leaving every array open. Callers
// add one "]" per level plus one for the export array; without them the export is cut off.
std::string DeepExport(int levels) {
  std::string json = kHead;
  for (int i = 0; i < levels; ++i) json += i == 0 ? "[{\"name\":\"/d\"}," : "[{\"name\":\"d\"},";
  return json + "{\"name\":\"f\",\"asize\":1}";
}

// Every event and field the reader gives, and the message it fails with.
class Transcript : public NcduHandler {
 public:
  void BeginFolder(const NcduEntry& folder) override { Add("begin", folder); }
  void File(const NcduEntry& file) override { Add("file", file); }
  void EndFolder() override { text += "end\n"; }
  std::string text;

 private:
  // One line per entry: the name, asize and mtime (or "-"), the r/n flags for read_error and
  // notreg, and the excluded text.
  void Add(const char* what, const NcduEntry& e) {
    // A refusal takes its position from the reader.
    if (e.name.substr(0, 2) == "..") throw NcduRejected("refused");
    text += std::string(what) + " [" + std::string(e.name) + "] " +
            (e.asize ? std::to_string(*e.asize) : "-") + " " +
            (e.mtime ? std::to_string(*e.mtime) : "-") + " " + (e.readError ? "r" : ".") +
            (e.notRegular ? "n" : ".") + " [" + std::string(e.excluded) + "]\n";
  }
};

// A source that gives one byte at a time, so that no object is ever whole in
// the reader's buffer.
class ByteByByteSource : public StringByteSource {
 public:
  using StringByteSource::StringByteSource;
  // Pieces of one byte keep any object from being whole in the buffer, which forces the
  // token-by-token reading.
  size_t PieceSize() const override { return 1; }
};

// Whatever error ends the reading is appended after the events seen so far. A comparison then
// covers both the entries given before a failure and the message.
std::string TranscriptOf(ByteSource& source) {
  Transcript transcript;
  try {
    ReadNcduExport(source, "scan.json", transcript);
  } catch (const NcduError& error) {
    transcript.text += error.what();
  }
  return transcript.text;
}

// Objects as ncdu writes them are read straight from the buffer; everything
// else token by token. Both must give the same entries and the same errors.
TEST(NcduImportTest, ObjectsReadInOnePassMatchTheTokenByTokenReading) {
  // Objects ncdu writes, and variations on them: leading zeros, values at and past 64 bits,
  // booleans in wrong types, duplicate keys, key order, unknown values of every JSON kind,
  // whitespace, escapes, malformed syntax, and a name the handler refuses.
  const std::vector<std::string> objects = {
      R"({"name":"a","asize":12,"dsize":4096,"ino":77,"mtime":1700000000})",
      R"({"name":"a","asize":0012})",
      R"({"name":"b","asize":999999999999999999})",
      R"({"name":"b","asize":9999999999999999999})",
      R"({"name":"b","asize":99999999999999999999})",
      R"({"name":"b","mtime":18446744073709551615})",
      R"({"name":"c","read_error":true,"notreg":false,"excluded":"otherfs"})",
      R"({"name":"c","read_error":1})",
      R"({"name":"c","notreg":"yes"})",
      R"({"name":"d","name":"e","asize":1,"asize":2})",
      R"({"asize":3,"name":"f"})",
      R"({"name":"g","x":{"y":[1,2]},"z":null,"w":-4,"v":1.5,"u":true})",
      R"({"name":"h","asize":-1})",
      R"({"name":"h","asize":1.5})",
      R"({"name":"h","asize":1e3})",
      R"({"name":"i", "asize":1})",
      R"({ "name":"i"})",
      R"({"name":"j\u00e9\n","excluded":"pat\"tern"})",
      R"({"name":"k","mtime":-5})",
      R"({"name":"l","asize":"12"})",
      R"({"name":7})",
      R"({"asize":7})",
      R"({})",
      R"({"name":"m",})",
      R"({"name":"m""asize":1})",
      R"({"name":"m","asize":tru})",
      R"({"name":"m","asize":1)",
      R"({"name":"../n"})",
      R"({"name":"名字 x","excluded":"pattern"})",
      "{\"name\":\"o\tp\"}",
  };
  const size_t kHeadSize = std::string_view(kHead).size();
  for (const std::string& object : objects) {
    // Each object is tried three ways: as two file entries of the root /r, as the info object and
    // first entry of a sub-folder, and as the scanned item's own info object.
    for (const std::string& json :
         {std::string(kHead) + "[{\"name\":\"/r\"},\n" + object + ",\n" + object + "]]\n",
          std::string(kHead) + "[{\"name\":\"/r\"},[" + object + "," + object + "]]]\n",
          std::string(kHead) + "[" + object + "]]\n"}) {
      StringByteSource whole(json);
      ByteByByteSource pieces(json);
      // The byte-at-a-time transcript is the reference that the one-pass reading must match.
      const std::string expected = TranscriptOf(pieces);
      EXPECT_EQ(TranscriptOf(whole), expected) << json;
      // The ten bytes after the header begin the /r root only in the first two shapes. There the
      // root must be reported before any error in the object.
      if (json.compare(kHeadSize, 10, "[{\"name\":\"/") == 0) {
        EXPECT_EQ(expected.rfind("begin [/r]", 0), 0u) << json;
      }
    }
  }
}

TEST(NcduImportTest, DeepNestingNeedsNoStack) {
  // 100,000 levels: a reader that recursed per level would run out of stack
  // long before.
  constexpr int kDepth = 100000;
  const std::string json = DeepExport(kDepth);
  Counter counter;
  // kDepth closing brackets end every folder, and the last one ends the export array.
  const std::string closed = json + std::string(kDepth, ']') + "]";
  StringByteSource whole(closed);
  ReadNcduExport(whole, "deep.json", counter);
  EXPECT_EQ(counter.folders, kDepth);
  EXPECT_EQ(counter.files, 1);
  EXPECT_EQ(counter.depth, 0);

  // A catalog repeats every folder's path in its header line, so the list
  // file grows with the square of the depth: 3,000 levels here.
  constexpr int kCatalogDepth = 3000;
  TempDir dir;
  Import(DeepExport(kCatalogDepth) + std::string(kCatalogDepth, ']') + "]", dir / "deep.KT");
  const std::string tree = ReadFile(dir / "deep.KT");
  // One tree line per folder: the root /d and 2999 nested d folders.
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), kCatalogDepth);
  // The deepest folder holds the single byte of f, which rounds up to 1KB. The 14 bytes are "d",
  // eight spaces, "1KB" and CRLF.
  EXPECT_EQ(tree.substr(tree.size() - 14), "d        1KB\r\n");
  const std::string list = ReadFile(dir / "deep.kl");
  // 23 bytes: nine spaces, "f", eight spaces, "1KB" and CRLF.
  EXPECT_EQ(list.substr(list.size() - 23), "         f        1KB\r\n");

  // Cut off at the bottom: an error, nothing written.
  EXPECT_THROW(Import(json, dir / "cut.KT"), NcduError);
  EXPECT_NE(::access((dir / "cut.KT").c_str(), F_OK), 0);
}

// The spool held in memory, wholly in its temporary file, or split between
// them inside a piece: the same catalog each time.
TEST(NcduImportTest, TheSpoolGivesTheSameCatalogInMemoryAndOnDisk) {
  // 40 folders, each preceded by a file at root level and holding 30 files with descending names,
  // plus an "inner" folder after the 16th file.
  std::string json = std::string(kHead) + "[{\"name\":\"/s\"}";
  for (int folder = 0; folder < 40; ++folder) {
    json += ",\n{\"name\":\"top" + std::to_string(folder) + "\",\"asize\":" + std::to_string(folder) + "}";
    json += ",[{\"name\":\"d" + std::to_string(folder % 7) + "_" + std::to_string(folder) + "\"}";
    for (int file = 0; file < 30; ++file) {
      json += ",{\"name\":\"f" + std::to_string(30 - file) + "\",\"asize\":" + std::to_string(file * 1000) + "}";
      if (file == 15) json += ",[{\"name\":\"inner\"},{\"name\":\"x\",\"asize\":1}]";
    }
    json += "]";
  }
  json += "]]\n";
  TempDir dir;
  std::string tree, list;
  // The default held in memory, 0 so that all of the spool goes to its file, and 1001 so that the
  // split falls inside a piece. The first run gives the catalog the other two must equal.
  for (const uint64_t held : {kSpoolBytesInMemory, uint64_t(0), uint64_t(1001)}) {
    StringByteSource source(json);
    ImportNcdu(source, "scan.json", dir / "s.KT", held);
    if (tree.empty()) {
      tree = ReadFile(dir / "s.KT");
      list = ReadFile(dir / "s.kl");
      // 81 folders: the root, 40 d folders, and 40 inner ones.
      EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 81);
      continue;
    }
    EXPECT_EQ(ReadFile(dir / "s.KT"), tree) << held;
    EXPECT_EQ(ReadFile(dir / "s.kl"), list) << held;
  }
}

// Long folders go to the spool in pieces, and open folders holding much
// together go there all at once: each folder still comes out whole and
// sorted, however much of it was held in memory.
TEST(NcduImportTest, LongAndDeepFoldersComeOutWholeAndSorted) {
  // The first level alone fills more than a piece; each of the others a
  // little less, but together they pass what open folders may hold.
  constexpr int kLevels = 10;
  // 20000 files fill more than one piece. 14000 per level stays under a piece, but the ten open
  // levels together pass what may be held.
  const auto files = [](int level) { return level == 0 ? 20000 : 14000; };
  std::string json = std::string(kHead) + "[{\"name\":\"/s\"}";
  for (int level = 0; level < kLevels; ++level) {
    const int kFiles = files(level);
    // Names are written in descending order, so the output's ascending order can only come from
    // sorting.
    for (int file = kFiles - 1; file >= 0; --file) {
      json += ",\n{\"name\":\"f" + std::to_string(file) + "\",\"asize\":" + std::to_string(file) + "}";
      if (file == kFiles / 2) json += ",[{\"name\":\"side\"},{\"name\":\"x\",\"asize\":1}]";
    }
    json += ",[{\"name\":\"d" + std::to_string(level) + "\"}";
  }
  // One bracket per d level, then one for /s and one for the export array.
  json += std::string(kLevels, ']') + "]]\n";
  TempDir dir;
  std::string first;
  for (const uint64_t held : {kSpoolBytesInMemory, uint64_t(0)}) {
    StringByteSource source(json);
    const ImportResult result = ImportNcdu(source, "scan.json", dir / "s.KT", held);
    // Every side folder adds one file x, one per level.
    EXPECT_EQ(result.files, uint64_t(20000 + 14000 * (kLevels - 1) + kLevels));
    const std::string list = ReadFile(dir / "s.kl");
    if (first.empty()) first = list;
    EXPECT_EQ(list, first) << held;
  }
  // Each long folder: its header, then f0, f1 ... in order.
  size_t at = 0;
  int headers = 0;
  for (std::string path = "/s"; headers < kLevels; ++headers) {
    at = first.find("folder:" + path + "\r\n", at);
    ASSERT_NE(at, std::string::npos) << path;
    // Steps to the start of the next line. Every f line must follow in numeric order, with no side
    // folder or other line between them.
    at = first.find('\n', at) + 1;
    for (int file = 0; file < files(headers); ++file) {
      const std::string line = "         f" + std::to_string(file) + "        ";
      ASSERT_EQ(first.compare(at, line.size(), line), 0) << path << " " << file;
      at = first.find('\n', at) + 1;
    }
    // The next header to look for is the sub-folder opened at the end of this level.
    path += "/d" + std::to_string(headers);
  }
}

// A source that fails after giving part of the export, as a cancelled
// import's does.
class FailingSource : public StringByteSource {
 public:
  // left_ is how many bytes may still be read. Reads are capped to it, and once it is used up the
  // next read throws.
  FailingSource(std::string_view text, size_t failAt) : StringByteSource(text), left_(failAt) {}
  size_t Read(char* buffer, size_t size) override {
    if (left_ == 0) throw std::runtime_error("stopped");
    const size_t n = StringByteSource::Read(buffer, std::min(size, left_));
    left_ -= n;
    return n;
  }

 private:
  size_t left_;
};

// Folders are composed on another thread while the export is read: a failure
// once many are composed, or waiting to be, still leaves nothing written,
// the earlier catalog as it was, and the failure as it came.
TEST(NcduImportTest, AFailureWhileFoldersAreComposedWritesNothing) {
  // 3000 sub-folders of 40 files each. json leaves the root and the export array open; whole
  // closes them.
  std::string json = std::string(kHead) + "[{\"name\":\"/s\"}";
  for (int folder = 0; folder < 3000; ++folder) {
    json += ",\n[{\"name\":\"d" + std::to_string(folder) + "\"}";
    for (int file = 0; file < 40; ++file) json += ",{\"name\":\"f" + std::to_string(file) + "\",\"asize\":7}";
    json += "]";
  }
  const std::string whole = json + "]]\n";
  TempDir dir;
  const std::string tree = dir / "old.KT";
  WriteFile(tree, "old tree");
  WriteFile(dir / "old.kl", "old list");
  // Fails halfway through, then 10 bytes before the end of the unclosed export, when most folders
  // are already composed.
  for (const size_t failAt : {json.size() / 2, json.size() - 10}) {
    FailingSource source(whole, failAt);
    try {
      ImportNcdu(source, "scan.json", tree);
      ADD_FAILURE() << failAt;
    } catch (const NcduError& error) {
      // An NcduError would mean the source's failure was replaced. Only the source's own
      // runtime_error, with its text, passes.
      ADD_FAILURE() << error.what();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "stopped");
    }
  }
  EXPECT_THROW(Import(json, tree), NcduError);  // cut off: the scanned folder never ends
  EXPECT_EQ(ReadFile(tree), "old tree");
  EXPECT_EQ(ReadFile(dir / "old.kl"), "old list");
  // Only old.KT and old.kl may remain: no temporary file is left from the failed runs.
  size_t names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(dir / ""))) {
    (void)entry;
    ++names;
  }
  EXPECT_EQ(names, 2u);
  Import(whole, tree);
  const std::string written = ReadFile(tree);
  // 3001 tree lines: the root and its 3000 sub-folders.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3001);
}

TEST(NcduImportTest, DamagedExportsFailWithThePositionAndWriteNothing) {
  struct Case {
    std::string json;
    std::string message;
  };
  // Columns point at the offending byte or value. Column 36 is where asize's value starts. Column
  // 38 is one past the last byte of a cut-off line. Column 1019 is the 1001st "[" of the unknown
  // value. Column 10 is the quote that opens the long name.
  const std::vector<Case> cases = {
      {"", "scan.json: line 1, column 1: not an ncdu export: expected \"[\""},
      {"{\"a\":1}", "scan.json: line 1, column 1: not an ncdu export: expected \"[\""},
      {"[2,0,{},[{\"name\":\"/\"}]]", "scan.json: line 1, column 2: not an ncdu export of major version 1"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":1}",
       "scan.json: line 2, column 38: expected \",\" or \"]\" in a folder"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":\"12\"}]]",
       "scan.json: line 2, column 36: \"asize\" is not a number"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":-1}]]",
       "scan.json: line 2, column 36: \"asize\" is not a whole number of 0 or more: -1"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":1.5}]]",
       "scan.json: line 2, column 36: \"asize\" is not a whole number of 0 or more: 1.5"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":99999999999999999999}]]",
       "scan.json: line 2, column 36: \"asize\" is too large: 99999999999999999999"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"mtime\":18446744073709551616}]]",
       "scan.json: line 2, column 36: \"mtime\" is too large: 18446744073709551616"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":7}]]",
       "scan.json: line 2, column 24: \"name\" is not a string"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"asize\":7}]]",
       "scan.json: line 2, column 26: an entry without a \"name\""},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\\ud800\"}]]",
       "scan.json: line 2, column 32: invalid \\u escape: a high surrogate alone"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\\udc00\"}]]",
       "scan.json: line 2, column 31: invalid \\u escape: a lone low surrogate"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\\u00g0\"}]]",
       "scan.json: line 2, column 30: invalid \\u escape: expected four hexadecimal digits"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\\x\"}]]",
       "scan.json: line 2, column 27: invalid escape \\\"x\""},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\nb\"}]]",
       "scan.json: line 2, column 26: control byte in a string: byte 0x0A"},
      {std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"../etc\"}]]",
       "scan.json: line 2, column 32: an entry named \"../etc\", which no folder can hold"},
      {std::string(kHead) + "{\"name\":\"/file\"}]",
       "scan.json: line 2, column 16: the scanned item is no folder"},
      {std::string(kHead) + "[{\"name\":\"/r\"}]] x", "scan.json: line 2, column 18: more after the end of the export"},
      {std::string(kHead) + "[{\"name\":\"/r\",\"x\":" + std::string(2000, '[') + "]]",
       "scan.json: line 2, column 1019: value nested too deeply"},
      {std::string(kHead) + "[{\"name\":\"/r\"},[[]]]", "scan.json: line 2, column 17: expected a folder's info object"},
      {std::string(kHead) + "[{\"name\":\"" + std::string(kMaxNcduStringBytes + 1, 'n') + "\"}]]",
       "scan.json: line 2, column 10: string longer than 1048576 bytes"},
  };
  TempDir dir;
  const std::string tree = dir / "old.KT";
  WriteFile(tree, "old tree");
  WriteFile(dir / "old.kl", "old list");
  for (const Case& c : cases) {
    try {
      Import(c.json, tree);
      ADD_FAILURE() << "no error for " << c.json.substr(0, 200);
    } catch (const NcduError& error) {
      EXPECT_EQ(error.what(), c.message) << c.json.substr(0, 200);
    }
    // Each failure must leave the earlier catalog exactly as it was.
    EXPECT_EQ(ReadFile(tree), "old tree");
    EXPECT_EQ(ReadFile(dir / "old.kl"), "old list");
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(dir / ""))) {
    names.push_back(entry.path().filename().string());
  }
  // Two names show that no failed import left a temporary file behind.
  EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
}

TEST(NcduImportTest, AFolderThatCannotTakeTheCatalogFailsBeforeReading) {
  TempDir dir;
  // A tree path whose folder does not exist fails with a CatalogError, not an NcduError. So does a
  // tree path ending in ".kl".
  EXPECT_THROW(Import(std::string(kHead) + "[{\"name\":\"/r\"}]]", dir / "missing/x.KT"),
               CatalogError);
  EXPECT_THROW(Import(std::string(kHead) + "[{\"name\":\"/r\"}]]", dir / "x.kl"), CatalogError);
}

}  // namespace
}  // namespace tallyscope::interchange
