/*
 * Checks the walk that picks result lines from a catalog's list file, where each folder begins
 * with a "folder:" header and each entry is an indented name followed by blanks and a size.
 * Entries are tested by name only, headers by the folder's own name when folder names are on. A
 * folder's header is written once, before its first hit, as context when it is no hit itself. The
 * Search helper runs SearchLines over split lines and SearchText over the whole text and fails
 * when they differ, so most tests cover both. Streamed searching, stop flags, and the CR LF result
 * text and status line are checked too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "find/catalog_search.h"

namespace tallyscope {
namespace {

using Lines = std::vector<std::string>;

// A small list file of a Windows catalog.
const char kListFile[] =
    "folder:D:\\Work\r\n"
    "         notes.txt        2KB\r\n"
    "         old.zip        69KB\r\n"
    "folder:D:\\Work\\Albums\r\n"
    "         a.jpg        2MB\r\n"
    "         album notes.TXT        1KB\r\n"
    "folder:D:\\Work\\Albums\\2004\r\n"
    "         b.jpg            1.12GB\r\n"
    "folder:D:\\Work\\old.zip\r\n"
    "         readme.txt        1KB\r\n";

// Defaults: folder names searched, case folded, plain substring.
SearchOptions Options(bool folderNames = true, bool caseSensitive = false,
                      bool wildcards = false) {
  SearchOptions options;
  options.folderNames = folderNames;
  options.caseSensitive = caseSensitive;
  options.wildcards = wildcards;
  return options;
}

Lines AsLines(const SearchResult& result) { return Lines(result.lines.begin(), result.lines.end()); }

// Runs both entry points and checks that they agree.
SearchResult Search(std::string_view text, std::string_view pattern, const SearchOptions& options) {
  const std::vector<std::string_view> source = SplitSourceLines(text);
  SearchResult viaLines = SearchLines(source, pattern, options);
  const SearchResult viaText = SearchText(text, pattern, options);
  EXPECT_EQ(AsLines(viaLines), AsLines(viaText));
  EXPECT_EQ(viaLines.hitCount, viaText.hitCount);
  return viaLines;
}

TEST(SplitSourceLines, BreaksAtCrLfCrAndLf) {
  // CR LF is one break and lone CR and LF one each, so "\n\n" leaves an empty line between.
  const std::vector<std::string_view> lines = SplitSourceLines("a\r\nb\rc\nd\n\ne");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "d", "", "e"}));
}

TEST(SplitSourceLines, FinalBreakAddsNoEmptyLine) {
  EXPECT_EQ(SplitSourceLines("a\r\n"), std::vector<std::string_view>{"a"});
  // Only the very last break adds no line; an empty line before it stays.
  EXPECT_EQ(SplitSourceLines("a\r\n\r\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_TRUE(SplitSourceLines("").empty());
}

TEST(SearchWalk, ThreeFilesOfOneFolderFollowItsHeaderOnce) {
  const char text[] =
      "folder:D:\\Docs\r\n"
      "         one.doc        1KB\r\n"
      "         skip.txt        1KB\r\n"
      "         two.doc        1KB\r\n"
      "         three.doc        1KB\r\n";
  // skip.txt is no hit and is dropped; the header is only context, as Docs has no ".doc", so there
  // are three hits.
  const SearchResult result = Search(text, ".doc", Options());
  EXPECT_EQ(AsLines(result), (Lines{"folder:D:\\Docs", "         one.doc        1KB",
                                    "         two.doc        1KB", "         three.doc        1KB"}));
  EXPECT_EQ(result.hitCount, 3);
  EXPECT_FALSE(result.stopped);
}

TEST(SearchWalk, HeaderMatchedByNameThenItsFilesWithoutSecondHeader) {
  // Albums matches album by folding and is itself a hit, so it is written once and counted: two
  // hits, the header and album notes.TXT.
  const SearchResult result = Search(kListFile, "album", Options());
  EXPECT_EQ(AsLines(result),
            (Lines{"folder:D:\\Work\\Albums", "         album notes.TXT        1KB"}));
  EXPECT_EQ(result.hitCount, 2);
}

TEST(SearchWalk, ContextHeaderOnlyForFirstHitOfFolder) {
  // TXT matches by folding; the 2004 folder has no hit and its header is left out, while the
  // old.zip folder gets its own header before readme.txt.
  const SearchResult result = Search(kListFile, "txt", Options());
  EXPECT_EQ(AsLines(result),
            (Lines{"folder:D:\\Work", "         notes.txt        2KB", "folder:D:\\Work\\Albums",
                   "         album notes.TXT        1KB", "folder:D:\\Work\\old.zip",
                   "         readme.txt        1KB"}));
  EXPECT_EQ(result.hitCount, 3);
}

// A header that was a hit covers its own folder only: the next folder's
// first hit still needs that folder's header before it.
TEST(SearchWalk, FolderAfterAMatchedHeaderGetsItsOwnContextLine) {
  const char text[] =
      "folder:D:\\ab\r\n"
      "         x.txt        1KB\r\n"
      "folder:D:\\cd\r\n"
      "         ab.txt        1KB\r\n"
      "         xab.txt        1KB\r\n";
  const Lines expected{"folder:D:\\ab", "folder:D:\\cd", "         ab.txt        1KB",
                       "         xab.txt        1KB"};
  // Three hits: the ab header by its own name, then ab.txt and xab.txt; x.txt is none.
  const SearchResult result = Search(text, "ab", Options());
  EXPECT_EQ(AsLines(result), expected);
  EXPECT_EQ(result.hitCount, 3);
  Lines streamed;
  StreamSearch search("ab", Options(), [&](std::string_view line) { streamed.emplace_back(line); });
  // The whole text fed as one piece must give the same lines and count.
  search.FeedLines(text);
  EXPECT_EQ(streamed, expected);
  EXPECT_EQ(search.hitCount(), 3);
}

TEST(SearchWalk, FolderNamesOffMakesHeadersContextOnly) {
  // With folder names off the Albums header only gives context, so there is one hit.
  const SearchResult result = Search(kListFile, "album", Options(/*folderNames=*/false));
  EXPECT_EQ(AsLines(result),
            (Lines{"folder:D:\\Work\\Albums", "         album notes.TXT        1KB"}));
  EXPECT_EQ(result.hitCount, 1);
  // A pattern found only in folder names finds nothing.
  const SearchResult none = Search(kListFile, "2004", Options(/*folderNames=*/false));
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.hitCount, 0);
}

