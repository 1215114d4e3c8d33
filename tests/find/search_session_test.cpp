// The search session that the find window and tallyscope-cli share: the file
// it reads, the encoding it decides, and the walk over the file in pieces.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "find/search_session.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using testing::FixturePath;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Copies a fixture catalog's .KT file and its .kl list into the temp dir and returns the .KT path;
// the session opens the .kl beside it.
std::string CopyCatalog(const TempDir& dir, const std::string& name) {
  for (const char* ext : {".KT", ".kl"}) {
    WriteFile(dir / (name + ext), ReadFile(FixturePath("catalogs/" + name + ext)));
  }
  return dir / (name + ".KT");
}

TEST(SearchSession, ReadsAndSearchesTheCatalogsListFileInItsOwnBytes) {
  TempDir dir;
  SearchSession session = SearchSession::ForCatalog(CopyCatalog(dir, "gbk-windows"));
  ASSERT_TRUE(session.Open());
  // A catalog session reads the .kl list; the fixture's flavour is GB18030 text with Windows
  // paths.
  EXPECT_EQ(session.path(), dir / "gbk-windows.kl");
  EXPECT_EQ(session.flavour().encoding, TextEncoding::Gb18030);
  EXPECT_EQ(session.flavour().paths, PathFlavour::Windows);
  const std::string listFile = ReadFile(dir / "gbk-windows.kl");
  EXPECT_EQ(session.size(), listFile.size());

  std::string bytes;
  ASSERT_TRUE(session.ReadAll(bytes));
  EXPECT_EQ(bytes, listFile);

  // The pattern is converted once; the walk gives what the in-memory walk
  // over the same bytes gives.
  const std::optional<std::string> pattern = session.PatternBytes("表格");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(*pattern, FromUtf8("表格", TextEncoding::Gb18030));
  SearchOptions options;
  options.flavour = session.flavour();
  std::vector<std::string> streamed;
  SearchTally tally;
  ASSERT_TRUE(session.Open());
  ASSERT_TRUE(session.Search(*pattern, options, [&](std::string_view line) { streamed.emplace_back(line); },
                             tally));
  const SearchResult inMemory = SearchText(listFile, *pattern, options);
  // Streamed over the file, the search must give the same lines and hit count as SearchText over
  // the same bytes in memory.
  EXPECT_EQ(streamed, std::vector<std::string>(inMemory.lines.begin(), inMemory.lines.end()));
  EXPECT_EQ(tally.hitCount, inMemory.hitCount);
  EXPECT_GT(tally.hitCount, 0);

  // Bytes that are no UTF-8 cannot be put into GB18030 text.
  EXPECT_FALSE(session.PatternBytes("\xff").has_value());
}

TEST(SearchSession, EarlierResultsAreUtf8WhenValidElseGb18030) {
  TempDir dir;
  // The same text as UTF-8 and as GB18030: a results file is read as UTF-8 only when its bytes are
  // valid UTF-8.
  WriteFile(dir / "printed.txt", "folder:D:\\资料\r\n         表格.txt        3KB\r\n");
  WriteFile(dir / "saved.txt", FromUtf8("folder:D:\\资料\r\n         表格.txt        3KB\r\n",
                                        TextEncoding::Gb18030));
  SearchSession printed = SearchSession::ForResultsFile(dir / "printed.txt");
  ASSERT_TRUE(printed.Open());
  EXPECT_EQ(printed.flavour().encoding, TextEncoding::Utf8);
  SearchSession saved = SearchSession::ForResultsFile(dir / "saved.txt");
  ASSERT_TRUE(saved.Open());
  EXPECT_EQ(saved.flavour().encoding, TextEncoding::Gb18030);
}

TEST(SearchSession, AFileThatCannotBeReadIsAFailureWithItsReason) {
  TempDir dir;
  SearchSession missing = SearchSession::ForCatalog(dir / "none.KT");
  EXPECT_FALSE(missing.Open());
  // Open reports its failure through errno, here that the file does not exist.
  EXPECT_EQ(errno, ENOENT);
  // An empty catalog path fails to open, and Search on it fails as well.
  SearchSession noCatalog = SearchSession::ForCatalog("");
  EXPECT_FALSE(noCatalog.Open());
  SearchTally tally;
  EXPECT_FALSE(noCatalog.Search("a", {}, [](std::string_view) {}, tally));
}

TEST(SearchSession, AStopFlagEndsTheReadingWithWholeLines) {
  TempDir dir;
  std::string text;
  // About 14 MB of lines, so the read takes several pieces and reports progress before the end.
  for (int i = 0; i < 400000; ++i) text += "         file" + std::to_string(i) + ".txt        1KB\r\n";
  WriteFile(dir / "big.kl", text);
  SearchSession session = SearchSession::ForCatalog(dir / "big.KT");
  ASSERT_TRUE(session.Open());
  std::atomic<bool> stop{false};
  std::string bytes;
  // The first report with bytes done raises the stop flag; the read ends at a line end, so what it
  // kept is a prefix of the file ending in CR LF.
  ASSERT_TRUE(session.ReadAll(bytes, &stop, [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, text.size());
    if (done > 0) stop = true;
  }));
  EXPECT_TRUE(session.stopped());
  EXPECT_LT(bytes.size(), text.size());
  EXPECT_EQ(bytes, text.substr(0, bytes.size()));
  EXPECT_TRUE(bytes.ends_with("\r\n"));
}

}  // namespace
}  // namespace tallyscope
