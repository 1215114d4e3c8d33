// The shared library against a real PostgreSQL server: publishing,
// republishing and removing, the roles, patterns that look like SQL, a
// search in the middle of a republish, and above all that a library search
// prints exactly what `tallyscope-cli search` prints for the same catalogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog_lines.h"
#include "catalog/catalog_record.h"
#include "catalog/content_checksum.h"
#include "catalog/encoding.h"
#include "catalog/size_text.h"
#include "find/catalog_search.h"
#include "catalog/line_breaks.h"
#include "catalog/entry_text.h"
#include "library/entry_blocks.h"
#include "library/library.h"
#include "library/library_schema.h"
#include "library/pg_server.h"
#include "library/pg_session.h"
#include "library/trigram_postings.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using library::Result;
using library::Session;
using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::PgServer;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The trigram lists never lose a line: every run of three or more bytes of
// a name, in any case, finds the name's line on all its lists, whatever the
// bytes (NUL, high bytes, a GBK trail byte that is a letter) and however far
// apart the lines are.
TEST(TrigramPostingsTest, EveryRunOfANameFindsItsLine) {
  using namespace std::string_literals;
  const std::vector<std::string> names = {"Photo.JPG"s, "a\0b\0c"s, "\xB1\x5C\xD7\x43z"s, "xyz"s, "ab"s,
                                          "aaaaaa"s, "\xFF\xFE\xFD\xFC"s, "PHOTO photo"s};
  const std::vector<int64_t> lines = {0, 1, 127, 128, 16511, 70000, 1LL << 33, (1LL << 33) + 1};
  library::TrigramPostings postings;
  for (size_t k = 0; k < names.size(); ++k) postings.Add(names[k], lines[k]);
  std::map<int32_t, std::string> lists;
  postings.ForEach([&](int32_t trigram, std::string_view encoded) { lists[trigram] = encoded; });
  for (size_t k = 0; k < names.size(); ++k) {
    for (size_t from = 0; from < names[k].size(); ++from) {
      for (size_t length = 3; from + length <= names[k].size(); ++length) {
        std::string run = names[k].substr(from, length);
        for (char& c : run) {
          if (c >= 'a' && c <= 'z') c = char(c - 32);  // the other case
        }
        std::vector<std::string_view> of;
        for (const int32_t trigram : library::PatternTrigrams(run, false)) of.push_back(lists[trigram]);
        const std::vector<int64_t> found = library::IntersectPostings(of);
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), lines[k])) << names[k] << " / " << run;
      }
    }
  }
  // "aaaaaa" is on the list of "aaa" once; "xyz" and "ab" share no list.
  EXPECT_EQ(library::DecodePostings(lists[int32_t(0x616161)]), (std::vector<int64_t>{70000}));
  EXPECT_TRUE(library::PatternTrigrams("ab", false).empty());
  EXPECT_EQ(library::PatternTrigrams("*ab*c?de*", true).size(), 0u);
  EXPECT_EQ(library::PatternTrigrams("*abc*abc", true).size(), 1u);
  // A damaged list is no list.
  EXPECT_TRUE(library::DecodePostings("\x80").empty());
}

// Blocks give back every line as it went in, each block knowing the folder
// it begins in, and its trigram lists name it; damaged bytes are told
// apart from an entry.
TEST(EntryBlocksTest, LinesComeBackInTheirBlocks) {
  using library::BlockEntry;
  std::vector<library::LibraryBlock> blocks;
  library::EntryBlockWriter writer([&](const library::LibraryBlock& block) { blocks.push_back(block); });
  std::vector<std::string> expected;  // kind, path, name, size text of each line
  writer.AddSkipped();
  expected.push_back("S|||");
  for (int folder = 0; folder < 3; ++folder) {
    const std::string path = "D:\\\xB8\xE8" + std::to_string(folder);
    writer.AddHeader(path, "\xB8\xE8" + std::to_string(folder), std::to_string(folder) + "MB");
    expected.push_back("H|" + path + "|\xB8\xE8" + std::to_string(folder) + "|" + std::to_string(folder) + "MB");
    for (int file = 0; file < 10 + folder * 150; ++file) {
      const std::string name = std::string(size_t(file), 'x') + "Photo" + std::to_string(file);
      writer.AddFile(name, "1KB");
      expected.push_back("F||" + name + "|1KB");
    }
  }
  writer.Finish();
  ASSERT_EQ(int64_t(blocks.size()), (int64_t(expected.size()) + 15) / 16);
  std::vector<std::string> seen;
  for (size_t b = 0; b < blocks.size(); ++b) {
    EXPECT_EQ(blocks[b].number, int32_t(b));
    // The folder a block begins in is the last header before it.
    std::string folder;
    for (size_t line = 0; line < b * 16; ++line) {
      if (expected[line][0] == 'H') folder = expected[line].substr(2, expected[line].find('|', 2) - 2);
    }
    EXPECT_EQ(blocks[b].folderPath, folder) << b;
    EXPECT_TRUE(library::ForEachBlockEntry(blocks[b].entries, [&](const BlockEntry& entry) {
      const char kind = entry.kind == BlockEntry::Kind::Header ? 'H' : entry.kind == BlockEntry::Kind::File ? 'F' : 'S';
      seen.push_back(std::string(1, kind) + "|" + std::string(entry.path) + "|" + std::string(entry.name) + "|" +
                     std::string(entry.sizeText));
    }));
  }
  EXPECT_EQ(seen, expected);
  // The last file's name is on the lists of the last block.
  std::map<int32_t, std::string> lists;
  writer.postings().ForEach([&](int32_t trigram, std::string_view encoded) { lists[trigram] = encoded; });
  std::vector<std::string_view> of;
  for (const int32_t trigram : library::PatternTrigrams("xPHOTO309", false)) of.push_back(lists[trigram]);
  EXPECT_EQ(library::IntersectPostings(of).back(), int64_t(blocks.size()) - 1);

  const std::string whole = blocks[0].entries;
  for (const std::string& damaged :
       {whole.substr(0, whole.size() - 1), std::string("X"), std::string("F\x85"), std::string("F\x05" "ab")}) {
    EXPECT_FALSE(library::ForEachBlockEntry(damaged, [](const BlockEntry&) {})) << damaged;
  }
}