TEST(SearchWalk, HeaderTestedByOwnNameNotByPath) {
  // "Work" is in every path but only the first folder's own name.
  const SearchResult result = Search(kListFile, "work", Options());
  EXPECT_EQ(AsLines(result), Lines{"folder:D:\\Work"});
  EXPECT_EQ(result.hitCount, 1);
}

TEST(SearchWalk, SizeTextIsNotPartOfTheName) {
  // b.jpg's size 1.12GB holds GB, yet nothing matches.
  EXPECT_TRUE(Search(kListFile, "KB", Options()).lines.empty());
  EXPECT_TRUE(Search(kListFile, "GB", Options()).lines.empty());
}

TEST(SearchWalk, CaseFoldingAppliesToNameAndPattern) {
  const char text[] = "folder:D:\\x\r\n         xABy.doc        1KB\r\n";
  EXPECT_EQ(Search(text, "ab", Options()).hitCount, 1);
  EXPECT_EQ(Search(text, "AB", Options()).hitCount, 1);
  // Case-sensitive, the pattern must match the name's bytes as they are.
  EXPECT_EQ(Search(text, "ab", Options(true, /*caseSensitive=*/true)).hitCount, 0);
  EXPECT_EQ(Search(text, "AB", Options(true, /*caseSensitive=*/true)).hitCount, 1);
  // A wildcard pattern matches the whole name: X*.DOC needs xABy.doc to start with x and end in
  // .doc, both true only after folding.
  EXPECT_EQ(Search(text, "X*.DOC", Options(true, false, /*wildcards=*/true)).hitCount, 1);
  EXPECT_EQ(Search(text, "X*.DOC", Options(true, true, /*wildcards=*/true)).hitCount, 0);
}

TEST(SearchWalk, FoldingTouchesOnlyAsciiLetters) {
  // 0xC1 0x41 ("A" as a trail byte) folds to 0xC1 0x61; 0xC1 alone never folds.
  const char text[] = "folder:D:\\x\r\n         \xC1\x41.doc        1KB\r\n";
  EXPECT_EQ(Search(text, "\xC1\x61", Options()).hitCount, 1);
  // If 0xC1 folded as a letter does, by adding 0x20, it would become 0xE1 and this search would
  // hit.
  EXPECT_EQ(Search(text, "\xE1\x61", Options()).hitCount, 0);
}

