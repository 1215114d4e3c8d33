// The result pane's text: the line index over the loaded bytes, the user's
// edits over it, and the text a search walks and a save writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "find/catalog_search.h"
#include "find/line_index.h"
#include "find/pane_text.h"

namespace tallyscope {
namespace {

using Lines = std::vector<std::string>;

// Cuts each line out of the text by the index's offsets, without its break; the index holds no
// bytes, so the same text must be passed back in.
Lines IndexedLines(std::string_view text, const LineIndex& index) {
  Lines lines;
  for (size_t i = 0; i < index.lineCount(); ++i) lines.emplace_back(index.Line(text, i));
  return lines;
}

// An editor's lines: the source lines, and an empty last line after a final
// break (or for an empty text).
Lines EditorLines(std::string_view text) {
  Lines lines;
  for (const std::string_view line : SplitSourceLines(text)) lines.emplace_back(line);
  // SplitSourceLines drops the empty line after a final break that an editor shows, so it is added
  // back: "\r" gives {"", ""} and "" gives {""}.
  if (text.empty() || text.back() == '\r' || text.back() == '\n') lines.emplace_back();
  return lines;
}

// Lone CR, LF then CR, and CR CR LF are all listed, so the index must split exactly where
// SplitSourceLines does: CR LF as one break, every other CR or LF as one.
TEST(LineIndex, SplitsAtEveryBreakAsTheSearchDoes) {
  const std::vector<std::string> texts = {
      "", "a", "a\r\n", "a\r\nb", "a\rb\nc\r\n", "\r\n\r\n", "\r", "\n\r", "a\r\r\nb\n\n",
      std::string(40, 'x') + "\r\n" + std::string(17, 'y') + "\r" + std::string(15, 'z') + "\n",
  };
  for (const std::string& text : texts) {
    const LineIndex index = LineIndex::Of(text);
    EXPECT_EQ(IndexedLines(text, index), EditorLines(text)) << testing::PrintToString(text);
    // The start one past the last line is the text's size, so the last line's end is known even
    // with no break after it.
    EXPECT_EQ(index.Start(index.lineCount()), text.size());
  }
}

TEST(LineIndex, BuiltFromPiecesCutAnywhereItIsTheSame) {
  // A fixed seed keeps the text, and so the cut points, the same on every run.
  std::mt19937 random(7);
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += std::string(random() % 40, 'a' + char(i % 26));
    text += std::vector<const char*>{"\r\n", "\r", "\n", "\r\n"}[random() % 4];
  }
  const LineIndex whole = LineIndex::Of(text);
  LineIndex::Builder builder;
  size_t at = 0;
  while (at < text.size()) {
    // Each Scan gets the text from its start up to a point 1 to 100 bytes further on, so a cut can
    // fall between the CR and LF of a CR LF; the builder must still end with the lines the
    // one-shot Of gives.
    at = std::min(text.size(), at + 1 + random() % 100);
    builder.Scan(std::string_view(text).substr(0, at));
  }
  const LineIndex pieced = builder.Finish(text);
  ASSERT_EQ(pieced.lineCount(), whole.lineCount());
  EXPECT_EQ(IndexedLines(text, pieced), IndexedLines(text, whole));
  // longestLine counts a line's break bytes too; with 0 to 39 letters a line, 41 is the most it
  // can be.
  EXPECT_EQ(pieced.longestLine(), whole.longestLine());
  EXPECT_EQ(whole.longestLine(), 41u);  // 39 letters and CR LF
}

// A pane as just loaded: the bytes and their index are shared read-only, and nothing is edited
// yet.
PaneText Loaded(const std::string& text) {
  return PaneText(PaneLines(std::make_shared<const std::string>(text),
                            std::make_shared<const LineIndex>(LineIndex::Of(text))));
}

// Lines as the editor shows them, the empty line after a final break included.
Lines AllLines(const PaneLines& pane) {
  Lines lines;
  for (size_t i = 0; i < pane.lineCount(); ++i) lines.emplace_back(pane.Line(i));
  return lines;
}

// Joins the pieces the pane hands out; together they are the text a search reads and a save
// writes.
std::string Pieced(const PaneLines& pane) {
  std::string text;
  pane.ForEachPiece([&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

// Lines as a search sees them: unlike AllLines, no trailing empty line.
Lines SourceLines(const PaneLines& pane) {
  Lines lines;
  pane.ForEachSourceLine([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

TEST(PaneText, EditsReplaceWholeLinesAndUndoAndRedoRestoreThem) {
  PaneText pane = Loaded("folder:a\r\n  x.txt  1KB\r\n  y.txt  2KB\r\n");
  ASSERT_EQ(AllLines(pane), (Lines{"folder:a", "  x.txt  1KB", "  y.txt  2KB", ""}));
  EXPECT_FALSE(pane.edited());

  // Replace(first, count, lines, caret, caret) swaps count whole lines from first for the new
  // lines; Undo hands back the first caret, the one from before the step.
  pane.Replace(1, 1, {"  x2.txt  1KB"}, {1, 3}, {1, 4});              // within a line
  // Replacing the last line and the empty one after it with three lines adds a line past the old
  // end and keeps a trailing empty line.
  pane.Replace(2, 2, {"  y.txt  2KB", "typed", ""}, {3, 0}, {3, 5});  // lines after the last
  // The text is unchanged, yet this is still its own undo step: it takes the undo after the delete
  // and two more to reach the first edit.
  pane.Replace(0, 1, {"folder:a"}, {0, 0}, {0, 0});
  ASSERT_EQ(AllLines(pane), (Lines{"folder:a", "  x2.txt  1KB", "  y.txt  2KB", "typed", ""}));
  EXPECT_TRUE(pane.edited());
  EXPECT_EQ(SourceLines(pane), (Lines{"folder:a", "  x2.txt  1KB", "  y.txt  2KB", "typed"}));

  pane.Replace(1, 3, {""}, {1, 0}, {1, 0});  // three lines deleted
  EXPECT_EQ(AllLines(pane), (Lines{"folder:a", "", ""}));
  ASSERT_EQ(pane.Undo()->line, 1u);
  EXPECT_EQ(AllLines(pane), (Lines{"folder:a", "  x2.txt  1KB", "  y.txt  2KB", "typed", ""}));
  pane.Undo();
  pane.Undo();
  // The fourth undo reverts the first edit and returns that edit's caret before, column 3.
  const auto caret = pane.Undo();
  ASSERT_TRUE(caret.has_value());
  EXPECT_EQ(caret->column, 3u);
  EXPECT_EQ(AllLines(pane), (Lines{"folder:a", "  x.txt  1KB", "  y.txt  2KB", ""}));
  EXPECT_FALSE(pane.Undo().has_value());
  // Two redos reapply the first two edits; the unchanged-text edit left on the redo side would not
  // alter the lines.
  pane.Redo();
  pane.Redo();
  EXPECT_EQ(AllLines(pane), (Lines{"folder:a", "  x2.txt  1KB", "  y.txt  2KB", "typed", ""}));
}

TEST(PaneText, TypingOnOneLineIsOneUndoStep) {
  PaneText pane = Loaded("ab\r\n");
  pane.Replace(0, 1, {"abx"}, {0, 2}, {0, 3}, /*typing=*/true);
  pane.Replace(0, 1, {"abxy"}, {0, 3}, {0, 4}, /*typing=*/true);
  pane.Replace(1, 1, {"z"}, {1, 0}, {1, 1}, /*typing=*/true);  // another line
  pane.Undo();
  EXPECT_EQ(AllLines(pane), (Lines{"abxy", ""}));
  pane.Undo();
  EXPECT_EQ(AllLines(pane), (Lines{"ab", ""}));
}

TEST(PaneText, TypingElsewhereOnTheLineStartsAnotherUndoStep) {
  PaneText pane = Loaded("ab\r\n");
  pane.Replace(0, 1, {"abx"}, {0, 2}, {0, 3}, /*typing=*/true);
  // The caret moved to the line's start before the next key.
  pane.Replace(0, 1, {"yabx"}, {0, 0}, {0, 1}, /*typing=*/true);
  // The second key began at column 0, not at 3 where the first ended, so it is its own step and
  // its undo returns column 0.
  const auto caret = pane.Undo();
  ASSERT_TRUE(caret.has_value());
  EXPECT_EQ(caret->column, 0u);
  EXPECT_EQ(AllLines(pane), (Lines{"abx", ""}));
  pane.Undo();
  EXPECT_EQ(AllLines(pane), (Lines{"ab", ""}));
}

TEST(PaneText, ANewEditAfterUndoLeavesNothingToRedo) {
  PaneText pane = Loaded("ab\r\ncd\r\n");
  pane.Replace(0, 1, {"ab1"}, {0, 2}, {0, 3});
  pane.Replace(1, 1, {"cd2"}, {1, 2}, {1, 3});
  pane.Undo();
  ASSERT_TRUE(pane.canRedo());
  // An edit after an undo drops the undone step for good.
  pane.Replace(0, 1, {"new"}, {0, 0}, {0, 3});
  EXPECT_FALSE(pane.canRedo());
  EXPECT_FALSE(pane.Redo().has_value());
  EXPECT_EQ(AllLines(pane), (Lines{"new", "cd", ""}));
  pane.Undo();
  EXPECT_EQ(AllLines(pane), (Lines{"ab1", "cd", ""}));
}

// The edited text as a search and a save see it, against the same text
// written out and read afresh.
TEST(PaneText, PiecesAreTheEditedTextWithItsOwnBreaks) {
  const std::string loaded = "folder:/a\r\n   x.jpg  1KB\n   y.jpg  2KB\r   last  3KB";
  PaneText pane = Loaded(loaded);
  // Unedited lines keep their own CR LF, LF or CR, and the last line, which had no break, is given
  // CR LF.
  EXPECT_EQ(Pieced(pane), "folder:/a\r\n   x.jpg  1KB\n   y.jpg  2KB\r   last  3KB\r\n");
  pane.Replace(3, 1, {"   last  3KB", "folder:/b", "   z.jpg  4KB"}, {}, {});
  pane.Replace(1, 1, {"   x.jpg  1KB"}, {}, {});
  const std::string text = Pieced(pane);
  // Each replaced line is written with CR LF, so the x.jpg line's LF becomes CR LF though its text
  // did not change, while the y.jpg line's lone CR stays.
  EXPECT_EQ(text,
            "folder:/a\r\n   x.jpg  1KB\r\n   y.jpg  2KB\r   last  3KB\r\nfolder:/b\r\n   z.jpg  4KB\r\n");

  SearchOptions options;
  std::vector<std::string> found;
  // Fed piece by piece, the stream must find what a whole-text search of the joined text finds:
  // three entries, with their headers as context.
  StreamSearch search("jpg", options, [&found](std::string_view line) { found.emplace_back(line); });
  pane.ForEachPiece([&search](std::string_view piece) { return search.FeedLines(piece); });
  const SearchResult expected = SearchText(text, "jpg", options);
  EXPECT_EQ(found, Lines(expected.lines.begin(), expected.lines.end()));
  EXPECT_EQ(search.hitCount(), 3);
}

TEST(PaneText, AnEmptyPaneHasOneEmptyLineAndNoSourceLines) {
  // A default pane has no loaded bytes: one empty editor line, and nothing for a search or a save.
  PaneText pane;
  EXPECT_EQ(AllLines(pane), Lines{""});
  EXPECT_TRUE(SourceLines(pane).empty());
  EXPECT_EQ(Pieced(pane), "");
  pane.Replace(0, 1, {"typed"}, {}, {});
  EXPECT_EQ(SourceLines(pane), Lines{"typed"});
  // A typed line gets CR LF like any edited line.
  EXPECT_EQ(Pieced(pane), "typed\r\n");
}

}  // namespace
}  // namespace tallyscope
