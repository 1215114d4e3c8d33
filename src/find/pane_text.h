// The find window's result pane as text: the list file's or the results'
// bytes, kept once in the catalog's encoding, and the user's edits over
// them. Qt-free.
//
// PaneLines is a sequence of lines: runs of lines of the loaded bytes
// (located by a LineIndex) and runs of lines the user made. Copying it is
// cheap (the bytes and the user's lines are shared and never change), so a
// worker searches or saves a copy while the user goes on editing.
// PaneText adds the edits and their undo.
//
// The text's lines are counted as a text editor counts them (see
// line_index.h); its *source lines*, which the search walks and a save
// writes, are the same without a last line that is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "find/line_index.h"

namespace tallyscope {

class PaneLines {
 public:
  PaneLines();  // one empty line
  PaneLines(std::shared_ptr<const std::string> bytes, std::shared_ptr<const LineIndex> index);
  // Loaded bytes that can be given back whole by TakeLoadedBytes.
  static PaneLines OfLoaded(std::string bytes, LineIndex index);

  // The loaded bytes, moved out, when the lines are exactly them (nothing
  // edited) and nothing else shares them, so that a search can write its
  // results over them instead of holding a second text; this object is
  // then one empty line. Nothing otherwise.
  std::optional<std::string> TakeLoadedBytes();

  size_t lineCount() const { return ends_.empty() ? 0 : ends_.back(); }
  // The line's bytes without its break; valid while this object lives
  // unchanged.
  std::string_view Line(size_t line) const;
  // Bytes of the longest line; at least that of the loaded text.
  uint64_t longestLine() const { return longest_; }

  // The source lines as pieces of whole lines, each line followed by its
  // break (CR LF for the user's lines), in order; stops when piece() returns
  // false. Loaded bytes go out as they are, without a copy.
  void ForEachPiece(const std::function<bool(std::string_view)>& piece) const;
  // The source lines one by one, without breaks.
  void ForEachSourceLine(const std::function<bool(std::string_view)>& line) const;

 protected:
  struct Piece {
    std::shared_ptr<const std::vector<std::string>> made;  // none: loaded lines
    size_t first = 0;
    size_t count = 0;
  };

  // Puts `insert` in place of `count` lines from `first`; returns what it
  // took out.
  std::vector<Piece> ReplacePieces(size_t first, size_t count, std::vector<Piece> insert);
  static size_t CountOf(const std::vector<Piece>& pieces);

 private:
  size_t PieceAt(size_t line) const;
  size_t SplitAt(size_t line);
  void Reindex();
  std::string_view LoadedLine(size_t line) const;

  std::shared_ptr<const std::string> bytes_;
  bool bytesMutable_ = false;  // made by OfLoaded: the string itself is not const
  std::shared_ptr<const LineIndex> index_;
  std::vector<Piece> pieces_;
  std::vector<size_t> ends_;  // lines up to the end of each piece
  uint64_t longest_ = 0;
};

class PaneText : public PaneLines {
 public:
  // Where the caret was before and after an edit, as the view counts; given
  // back by Undo and Redo.
  struct Caret {
    size_t line = 0;
    size_t column = 0;
  };

  PaneText() = default;
  explicit PaneText(PaneLines lines) : PaneLines(std::move(lines)) {}

  // Replaces `count` lines (at least one) from `first` by `lines` (at least
  // one). A typing step (one line by one line) that continues the previous
  // one on the same line joins its undo step.
  void Replace(size_t first, size_t count, std::vector<std::string> lines, Caret before,
               Caret after, bool typing = false);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  std::optional<Caret> Undo();
  std::optional<Caret> Redo();

  // The user has changed the text since it was loaded or last replaced.
  bool edited() const { return edited_; }
  // The lines alone, to hand to a worker.
  const PaneLines& lines() const { return *this; }

 private:
  struct Step {
    size_t first = 0;
    std::vector<Piece> removed;
    std::vector<Piece> inserted;
    Caret before;
    Caret after;
    bool typing = false;
  };

  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool edited_ = false;
};

}  // namespace tallyscope