TEST(SearchWalk, EmptyPatternFindsNothingInSubstringMode) {
  // An empty pattern has nothing to match in substring mode, and ResultText then writes the
  // no-results line.
  const SearchResult result = Search(kListFile, "", Options());
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(ResultText(result), std::string(kNoResultsLine) + "\r\n");
}

TEST(SearchWalk, PatternBlanksCount) {
  // Blanks in the pattern are matched as they stand: " notes" only fits the blank inside album
  // notes.TXT, not notes.txt or the indent.
  EXPECT_EQ(Search(kListFile, "album notes", Options()).hitCount, 1);
  EXPECT_EQ(Search(kListFile, " notes", Options()).hitCount, 1);
}

TEST(SearchWalk, DriveRootHeaderHasEmptyName) {
  const char text[] = "folder:D:\\\r\n         a.txt        1KB\r\nfolder:D:\\Sub\r\n";
  const Lines header{"folder:D:\\"};
  // The root header's name is empty: * matches it, a.txt and the Sub header, three hits, while an
  // empty wildcard pattern matches that empty name only.
  EXPECT_EQ(AsLines(Search(text, "*", Options(true, false, true))).front(), "folder:D:\\");
  EXPECT_EQ(Search(text, "*", Options(true, false, true)).hitCount, 3);
  EXPECT_EQ(AsLines(Search(text, "", Options(true, false, true))), header);
  // The drive letter is not part of the root's name.
  EXPECT_EQ(AsLines(Search(text, "D", Options())), Lines{});
  EXPECT_EQ(AsLines(Search(text, "*D*", Options(true, false, true))), Lines{});
  EXPECT_EQ(AsLines(Search(text, "sub", Options())), Lines{"folder:D:\\Sub"});
}

TEST(SearchWalk, EntryWithoutBlankHasEmptyName) {
  const char text[] = "folder:D:\\x\r\n         lonely.txt\r\n";
  // With no blank after it, the line's name is empty, so lonely and *.txt miss.
  EXPECT_TRUE(Search(text, "lonely", Options()).lines.empty());
  EXPECT_TRUE(Search(text, "*.txt", Options(true, false, true)).lines.empty());
  // Folder names off keep the header as context only, so * counts just the entry's empty name.
  const SearchResult star = Search(text, "*", Options(/*folderNames=*/false, false, true));
  EXPECT_EQ(AsLines(star), (Lines{"folder:D:\\x", "         lonely.txt"}));
  EXPECT_EQ(star.hitCount, 1);
}

TEST(SearchWalk, NoResultsLineSearchedAgainIsTestedByWholeText) {
  // A search with no hit yields the no-results line, which a later search may read as a results
  // file.
  const std::string previous = ResultText(Search(kListFile, "nothing like this", Options()));
  EXPECT_EQ(previous, "没有找到任何相关文件\r\n");
  // The line has no '\' or ':', so its whole text is tested.
  const SearchResult again = Search(previous, "相关", Options(/*folderNames=*/false));
  EXPECT_EQ(AsLines(again), Lines{"没有找到任何相关文件"});
  EXPECT_EQ(again.hitCount, 1);
  EXPECT_EQ(StatusText(again.hitCount), "共找到1个相关文件夹或文件");
  EXPECT_TRUE(Search(previous, "zip", Options()).lines.empty());
}

TEST(SearchWalk, FirstLineWithoutHeaderIsContextOfEarlyHits) {
  const char text[] = "notes D:\\typed\r\n         a.doc        1KB\r\nfolder:D:\\y\r\n         b.doc  1KB\r\n";
  // The first line names no folder yet gives context to the hits before the first header.
  const SearchResult result = Search(text, ".doc", Options(/*folderNames=*/false));
  EXPECT_EQ(AsLines(result), (Lines{"notes D:\\typed", "         a.doc        1KB", "folder:D:\\y",
                                    "         b.doc  1KB"}));
  EXPECT_EQ(result.hitCount, 2);
  // Its own test uses the text after the last '\' or ':', even with folder
  // names off.
  EXPECT_EQ(AsLines(Search(text, "typed", Options(false))), Lines{"notes D:\\typed"});
  EXPECT_TRUE(Search(text, "notes", Options(false)).lines.empty());
}