// A record's facts come back with their lines, whatever they hold (none, a
// time before 1970, a size past 4 GB, a hash); blocks written without facts
// give lines that know none; damaged facts are told apart.
TEST(EntryBlocksTest, FactsComeBackWithTheirLines) {
  using library::BlockEntry;
  using library::LineFacts;
  const std::string hash(32, '\xA7');
  std::vector<LineFacts> facts;
  for (int line = 0; line < 40; ++line) {
    LineFacts f;
    if (line % 5 != 0) f.size = line == 7 ? (int64_t(5) << 32) + line : line * 1000;
    if (line % 7 != 0) f.modifiedNs = line == 9 ? -1'500'000'000'123 : 1'700'000'000'000'000'000 + line;
    if (line % 3 == 0) f.sha256 = hash;
    facts.push_back(f);
  }
  for (const bool withFacts : {true, false}) {
    SCOPED_TRACE(withFacts);
    std::vector<library::LibraryBlock> blocks;
    library::EntryBlockWriter writer([&](const library::LibraryBlock& block) { blocks.push_back(block); },
                                     withFacts);
    writer.AddSkipped();
    for (size_t line = 1; line < facts.size(); ++line) {
      if (line % 10 == 1) {
        writer.AddHeader("/d" + std::to_string(line), "d", "1KB", facts[line]);
      } else {
        writer.AddFile("f" + std::to_string(line), "1KB", facts[line]);
      }
    }
    writer.Finish();
    ASSERT_EQ(blocks.size(), 3u);
    size_t line = 0;
    for (const library::LibraryBlock& block : blocks) {
      EXPECT_EQ(block.facts.empty(), !withFacts);
      EXPECT_TRUE(library::ForEachBlockEntry(
          block.entries,
          [&](const BlockEntry& entry) {
            const LineFacts expected = withFacts && line > 0 ? facts[line] : LineFacts();
            EXPECT_EQ(entry.facts.size, expected.size) << line;
            EXPECT_EQ(entry.facts.modifiedNs, expected.modifiedNs) << line;
            EXPECT_EQ(entry.facts.sha256, expected.sha256) << line;
            ++line;
          },
          block.facts));
    }
    EXPECT_EQ(line, facts.size());
    if (!withFacts) continue;
    // Facts cut short, a line too many, or flags unknown are damage.
    const std::string& entries = blocks[0].entries;
    const std::string& whole = blocks[0].facts;
    for (const std::string& damaged : {whole.substr(0, whole.size() - 1), whole + '\0', std::string(16, '\x08')}) {
      EXPECT_FALSE(library::ForEachBlockEntry(entries, [](const BlockEntry&) {}, damaged));
    }
  }
}

// Every test gets a database of its own with an initialised library.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    server_ = PgServer::Get(reason);
    if (server_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << reason;
    database_ = server_->CreateDatabase();
    db_ = server_->Connection(database_);
    const CliResult init = Library({"init"});
    ASSERT_EQ(init.status, 0) << init.err;
  }

  CliResult Library(std::vector<std::string> args, const std::string& role = "tsadmin") {
    args.insert(args.begin(), "library");
    return RunCliProgram(args, {{"TALLYSCOPE_DB", server_->Connection(database_, role)}});
  }

  CliResult LocalSearch(std::vector<std::string> args) {
    args.insert(args.begin(), "search");
    args.insert(args.begin() + 1, "--no-index");
    return RunCliProgram(args, {{"XDG_CACHE_HOME", dir_ / "cache"}});
  }

  PgServer* server_ = nullptr;
  std::string database_;
  std::string db_;
  TempDir dir_;
};

// Rows of blocks, facts and trigram lists that belong to no catalog.
int64_t StrayRows(Session& session) {
  return session
      .Query("SELECT (SELECT count(*) FROM tallyscope.blocks b WHERE NOT EXISTS "
             "(SELECT 1 FROM tallyscope.catalogs c WHERE c.id = b.catalog_id)) + "
             "(SELECT count(*) FROM tallyscope.postings p WHERE NOT EXISTS "
             "(SELECT 1 FROM tallyscope.catalogs c WHERE c.id = p.catalog_id)) + "
             "(SELECT count(*) FROM tallyscope.block_facts f WHERE NOT EXISTS "
             "(SELECT 1 FROM tallyscope.catalogs c WHERE c.id = f.catalog_id))")
      .integer(0, 0);
}

