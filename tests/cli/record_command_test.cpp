// The record in tallyscope-cli: info, note, ls -l, diff with exact figures,
// and the size and date filters of find and search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "catalog/entry_text.h"
#include "find/entry_filter.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;
using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// Times are printed in local time; UTC keeps them the same everywhere.
CliResult RunCli(const std::vector<std::string>& args) {
  return RunCliProgram(args, {{"TZ", "UTC"}});
}

// Empties or creates the file, then sets its length with truncate, which fills the new length with
// zero bytes, so multi-megabyte sizes need no real writes. Both times are set to whole seconds
// with zero nanoseconds, which is why diff -l below prints ".000000000".
void MakeFile(const std::string& path, off_t size, time_t seconds) {
  WriteFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  // utimensat takes access time first and modification time second; both get the same value here.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Splits on '\n' and drops the separators. A trailing newline adds no empty last element, because
// the loop stops once at reaches the end, but a blank line in the middle does: "a\nb\n" gives
// {"a","b"}, "a\n\nb" gives {"a","","b"}, and "" gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // On the last line, end is npos, so end - at is huge and substr takes the rest of the text.
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

TEST(RecordCliTest, InfoNoteAndLongListing) {
  TempDir tree;
  MakeFile(tree / "a.txt", 1234500, 1'700'000'000);
  MakeFile(tree / "sub/b.bin", 10, 1'600'000'000);
  TempDir out;
  const std::string catalog = out / "w.KT";
  ASSERT_EQ(RunCli({"create", tree.path(), catalog}).status, 0);

  CliResult info = RunCli({"info", catalog});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Folder: " + tree.path() + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Scan: complete\n"), std::string::npos);
  // The total adds the two files exactly, 1,234,500 + 10 = 1,234,510 bytes, and the size text
  // rounds it to 1MB.
  EXPECT_NE(info.out.find("Folders: 2\nFiles: 2\nTotal: 1234510 bytes (1MB)\n"), std::string::npos)
      << info.out;

  // The note holds a comma and double quotes, so the JSON check below expects each quote escaped
  // as a backslash and a quote.
  ASSERT_EQ(RunCli({"note", catalog, "shelf 3, \"blue\" box"}).status, 0);
  info = RunCli({"info", catalog, "--json"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("\"note\":\"shelf 3, \\\"blue\\\" box\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"complete\":true"), std::string::npos);
  EXPECT_NE(info.out.find("\"files\":2,\"total\":1234510"), std::string::npos) << info.out;

  const CliResult ls = RunCli({"ls", "-l", catalog});
  EXPECT_EQ(ls.status, 0) << ls.err;
  const std::vector<std::string> rows = Lines(ls.out);
  ASSERT_GE(rows.size(), 3u) << ls.out;
  // The folder row's last tab-separated column is cut off, because MakeFile never sets the
  // folder's own time. The row shows the rounded size text 1KB beside the exact 10 bytes.
  EXPECT_EQ(rows[1].substr(0, rows[1].rfind('\t')), "d\tsub\t1KB\t10");
  // The -l file row holds the kind, name, size text, exact bytes and the modification time of
  // 1,700,000,000 seconds printed in UTC.
  EXPECT_EQ(rows[2], "-\ta.txt\t1MB\t1234500\t2023-11-14 22:13:20");
  // Without -l, the exact byte count does not appear.
  EXPECT_EQ(RunCli({"ls", catalog}).out.find("1234500"), std::string::npos);
}

TEST(RecordCliTest, CatalogWithoutRecordWorksAsBefore) {
  const std::string catalog = FixturePath("catalogs/work-windows.KT");
  const CliResult info = RunCli({"info", catalog});
  EXPECT_EQ(info.status, 0) << info.err;
  // With no record, the totals come from the size texts only.
  EXPECT_NE(info.out.find("Record: none\nFolders: 4\nFiles: 5\nTotal: 1.12GB\n"), std::string::npos)
      << info.out;
  const CliResult ls = RunCli({"ls", "-l", catalog});
  EXPECT_EQ(ls.status, 0);
  // The exact size and time columns stay empty, which leaves two tabs at the end of the row.
  EXPECT_NE(ls.out.find("-\tnotes.txt\t2KB\t\t\n"), std::string::npos) << ls.out;
  EXPECT_NE(ls.err.find("no record"), std::string::npos);
  // Sizes from the size texts, said on stderr.
  const CliResult find = RunCli({"find", catalog, "*", "--wildcard", "--larger", "1M"});
  EXPECT_EQ(find.status, 0) << find.err;
  // With no exact sizes, --larger 1M is judged on the size texts, and only the 2MB and 1.12GB
  // entries pass.
  EXPECT_EQ(find.out, "folder:D:\\Work\\Albums\n         a.jpg        2MB\n"
                      "folder:D:\\Work\\Albums\\2004\n         b.jpg            1.12GB\n");
  EXPECT_NE(find.err.find("size texts"), std::string::npos);
  // No dates without a record.
  EXPECT_EQ(RunCli({"find", catalog, "*", "--wildcard", "--newer", "1990-01-01"}).status, 1);
  const CliResult diff = RunCli({"diff", "--exact", catalog, catalog});
  EXPECT_EQ(diff.status, 0) << diff.err;
  const CliResult note = RunCli({"note", catalog, "x"});
  // note needs a record to store the text in, so it fails here with status 1.
  EXPECT_EQ(note.status, 1);
  EXPECT_NE(note.err.find("has no record"), std::string::npos);
}

TEST(RecordCliTest, DiffSeesAChangeWithinOneSizeTextStepOnlyWithRecords) {
  TempDir tree;
  MakeFile(tree / "data.bin", 1'234'000, 1'700'000'000);
  MakeFile(tree / "same.bin", 5, 1'700'000'000);
  TempDir out;
  ASSERT_EQ(RunCli({"create", tree.path(), out / "old.KT"}).status, 0);
  // 1,234,000 and 1,234,500 bytes both print as 1MB, so only the exact sizes in the records can
  // show the change.
  MakeFile(tree / "data.bin", 1'234'500, 1'700'000'000);  // 1MB either way, same time
  ASSERT_EQ(RunCli({"create", tree.path(), out / "new.KT"}).status, 0);

  CliResult diff = RunCli({"diff", out / "old.KT", out / "new.KT"});
  // Status 1 means diff found a difference.
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out, "~\tdata.bin\t1MB\t1MB\n");
  diff = RunCli({"diff", "-l", out / "old.KT", out / "new.KT"});
  // -l adds both exact sizes and both times, with nanoseconds.
  EXPECT_EQ(diff.out,
            "~\tdata.bin\t1MB\t1MB\t1234000\t1234500\t2023-11-14 22:13:20.000000000\t"
            "2023-11-14 22:13:20.000000000\n");

  // With old.kr deleted, only the size texts can be compared, and 1MB equals 1MB, so diff reports
  // nothing and exits 0.
  fs::remove(out / "old.kr");
  diff = RunCli({"diff", out / "old.KT", out / "new.KT"});
  EXPECT_EQ(diff.status, 0) << diff.out;
  EXPECT_EQ(diff.out, "");

  // A record whose list file was replaced is ignored, with a message.
  ASSERT_EQ(RunCli({"create", tree.path(), out / "old.KT"}).status, 0);
  // Appending an entry to old.kl after create makes the record no longer match it. diff drops the
  // record with a message, and the extra entry, which is missing from new.KT, shows as removed.
  WriteFile(out / "old.kl", ReadFile(out / "old.kl") + "         extra        1KB\r\n");
  diff = RunCli({"diff", out / "old.KT", out / "new.KT"});
  EXPECT_NE(diff.err.find("describes another version of the list file"), std::string::npos)
      << diff.err;
  EXPECT_EQ(diff.out, "-\textra\t1KB\n");
}

// Random sizes and times; every filter's answer is checked against a plain
// scan of the record.
TEST(RecordCliTest, FiltersAgreeWithTheRecord) {
  // A fixed seed makes the sizes, times and thresholds the same on every run.
  std::mt19937_64 random(5);
  TempDir tree;
  for (int i = 0; i < 40; ++i) {
    // i % 4 spreads the forty files over folders d0 to d3. Sizes fall below 3,000,000 bytes and
    // times between 1,500,000,000 and 1,700,000,000 seconds.
    MakeFile(tree / ("d" + std::to_string(i % 4) + "/f" + std::to_string(i)),
             off_t(random() % 3'000'000), time_t(1'500'000'000 + random() % 200'000'000));
  }
  TempDir out;
  const std::string catalog = out / "r.KT";
  ASSERT_EQ(RunCli({"create", tree.path(), catalog}).status, 0);
  const RecordLoad load = LoadCatalogRecord(catalog);
  ASSERT_TRUE(load.Loaded());
  const std::string list = ReadFile(out / "r.kl");

  for (int round = 0; round < 8; ++round) {
    EntryFilter filter;
    std::vector<std::string> args{"find", catalog, "f*", "--wildcard"};
    // The thresholds come from the same ranges as the files, so each filter splits them instead of
    // passing all or none.
    const int64_t size = int64_t(random() % 3'000'000);
    const int64_t seconds = int64_t(1'500'000'000 + random() % 200'000'000);
    // round % 4 picks one filter per round, so the eight rounds test each filter twice.
    switch (round % 4) {
      case 0: filter.largerThan = size; args.insert(args.end(), {"--larger", std::to_string(size)}); break;
      case 1: filter.smallerThan = size; args.insert(args.end(), {"--smaller", std::to_string(size)}); break;
      // The filter holds nanoseconds, while the command line gets "@" and seconds: @1600000000
      // becomes 1,600,000,000,000,000,000 ns.
      case 2: filter.newerThan = seconds * 1'000'000'000; args.insert(args.end(), {"--newer", "@" + std::to_string(seconds)}); break;
      default: filter.olderThan = seconds * 1'000'000'000; args.insert(args.end(), {"--older", "@" + std::to_string(seconds)}); break;
    }
    std::vector<std::string> expected;
    // The expected names follow list-file order, skip header lines, and are judged on the record's
    // exact figures.
    WalkFiguredLines(list, &load.record, [&](const FiguredLine& line) {
      if (!line.header && filter.Passes(line.figures->size, line.figures->modifiedNs)) {
        expected.emplace_back(SplitEntryText(line.line).name);
      }
    });
    std::vector<std::string> found;
    for (const std::string& line : Lines(RunCli(args).out)) {
      // find prints entries indented under "folder:" header lines, so only the indented lines
      // carry names.
      if (line.starts_with(" ")) found.emplace_back(SplitEntryText(line).name);
    }
    EXPECT_EQ(found, expected) << "round " << round;

    // search answers the same.
    args[0] = "search";
    args.push_back("--no-index");
    // Trace: {"find", catalog, "f*", "--wildcard", opt, val} becomes {"search", "f*",
    // "--wildcard", out, opt, val, "--no-index"}, so search takes the pattern first and finds r.KT
    // by scanning the folder.
    args.erase(args.begin() + 1);
    args.insert(args.begin() + 3, out.path());
    std::vector<std::string> searched;
    for (const std::string& line : Lines(RunCli(args).out)) {
      if (line.empty()) continue;
      // A line is catalog path, tab, entry path, tab, size text. The name is the text between the
      // entry path's last '/' and the next tab: ".../r.KT\t/x/d1/f5\t1MB" gives "f5".
      const std::string path = line.substr(line.find('\t') + 1);
      searched.push_back(path.substr(path.rfind('/') + 1, path.find('\t') - path.rfind('/') - 1));
    }
    EXPECT_EQ(searched, expected) << "round " << round;
  }
}

TEST(EntryFilterTest, ParsesSizeAndDateArguments) {
  int64_t value = 0;
  for (const auto& [text, bytes] : std::vector<std::pair<const char*, int64_t>>{
           {"0", 0}, {"1500", 1500}, {"10k", 10240}, {"2M", 2097152}, {"2MB", 2097152},
           {"1.5G", 1610612736}, {"1T", int64_t(1) << 40}}) {
    // Suffixes count in powers of 1024: 10k is 10 × 1024 = 10240, and 1.5G is 1.5 × 2^30 =
    // 1610612736.
    EXPECT_TRUE(ParseSizeArgument(text, value)) << text;
    EXPECT_EQ(value, bytes) << text;
  }
  for (const char* bad : {"", "k", "1.5", "1x", "1MBs", "-1", "1e5"}) {
    // An empty text, a bare suffix, a fraction without a suffix, an unknown or over-long suffix, a
    // sign and an exponent are all refused.
    EXPECT_FALSE(ParseSizeArgument(bad, value)) << bad;
  }
  EXPECT_TRUE(ParseDateArgument("@1700000000", value));
  // "@N" reads N as seconds since the epoch and stores nanoseconds.
  EXPECT_EQ(value, 1'700'000'000'000'000'000);
  for (const char* good : {"2024-05-01", "2024-05-01 13:45", "2024-05-01T13:45:10"}) {
    EXPECT_TRUE(ParseDateArgument(good, value)) << good;
  }
  for (const char* bad : {"2024-5-1", "2024-05-01 25:00", "yesterday", "@", "2024-13-01"}) {
    // A one-digit month or day, hour 25, a word, a bare "@" and month 13 are all refused.
    EXPECT_FALSE(ParseDateArgument(bad, value)) << bad;
  }
}

}  // namespace
}  // namespace tallyscope