TEST(SearchWalk, TwoNarrowingSearches) {
  const std::string first = ResultText(Search(kListFile, "txt", Options()));
  // The second search sees only the first's lines: Work and Albums keep a hit with "notes",
  // old.zip has none left.
  const std::string second = ResultText(Search(first, "notes", Options()));
  EXPECT_EQ(second,
            "folder:D:\\Work\r\n"
            "         notes.txt        2KB\r\n"
            "folder:D:\\Work\\Albums\r\n"
            "         album notes.TXT        1KB\r\n");
  // Header lines among earlier results are tested by their folder's name again.
  const SearchResult third = Search(second, "alb", Options());
  EXPECT_EQ(AsLines(third), (Lines{"folder:D:\\Work\\Albums", "         album notes.TXT        1KB"}));
  EXPECT_EQ(third.hitCount, 2);
}

TEST(SearchWalk, StopFlagEndsWalkWithPartialResults) {
  std::atomic<bool> stop{true};
  const std::vector<std::string_view> source = SplitSourceLines(kListFile);
  // A flag already raised stops the walk before any line: no lines, and stopped set.
  const SearchResult stopped = SearchLines(source, "txt", Options(), &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.lines.empty());
  EXPECT_TRUE(SearchText(kListFile, "txt", Options(), &stop).stopped);

  stop = false;
  // The same flag, lowered, lets the walk run to the end.
  const SearchResult full = SearchLines(source, "txt", Options(), &stop);
  EXPECT_FALSE(full.stopped);
  EXPECT_EQ(full.hitCount, 3);
}

TEST(SearchWalk, StopFlagEndsStreamedWalk) {
  std::atomic<bool> stop{false};
  std::vector<std::string> found;
  StreamSearch search("txt", Options(), [&](std::string_view line) { found.emplace_back(line); });
  const std::string_view text = kListFile;
  const size_t half = text.find("folder:D:\\Work\\Albums\\2004");
  // The first half ends before the 2004 header; true means it was not stopped, and it gives Work,
  // notes.txt, Albums and album notes.TXT, two hits.
  EXPECT_TRUE(search.FeedLines(text.substr(0, half), &stop));
  const size_t foundBefore = found.size();
  EXPECT_EQ(foundBefore, 4u);
  stop = true;
  // With the flag up the second feed returns false and adds nothing, so readme.txt is never
  // reached.
  EXPECT_FALSE(search.FeedLines(text.substr(half), &stop));
  EXPECT_TRUE(search.stopped());
  EXPECT_EQ(found.size(), foundBefore);
  EXPECT_EQ(search.hitCount(), 2);
}

TEST(SearchWalk, StopFlagRaisedMidWalkKeepsWhatWasFound) {
  // The flag is raised by another thread while the walk runs; lines visited
  // before are kept, none after it is raised are visited.
  std::string text = "folder:/data\n";
  for (int i = 0; i < 200000; ++i) text += "         file" + std::to_string(i) + ".txt        1KB\n";
  std::atomic<bool> stop{false};
  std::atomic<bool> started{false};
  // The other thread raises the flag only once the walk is about to start, so the race can land
  // anywhere in it.
  std::thread raiser([&] {
    while (!started.load()) std::this_thread::yield();
    stop = true;
  });
  const SearchResult result = [&] {
    started = true;
    return SearchText(text, "file", Options(), &stop);
  }();
  raiser.join();
  if (result.stopped) {
    EXPECT_LT(result.hitCount, 200000);
  } else {
    EXPECT_EQ(result.hitCount, 200000);
  }
  // Stopped or not, the lines kept must be the header and then file0, file1 and on in order, with
  // no gap.
  for (size_t i = 1; i < result.lines.size(); ++i) {
    EXPECT_EQ(result.lines[i], "         file" + std::to_string(i - 1) + ".txt        1KB");
  }
}

TEST(SearchResultText, LinesEndInCrLf) {
  // Each result line ends in CR LF, the 2004 folder's header first as context.
  const SearchResult result = Search(kListFile, "b.jpg", Options());
  EXPECT_EQ(ResultText(result), "folder:D:\\Work\\Albums\\2004\r\n         b.jpg            1.12GB\r\n");
  EXPECT_EQ(StatusText(result.hitCount), "共找到1个相关文件夹或文件");
  EXPECT_EQ(StatusText(0), "共找到0个相关文件夹或文件");
}

TEST(SearchResultText, NoResultsLineInCatalogEncoding) {
  const SearchResult none;
  // ResultText's encoding argument sets how the no-results line is written; the break stays CR LF.
  EXPECT_EQ(ResultText(none, TextEncoding::Gb18030),
            "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xC8\xCE\xBA\xCE\xCF\xE0\xB9\xD8\xCE\xC4\xBC\xFE\r\n");
}

}  // namespace
}  // namespace tallyscope