TEST_F(LibraryTest, PublishRepublishListAndRemove) {
  WriteFile(dir_ / "cds/a.KT", Crlf({"D:\\        3MB", "\tMusic        3MB"}));
  // GBK: 歌 (song) is B8 E8.
  WriteFile(dir_ / "cds/a.kl", Crlf({"folder:D:\\", "         song.mp3        1MB", "folder:D:\\Music",
                                     "         \xB8\xE8 Song.MP3        2MB"}));
  WriteFile(dir_ / "cds/b.kt", Crlf({"home        1KB"}));
  WriteFile(dir_ / "cds/b.kl", Crlf({"folder:/home", "         songs.txt           1KB"}));
  WriteFile(dir_ / "cds/broken.kt", Crlf({"r        1KB", "\t\t\tx        1KB"}));
  WriteFile(dir_ / "cds/broken.kl", Crlf({"folder:/r"}));

  CliResult r = Library({"publish", dir_ / "cds/a.KT", dir_ / "cds/broken.kt", dir_ / "cds/b.kt"});
  EXPECT_EQ(r.status, 1);  // one of them is damaged
  EXPECT_EQ(r.out, "published a: 2 folders, 2 files\npublished b: 1 folders, 1 files\n");
  EXPECT_EQ(r.err, "tallyscope-cli library publish: \"" + (dir_ / "cds/broken.kt") +
                       "\" not published: Invalid level (3) for item \"x        1KB\"\n");

  r = Library({"list"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_TRUE(r.out.starts_with("a\t" + (dir_ / "cds/a.KT") + "\tGB18030\t2\t2\ttsadmin\t")) << r.out;
  EXPECT_NE(r.out.find("\nb\t" + (dir_ / "cds/b.kt") + "\tUTF-8\t1\t1\ttsadmin\t"), std::string::npos);

  r = Library({"search", "song"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (dir_ / "cds/a.KT") + "\tD:\\song.mp3\t1MB\n" + (dir_ / "cds/a.KT") +
                       "\tD:\\Music\\\xE6\xAD\x8C Song.MP3\t2MB\n" + (dir_ / "cds/b.kt") +
                       "\t/home/songs.txt\t1KB\n");
  EXPECT_EQ(r.err, "共找到3个相关文件夹或文件\n");

  // Republished with other contents: only the new ones are found.
  WriteFile(dir_ / "cds/b.kl", Crlf({"folder:/home", "         tunes.txt           1KB"}));
  r = Library({"publish", dir_ / "cds/b.kt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "replaced b: 1 folders, 1 files\n");
  r = Library({"search", "s.txt"});
  EXPECT_EQ(r.out, (dir_ / "cds/b.kt") + "\t/home/tunes.txt\t1KB\n");
  // And under another name, a second catalog of the same files.
  EXPECT_EQ(Library({"publish", "--name", "b again", dir_ / "cds/b.kt"}).status, 0);
  EXPECT_EQ(Library({"search", "tunes"}).err, "共找到2个相关文件夹或文件\n");

  r = Library({"remove", "a", "nothing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tallyscope-cli library remove: no catalog named \"nothing\"\n");
  r = Library({"search", "song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "共找到0个相关文件夹或文件\n");
  // Nothing of the removed or replaced catalogs is left behind: the rows
  // of the two left, no more.
  Session session(db_);
  EXPECT_EQ(StrayRows(session), 0);
  EXPECT_EQ(session.Query("SELECT count(DISTINCT catalog_id) FROM tallyscope.blocks").integer(0, 0), 2);
}

TEST_F(LibraryTest, BadArgumentsAndServerTroubleAreNoEmptyResult) {
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"search"}, {"search", "a", "b"}, {"search", "\xFF"},
                                             {"search", "a", "--bogus"}, {"publish"}, {"bogus"},
                                             {"search", "a", "--db", "host=/x password=secret"},
                                             {"list", "--db=postgresql://u:secret@localhost/x"}}) {
    const CliResult r = Library(bad);
    EXPECT_EQ(r.status, 2) << bad[0];
    EXPECT_EQ(r.out, "");
  }
  // No server there: trouble, not "nothing found".
  const CliResult r = RunCliProgram({"library", "search", "a", "--db", "host=" + (dir_ / "none") + " connect_timeout=2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tallyscope-cli library search: "), std::string::npos) << r.err;
  // A database without a library says so.
  const std::string empty = server_->CreateDatabase();
  const CliResult none = RunCliProgram({"library", "list", "--db", server_->Connection(empty)});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("run 'tallyscope-cli library init' first"), std::string::npos) << none.err;
}

// A library published by the first version of the program (shared tables of
// rows, no trigram lists), one of the second (tables per catalog) and one of
// the third (blocks without their record's facts) is upgraded in place by `library init`: its catalogs are found as before, and
// the old tables are gone.
TEST_F(LibraryTest, InitUpgradesLibrariesOfEarlierVersions) {
  // An empty line before the first header: the rows' lines begin at 1.
  WriteFile(dir_ / "old.kt", Crlf({"home        3KB", "\tpics        2KB"}));
  WriteFile(dir_ / "old.kl", Crlf({"", "folder:/home", FileLine("Photo one.jpg", "1KB"), "folder:/home/pics",
                                   FileLine("photo two.jpg", "1KB"), FileLine("notes.txt", "1KB")}));
  for (const int from : {1, 2, 3}) {
    SCOPED_TRACE(from);
    const std::string old = server_->CreateDatabase();
    if (from == 3) {
      // Blocks without facts, as the third version published them (the
      // catalog has no record, so publishing writes nothing the third
      // version lacks).
      Session session(server_->Connection(old));
      EXPECT_EQ(library::InitLibrary(session, 3).toVersion, 3);
      EXPECT_EQ(library::PublishCatalog(session, dir_ / "old.kt", "old").files, 3);
    } else {
      // The rows the first version's publish wrote for this catalog.
      using library::Param;
      Session session(server_->Connection(old));
      EXPECT_EQ(library::InitLibrary(session, 1).toVersion, 1);
      const std::string tree = dir_ / "old.kt";
      std::string sortKey = tree;
      std::replace(sortKey.begin(), sortKey.end(), '/', '\x01');
      const int64_t id = session.Query("INSERT INTO tallyscope.catalogs (name, tree_file, sort_key, encoding, "
                                       "path_flavour, folder_count, file_count) VALUES ('old', $1, $2, 'UTF-8', "
                                       "'posix', 2, 3) RETURNING id",
                                       {Param::Bytes(tree), Param::Bytes(sortKey)})
                             .integer(0, 0);
      session.Execute("INSERT INTO tallyscope.folders (catalog_id, ordinal, line, path, name, size_text, key) VALUES "
                      "($1, 0, 1, '/home', 'home', '3KB', 'home'), ($1, 1, 3, '/home/pics', 'pics', '2KB', 'pics')",
                      {Param::Int(id)});
      session.Execute("INSERT INTO tallyscope.files (catalog_id, line, folder, name, size_text, key) VALUES "
                      "($1, 2, 0, 'Photo one.jpg', '1KB', 'photo one.jpg'), "
                      "($1, 4, 1, 'photo two.jpg', '1KB', 'photo two.jpg'), "
                      "($1, 5, 1, 'notes.txt', '1KB', 'notes.txt')",
                      {Param::Int(id)});
      if (from == 2) {
        EXPECT_EQ(library::InitLibrary(session, 2).toVersion, 2);
        EXPECT_EQ(session.Query("SELECT count(*) FROM pg_tables WHERE schemaname = 'tallyscope' "
                                "AND tablename ~ '_[0-9]+$'").integer(0, 0), 3);
      }
    }
    const std::string db = "--db=" + server_->Connection(old);
    CliResult r = RunCliProgram({"library", "search", db, "photo"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("run 'tallyscope-cli library init' to upgrade it"), std::string::npos) << r.err;

    r = RunCliProgram({"library", "init", db});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "library upgraded from schema version " + std::to_string(from) + " to " +
                         std::to_string(library::kSchemaVersion) + "\n");
    for (const std::vector<std::string>& pattern : std::vector<std::vector<std::string>>{
             {"photo"}, {"PICS"}, {"o"}, {"*t?o*", "--wildcard"}, {"Photo", "--case"}, {"ho", "--no-folder-names"}}) {
      std::vector<std::string> local = pattern;
      local.insert(local.begin() + 1, dir_ / "old.kt");
      const CliResult expected = LocalSearch(local);
      std::vector<std::string> args{"library", "search", db};
      args.insert(args.end(), pattern.begin(), pattern.end());
      const CliResult actual = RunCliProgram(args);
      EXPECT_EQ(actual.status, expected.status) << pattern[0] << actual.err;
      EXPECT_EQ(actual.out, expected.out) << pattern[0];
      EXPECT_EQ(actual.err, expected.err) << pattern[0];
    }
    Session session(server_->Connection(old));
    EXPECT_EQ(session.Query("SELECT count(*) FROM pg_tables WHERE schemaname = 'tallyscope' AND "
                            "(tablename ~ '_[0-9]+$' OR tablename IN ('files', 'folders', 'retired'))")
                  .integer(0, 0),
              0);
    // Republishing and removing work on the upgraded library.
    EXPECT_EQ(RunCliProgram({"library", "publish", db, dir_ / "old.kt"}).out, "replaced old: 2 folders, 3 files\n");
    EXPECT_EQ(RunCliProgram({"library", "remove", db, "old"}).status, 0);
    EXPECT_EQ(session.Query("SELECT (SELECT count(*) FROM tallyscope.blocks) + "
                            "(SELECT count(*) FROM tallyscope.postings)").integer(0, 0), 0);
  }
}

// A catalog published with its record (hashes too) carries each line's
// exact size, time and hash as the record has them, and its volume; the
// same catalog without its record carries none, and neither does a
// catalog whose record belongs to another list file (which is said).
TEST_F(LibraryTest, CatalogRecordsFactsArePublishedWithTheirLines) {
  const std::filesystem::path disk = dir_ / "disk";
  for (int folder = 0; folder < 3; ++folder) {
    const std::filesystem::path sub = disk / ("sub" + std::to_string(folder));
    std::filesystem::create_directories(sub);
    for (int file = 0; file < 12; ++file) {
      WriteFile(sub / ("file" + std::to_string(file) + ".txt"), std::string(size_t(file * 100 + folder), 'x'));
    }
  }
  WriteFile(disk / "empty", "");
  const std::string tree = dir_ / "disk.KT";
  const CliResult made = RunCliProgram({"create", "--hash", disk.string(), tree});
  ASSERT_EQ(made.status, 0) << made.err;
  const RecordLoad load = LoadCatalogRecord(tree);
  ASSERT_TRUE(load.Loaded()) << load.message;
  ASSERT_TRUE(load.record.withHashes);
  ASSERT_EQ(load.record.files.size(), 37u);

  // Every line's facts, in order, as the library gives them back.
  const auto published = [&](Session& session, int64_t& factRows) {
    std::vector<std::string> lines;
    Result rows = session.Query(
        "SELECT b.entries, f.facts FROM tallyscope.blocks b JOIN tallyscope.catalogs c ON c.id = b.catalog_id "
        "LEFT JOIN tallyscope.block_facts f ON f.catalog_id = b.catalog_id AND f.block = b.block "
        "WHERE c.name = 'disk' ORDER BY b.block");
    factRows = 0;
    for (int row = 0; row < rows.rows(); ++row) {
      if (!rows.null(row, 1)) ++factRows;
      EXPECT_TRUE(library::ForEachBlockEntry(rows.text(row, 0), [&](const library::BlockEntry& entry) {
        std::string line = std::string(entry.name) + "|";
        if (entry.facts.size) line += std::to_string(*entry.facts.size);
        line += "|";
        if (entry.facts.modifiedNs) line += std::to_string(*entry.facts.modifiedNs);
        line += "|" + std::string(entry.facts.sha256);
        lines.push_back(line);
      }, rows.null(row, 1) ? std::string_view() : rows.text(row, 1)));
    }
    return lines;
  };
  // What the record says, line by line: a folder's figures on its header.
  const CliResult first = Library({"publish", tree});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  std::vector<std::string> expected;
  std::vector<std::string> bare;
  size_t folder = 0, file = 0;
  std::vector<std::string> listLines;
  ForEachLine(ReadFile(dir_ / "disk.kl"), [&](std::string_view text, size_t) {
    listLines.emplace_back(text);
    return true;
  });
  for (const std::string& line : listLines) {
    const bool header = line.starts_with("folder:");
    const std::string name = header ? HeaderFolderName(line, TextEncoding::Utf8)
                                    : std::string(SplitEntryText(line).name);
    const RecordEntry& entry = header ? load.record.folders.at(folder) : load.record.files.at(file);
    std::string facts = name + "|" + std::to_string(entry.size) + "|" + std::to_string(entry.modifiedNs) + "|";
    if (header) {
      ++folder;
    } else {
      if (load.record.hashed[file] != 0) {
        facts.append(reinterpret_cast<const char*>(load.record.hashes[file].data()), 32);
      }
      ++file;
    }
    expected.push_back(facts);
    bare.push_back(name + "|||");
  }
  EXPECT_EQ(folder, load.record.folders.size());
  EXPECT_EQ(file, load.record.files.size());
  Session session(db_);
  int64_t factRows = 0;
  EXPECT_EQ(published(session, factRows), expected);
  EXPECT_EQ(factRows, (int64_t(expected.size()) + 15) / 16);
  Result volume = session.Query(
      "SELECT volume->>'path', volume->>'complete', volume ? 'catalogued_at' FROM tallyscope.catalogs");
  EXPECT_EQ(volume.text(0, 0), load.record.volume.path);
  EXPECT_EQ(volume.text(0, 1), "true");
  EXPECT_EQ(volume.text(0, 2), std::string_view("\x01", 1));
  CliResult r;

  // An empty line among a folder's files is no file of the record's: it
  // knows nothing, and the lines after it keep their own figures.
  const std::string list = dir_ / "disk.kl";
  const std::string original = ReadFile(list);
  const size_t second = original.find("\r\n", original.find("\r\n") + 2) + 2;
  ASSERT_TRUE(SplitEntryText(std::string_view(original).substr(original.find("\r\n") + 2)).name.starts_with("empty"));
  const std::string gap = original.substr(0, second) + "\r\n" + original.substr(second);
  CatalogRecord record = load.record;
  record.listFileSize = gap.size();
  record.listFileChecksum = ChecksumOf(gap);
  WriteFile(list, gap);
  WriteFile(dir_ / "disk.kr", EncodeRecord(record));
  r = Library({"publish", tree});
  EXPECT_EQ(r.err, "");
  std::vector<std::string> withGap = expected;
  withGap.insert(withGap.begin() + 2, "|||");
  EXPECT_EQ(published(session, factRows), withGap);
  WriteFile(dir_ / "disk.kr", EncodeRecord(load.record));

  // The list file changed behind the record's back: the record is left
  // out, and said; so is one that is not there.
  WriteFile(list, original + Crlf({"folder:" + (disk / "late").string()}));
  r = Library({"publish", tree});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("disk.kr"), std::string::npos) << r.err;
  std::vector<std::string> withLate = bare;
  withLate.push_back("late|||");
  EXPECT_EQ(published(session, factRows), withLate);
  EXPECT_EQ(factRows, 0);
  EXPECT_TRUE(session.Query("SELECT volume FROM tallyscope.catalogs").null(0, 0));
  WriteFile(list, original);
  std::filesystem::remove(dir_ / "disk.kr");
  r = Library({"publish", tree});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(published(session, factRows), bare);
  EXPECT_EQ(factRows, 0);
  // Nothing is left of the facts of the catalogs replaced.
  EXPECT_EQ(session.Query("SELECT count(*) FROM tallyscope.block_facts").integer(0, 0), 0);
}

// A mixed collection: GBK catalogs written on Windows (with characters whose
// trail byte is an ASCII letter or '\') and UTF-8 catalogs written here,
// names in both cases, with blanks, dots, '*', '?', '%' and '_'.
class MixedCollection {
 public:
  explicit MixedCollection(const TempDir& dir) {
    std::mt19937 random(20261214);
    // U+4E00.. holds many characters whose GBK trail byte is ASCII.
    std::vector<std::string> pieces = {"photo", "Photo", "PHOTO", "a", "b", "AB", "x_y", "100%",
                                       "read me", "readme", ".txt", ".TXT", "v2", "*", "?", "\\",
                                       "照片", "旅行", "嘰", "文件", "Music", "song"};
    for (unsigned code = 0x4E00; code < 0x4E40; code += 3) {
      std::string c;
      c += char(0xE0 | (code >> 12));
      c += char(0x80 | ((code >> 6) & 0x3F));
      c += char(0x80 | (code & 0x3F));
      pieces.push_back(c);
    }
    const auto name = [&] {
      std::string text;
      const int parts = 1 + int(random() % 3);
      for (int k = 0; k < parts; ++k) text += pieces[random() % pieces.size()];
      if (text.front() == ' ' || text.back() == ' ') text = "n" + text + "n";
      return text;
    };
    for (int catalog = 0; catalog < 6; ++catalog) {
      // In pairs (GBK, GBK, UTF-8, UTF-8, ...), so that neighbours of one
      // encoding are searched together and a change of encoding comes too.
      const bool gbk = catalog / 2 % 2 == 0;
      const TextEncoding encoding = gbk ? TextEncoding::Gb18030 : TextEncoding::Utf8;
      const char separator = gbk ? '\\' : '/';
      std::vector<std::string> tree;
      std::vector<std::string> list;
      // Folders in pre-order: each new one below a random earlier one that
      // is on the current path (so the outline stays a valid pre-order).
      std::vector<std::pair<std::string, int>> path;  // (header path, depth)
      const std::string root = gbk ? "D:\\" : "/media/disk" + std::to_string(catalog);
      path.push_back({root, 0});
      const auto addFolder = [&](const std::string& header, int depth, const std::string& folderName) {
        const std::string nameBytes = gbk ? FromUtf8(folderName, encoding) : folderName;
        tree.push_back(TreeLine(depth, depth == 0 ? (gbk ? "D:\\" : "disk" + std::to_string(catalog)) : nameBytes,
                                FormatSizeText(int64_t(random() % 5000000000ULL))));
        list.push_back(HeaderLine(gbk ? FromUtf8(header, encoding) : header));
        if (!folderName.empty()) names.push_back(folderName);
        const int files = int(random() % 12);
        for (int f = 0; f < files; ++f) {
          const std::string fileName = name();
          names.push_back(fileName);
          list.push_back(FileLine(gbk ? FromUtf8(fileName, encoding) : fileName,
                                  FormatSizeText(int64_t(random() % 3000000000ULL))));
        }
      };
      addFolder(root, 0, "");
      for (int folder = 0; folder < 25; ++folder) {
        const int up = int(random() % path.size());
        path.resize(size_t(up) + 1);
        if (path.back().second >= 3) path.pop_back();
        const std::string folderName = name();
        std::string header = path.back().first;
        if (header.back() != separator) header += separator;
        header += folderName;
        const int depth = path.back().second + 1;
        addFolder(header, depth, folderName);
        path.push_back({header, depth});
      }
      const std::string base = dir / ("shelf/cat" + std::to_string(catalog));
      WriteFile(base + ".KT", Crlf(tree));
      WriteFile(base + ".kl", Crlf(list));
      treeFiles.push_back(base + ".KT");
    }
  }

  std::vector<std::string> treeFiles;
  std::vector<std::string> names;  // of folders and files, in UTF-8: patterns are cut from them
};

// Random patterns: pieces of names at character boundaries, one- and
// two-byte patterns, case changed, wildcards put in.
std::vector<std::vector<std::string>> RandomSearches(const std::vector<std::string>& lines, int count) {
  std::mt19937 random(25);
  std::vector<std::vector<std::string>> searches;
  const std::vector<std::string> shortOnes = {"a", "A", "b", "\\", "_", "%", ".", "t", "o", "ab", "Ph",
                                              "e.", "x_", "0%", "*", "?", "**", "*?", "?a", "照"};
  for (int k = 0; k < count; ++k) {
    std::string pattern;
    if (k % 4 == 0) {
      pattern = shortOnes[random() % shortOnes.size()];
    } else {
      const std::string& line = lines[random() % lines.size()];
      // Character boundaries of the line.
      std::vector<size_t> starts;
      for (size_t at = 0; at < line.size(); ++at) {
        if ((uint8_t(line[at]) & 0xC0) != 0x80) starts.push_back(at);
      }
      starts.push_back(line.size());
      const size_t from = random() % (starts.size() - 1);
      const size_t length = 1 + random() % std::min<size_t>(6, starts.size() - 1 - from);
      pattern = line.substr(starts[from], starts[from + length] - starts[from]);
    }
    for (char& c : pattern) {
      if (random() % 3 == 0 && c >= 'a' && c <= 'z') c = char(c - 32);
    }
    std::vector<std::string> args{pattern};
    const bool wildcards = random() % 3 == 0;
    if (wildcards) {
      const unsigned stars = random() % 4;  // mostly both ends: the match is anchored
      if (stars != 1) args[0] = "*" + args[0];
      if (stars != 2) args[0] += "*";
      if (random() % 4 == 0 && args[0].size() > 2) args[0][args[0].size() / 2] = '?';
      if (!IsValidUtf8(args[0])) args[0] = "*" + pattern + "*";
      args.push_back("--wildcard");
    }
    if (random() % 4 == 0) args.push_back("--case");
    if (random() % 4 == 0) args.push_back("--no-folder-names");
    if (args[0].starts_with("-")) args.insert(args.begin(), "--");
    searches.push_back(args);
  }
  return searches;
}

TEST_F(LibraryTest, FindsExactlyWhatTheCollectionSearchFinds) {
  const MixedCollection collection(dir_);
  std::vector<std::string> publish{"publish"};
  publish.insert(publish.end(), collection.treeFiles.begin(), collection.treeFiles.end());
  const CliResult published = Library(publish);
  ASSERT_EQ(published.status, 0) << published.err;

  int found = 0;
  for (const std::vector<std::string>& search : RandomSearches(collection.names, 300)) {
    std::vector<std::string> local = search;
    local.insert(local.begin() + (search[0] == "--" ? 2 : 1), dir_ / "shelf");
    std::vector<std::string> shared = search;
    shared.insert(shared.begin(), "search");
    const CliResult expected = LocalSearch(local);
    const CliResult actual = Library(shared);
    std::string shown;
    for (const std::string& arg : search) shown += "[" + arg + "] ";
    ASSERT_EQ(actual.status, expected.status) << shown << actual.err;
    ASSERT_EQ(actual.out, expected.out) << shown;
    ASSERT_EQ(actual.err, expected.err) << shown;
    if (expected.status == 0) ++found;
  }
  // The patterns are worth something only when most of them find names.
  EXPECT_GT(found, 150);
}

// Empty lines before the first header line are passed over everywhere, so a
// catalog the local search reads is published and found the same way.
TEST_F(LibraryTest, ListFileThatBeginsWithEmptyLinesIsPublishedAsItIsSearched) {
  WriteFile(dir_ / "shelf/e.kt", Crlf({"r        1KB"}));
  WriteFile(dir_ / "shelf/e.kl", "\r\n\n" + Crlf({"folder:/r", "         tune.ogg        1KB"}));
  const CliResult published = Library({"publish", dir_ / "shelf/e.kt"});
  ASSERT_EQ(published.status, 0) << published.err;
  EXPECT_EQ(published.out, "published e: 1 folders, 1 files\n");
  for (const std::vector<std::string>& search :
       std::vector<std::vector<std::string>>{{"tune"}, {"--wildcard", "*"}}) {
    std::vector<std::string> local = search;
    local.push_back(dir_ / "shelf");
    std::vector<std::string> shared = search;
    shared.insert(shared.begin(), "search");
    const CliResult expected = LocalSearch(local);
    EXPECT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(Library(shared).out, expected.out) << search.back();
  }
}

TEST_F(LibraryTest, ReaderMaySearchButNotChangeAnything) {
  server_->CreateLoginRole("reader_alice", library::kReaderRole);
  server_->CreateLoginRole("publisher_bob", library::kPublisherRole);
  server_->CreateLoginRole("stranger_eve", "");
  WriteFile(dir_ / "a.kt", Crlf({"home        1KB"}));
  WriteFile(dir_ / "a.kl", Crlf({"folder:/home", "         notes.txt        1KB"}));

  CliResult r = Library({"publish", dir_ / "a.kt"}, "publisher_bob");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Library({"search", "notes"}, "reader_alice");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir_ / "a.kt") + "\t/home/notes.txt\t1KB\n");
  EXPECT_EQ(Library({"list"}, "reader_alice").status, 0);

  r = Library({"publish", dir_ / "a.kt"}, "reader_alice");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
  r = Library({"remove", "a"}, "reader_alice");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
  // Not even by hand, through its own connection.
  Session alice(server_->Connection(database_, "reader_alice"));
  EXPECT_THROW(alice.Execute("DELETE FROM tallyscope.files"), library::LibraryError);
  EXPECT_THROW(alice.Execute("CREATE TABLE tallyscope.mine (x int)"), library::LibraryError);
  EXPECT_EQ(Library({"search", "notes"}).status, 0);  // still there

  // Without either role, not even a search.
  r = Library({"search", "notes"}, "stranger_eve");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tallyscope_reader"), std::string::npos) << r.err;
  // The publisher cannot make roles or change the tables' shape.
  EXPECT_EQ(Library({"init"}, "publisher_bob").status, 1);
}

TEST_F(LibraryTest, PatternsThatLookLikeSqlAreFoundLiterally) {
  const std::vector<std::string> names = {"it's \"quoted\"", "back\\slash", "100% sure", "a_b",
                                          "'; DROP TABLE tallyscope.files; --", "x' OR '1'='1",
                                          "$1 and $$dollar$$", "plain"};
  std::vector<std::string> list{"folder:/n"};
  for (const std::string& name : names) list.push_back(FileLine(name, "1KB"));
  WriteFile(dir_ / "n.kt", Crlf({"n        8KB"}));
  WriteFile(dir_ / "n.kl", Crlf(list));
  ASSERT_EQ(Library({"publish", dir_ / "n.kt"}).status, 0);

  for (const std::string& name : names) {
    for (const std::string& pattern : {name, name.substr(0, 4), name.substr(name.size() - 3)}) {
      const CliResult expected = LocalSearch({"--", pattern, dir_ / "n.kt"});
      const CliResult actual = Library({"search", "--", pattern});
      EXPECT_EQ(actual.out, expected.out) << pattern;
      EXPECT_EQ(actual.err, expected.err) << pattern;
    }
    const CliResult whole = Library({"search", "--", name});
    EXPECT_EQ(whole.out, (dir_ / "n.kt") + "\t/n/" + name + "\t1KB\n");
  }
  // '%' and '_' are no wildcards of ours: "%" finds only the name with it.
  EXPECT_EQ(Library({"search", "%"}).err, "共找到1个相关文件夹或文件\n");
  EXPECT_EQ(Library({"search", "_"}).err, "共找到1个相关文件夹或文件\n");
  EXPECT_EQ(Library({"search", "plain"}).status, 0);  // the tables are all there
}

// A search runs in one snapshot: a catalog republished after it began is
// found as it was, whole, even when the republish commits between two of
// the search's catalogs.
TEST_F(LibraryTest, SearchDuringRepublishSeesWholeCatalogs) {
  const auto write = [&](const std::string& catalog, const std::string& word, int files) {
    std::vector<std::string> list{"folder:/" + catalog};
    for (int k = 0; k < files; ++k) list.push_back(FileLine(word + "_" + std::to_string(k) + ".dat", "1KB"));
    WriteFile(dir_ / (catalog + ".kt"), Crlf({catalog + "        9MB"}));
    WriteFile(dir_ / (catalog + ".kl"), Crlf(list));
  };
  write("first", "old", 3000);
  write("second", "old", 3000);
  Session publisher(db_);
  library::PublishCatalog(publisher, dir_ / "first.kt", "first");
  library::PublishCatalog(publisher, dir_ / "second.kt", "second");

  write("first", "new", 10);
  write("second", "new", 10);
  Session searcher(db_);
  std::vector<std::string> seen;
  bool republished = false;
  SearchOptions options;
  library::SearchLibrary(searcher, "_", options,
                         [&](const library::CatalogInfo& catalog, const CatalogFlavour&,
                             std::vector<library::LibraryHit>&& hits) {
                           for (const library::LibraryHit& hit : hits) seen.push_back(catalog.name + ":" + hit.fullPath);
                           if (!republished) {
                             // Both replaced and committed while the search is
                             // in the middle of the first catalog.
                             republished = true;
                             library::PublishCatalog(publisher, dir_ / "first.kt", "first");
                             library::PublishCatalog(publisher, dir_ / "second.kt", "second");
                           }
                           return true;
                         });
  ASSERT_EQ(seen.size(), 6000u);
  EXPECT_EQ(seen.front(), "first:/first/old_0.dat");
  EXPECT_EQ(seen[3000], "second:/second/old_0.dat");
  EXPECT_EQ(seen.back(), "second:/second/old_2999.dat");

  // A search that begins now sees the new catalogs, whole.
  seen.clear();
  library::SearchLibrary(searcher, "_", options,
                         [&](const library::CatalogInfo& catalog, const CatalogFlavour&,
                             std::vector<library::LibraryHit>&& hits) {
                           for (const library::LibraryHit& hit : hits) seen.push_back(catalog.name + ":" + hit.fullPath);
                           return true;
                         });
  ASSERT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen.front(), "first:/first/new_0.dat");
  EXPECT_EQ(seen.back(), "second:/second/new_9.dat");

  // The replaced catalogs' rows, read by the first search after their
  // replacement, are gone for everyone else.
  EXPECT_EQ(StrayRows(publisher), 0);
}

// Names and patterns beginning with a dash reach the library after "--", on
// every command, and a connection may follow as --db=VALUE anywhere before.
TEST_F(LibraryTest, DoubleDashEndsTheOptionsOfEveryCommand) {
  WriteFile(dir_ / "-n.kt", Crlf({"n        1KB"}));
  WriteFile(dir_ / "-n.kl", Crlf({"folder:/n", FileLine("-x.txt", "1KB")}));
  const std::string db = "--db=" + db_;
  const std::vector<std::pair<std::vector<std::string>, int>> runs = {
      {{"library", "init", db, "--"}, 0},
      {{"library", "publish", db, "--", dir_ / "-n.kt"}, 0},
      {{"library", "list", "--", db}, 2},  // after "--" even --db is an operand
      {{"library", "search", db, "--", "-x"}, 0},
      {{"library", "search", "--", "-y", db}, 2},
      {{"library", "remove", db, "--", "-n"}, 0},
      {{"library", "search", db, "--", "-x"}, 1},
  };
  for (const auto& [args, status] : runs) {
    const CliResult r = RunCliProgram(args);
    EXPECT_EQ(r.status, status) << ::testing::PrintToString(args) << r.err;
  }
}

// Names that try to command the terminal come out of a library search byte
// for byte as out of the collection search, both through the one printable
// filter, GBK included.
TEST_F(LibraryTest, HostileNamesPrintAsTheCollectionSearchPrintsThem) {
  using namespace std::string_literals;
  const std::string title = "A\x1B]0;owned\x07" "B";  // retitles the terminal
  WriteFile(dir_ / "dir\x1B[2J/t.KT", Crlf({"T        1KB"}));
  WriteFile(dir_ / "dir\x1B[2J/t.kl", Crlf({"folder:/T", FileLine("a\x1B[2J.txt", "1KB")}));
  // GBK: 资料 is D7 CA C1 CF, 表 B1 ED, 格 B8 F1.
  WriteFile(dir_ / "g.KT", Crlf({"\xD7\xCA\xC1\xCF        1KB"}));
  WriteFile(dir_ / "g.kl", Crlf({"folder:D:\\\xD7\xCA\xC1\xCF", FileLine("\xB1\xED\x1B]0;x\x07\xB8\xF1.txt", "1KB")}));
  WriteFile(dir_ / "u.KT", Crlf({"Top        1KB", "\t" + title + "        1KB"}));
  std::vector<std::string> list{"folder:/Top"};
  for (const std::string& name : {"f\x1B[31mred\x1B[0m.txt"s, "n\0ul\x7F\b.txt"s, "c1\xC2\x9B" "2J.txt"s, "bad\xFF\xFEutf.txt"s}) {
    list.push_back(FileLine(name, "1KB"));
  }
  list.push_back("folder:/Top/" + title);
  list.push_back(FileLine("in\x1BP.txt", "1KB"));
  WriteFile(dir_ / "u.kl", Crlf(list));
  const std::vector<std::string> catalogs = {dir_ / "dir\x1B[2J/t.KT", dir_ / "g.KT", dir_ / "u.KT"};
  for (const std::string& catalog : catalogs) ASSERT_EQ(Library({"publish", catalog}).status, 0) << catalog;
  for (const std::vector<std::string>& pattern :
       std::vector<std::vector<std::string>>{{"*", "--wildcard"}, {"\x1B"}, {"red"}, {"\x07"}, {"\x7F\b"}, {"t"}}) {
    std::vector<std::string> local = pattern;
    local.insert(local.begin() + 1, catalogs.begin(), catalogs.end());
    const CliResult expected = LocalSearch(local);
    std::vector<std::string> args{"search"};
    args.insert(args.end(), pattern.begin(), pattern.end());
    const CliResult actual = Library(args);
    EXPECT_EQ(actual.status, expected.status) << pattern[0];
    EXPECT_EQ(actual.out, expected.out) << pattern[0];
    EXPECT_EQ(actual.err, expected.err) << pattern[0];
    EXPECT_EQ(actual.out.find('\x1B'), std::string::npos);
  }
  EXPECT_EQ(Library({"search", "*", "--wildcard"}).err, "共找到11个相关文件夹或文件\n");  // 7 files, 4 folders
}

}  // namespace
}  // namespace tallyscope
