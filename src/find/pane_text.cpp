/*
 * Keeps the pane's text as an ordered list of pieces. Each piece is a run of lines taken either
 * from the shared loaded bytes, through the LineIndex, or from a shared vector of lines the user
 * made. ends_ holds the running line totals, so a binary search finds the piece of any line. Every
 * change goes through ReplacePieces, which splits pieces at both ends of the range, swaps the runs
 * and rebuilds ends_; no shared string or vector is ever written, so copies stay valid. PaneText
 * records each replacement as a Step, and Undo and Redo replay ReplacePieces with the step's two
 * lists swapped.
 */
#include "find/pane_text.h"

#include <algorithm>
#include <cassert>

namespace tallyscope {

// An empty string with the index of an empty text, which has one empty line, so lineCount() is 1
// here.
PaneLines::PaneLines()
    : PaneLines(std::make_shared<const std::string>(), std::make_shared<const LineIndex>()) {}

PaneLines::PaneLines(std::shared_ptr<const std::string> bytes,
                     std::shared_ptr<const LineIndex> index)
    : bytes_(std::move(bytes)), index_(std::move(index)), longest_(index_->longestLine()) {
  // One loaded piece covers every indexed line; Reindex must follow, as lineCount and PieceAt read
  // ends_ alone.
  pieces_.push_back(Piece{nullptr, 0, index_->lineCount()});
  Reindex();
}

PaneLines PaneLines::OfLoaded(std::string bytes, LineIndex index) {
  PaneLines lines(std::make_shared<std::string>(std::move(bytes)),
                  std::make_shared<const LineIndex>(std::move(index)));
  lines.bytesMutable_ = true;
  return lines;
}

std::optional<std::string> PaneLines::TakeLoadedBytes() {
  // Unedited means a single loaded piece over all of the index's lines.
  const bool whole = pieces_.size() == 1 && !pieces_[0].made && pieces_[0].first == 0 &&
                     pieces_[0].count == index_->lineCount();
  // A use count of 1 means no copy of these lines, such as a worker's, still reads the string that
  // is about to be emptied.
  if (!bytesMutable_ || !whole || bytes_.use_count() != 1) return std::nullopt;
  // Made as a string that is not const (OfLoaded), and owned by no one else.
  std::optional<std::string> bytes(std::move(const_cast<std::string&>(*bytes_)));
  *this = PaneLines();
  return bytes;
}

void PaneLines::Reindex() {
  // ends_[k] is the number of lines up to the end of piece k: counts 3 and 2 give ends 3 and 5.
  ends_.clear();
  ends_.reserve(pieces_.size());
  size_t end = 0;
  for (const Piece& piece : pieces_) {
    end += piece.count;
    ends_.push_back(end);
  }
}

size_t PaneLines::CountOf(const std::vector<Piece>& pieces) {
  size_t count = 0;
  for (const Piece& piece : pieces) count += piece.count;
  return count;
}

size_t PaneLines::PieceAt(size_t line) const {
  return size_t(std::upper_bound(ends_.begin(), ends_.end(), line) - ends_.begin());
}

std::string_view PaneLines::LoadedLine(size_t line) const { return index_->Line(*bytes_, line); }

std::string_view PaneLines::Line(size_t line) const {
  const size_t k = PieceAt(line);
  assert(k < pieces_.size());
  const Piece& piece = pieces_[k];
  const size_t at = piece.first + line - (ends_[k] - piece.count);
  return piece.made ? std::string_view((*piece.made)[at]) : LoadedLine(at);
}

// Makes a piece begin at `line`; returns that piece's position (the number
// of pieces when the line is the end).
size_t PaneLines::SplitAt(size_t line) {
  const size_t k = PieceAt(line);
  if (k == pieces_.size()) return k;
  const size_t begin = ends_[k] - pieces_[k].count;
  // The line already begins a piece, so no empty head piece is made.
  if (begin == line) return k;
  Piece tail = pieces_[k];
  const size_t head = line - begin;
  pieces_[k].count = head;
  tail.first += head;
  tail.count -= head;
  pieces_.insert(pieces_.begin() + std::ptrdiff_t(k + 1), tail);
  Reindex();
  return k + 1;
}

std::vector<PaneLines::Piece> PaneLines::ReplacePieces(size_t first, size_t count,
                                                       std::vector<Piece> insert) {
  const size_t from = SplitAt(first);
  // Splitting at the range's end only inserts after index from, so from stays valid; both splits
  // come before anything is erased.
  const size_t to = SplitAt(first + count);
  std::vector<Piece> removed(pieces_.begin() + std::ptrdiff_t(from),
                             pieces_.begin() + std::ptrdiff_t(to));
  pieces_.erase(pieces_.begin() + std::ptrdiff_t(from), pieces_.begin() + std::ptrdiff_t(to));
  std::erase_if(insert, [](const Piece& piece) { return piece.count == 0; });
  for (const Piece& piece : insert) {
    if (!piece.made) continue;
    for (size_t i = 0; i < piece.count; ++i) {
      // Adding 2 counts the CR LF a made line is written with, matching LineIndex, whose longest
      // line includes its break. longest_ only grows, even when lines are removed or undone.
      longest_ = std::max<uint64_t>(longest_, (*piece.made)[piece.first + i].size() + 2);
    }
  }
  pieces_.insert(pieces_.begin() + std::ptrdiff_t(from), insert.begin(), insert.end());
  Reindex();
  return removed;
}

void PaneLines::ForEachPiece(const std::function<bool(std::string_view)>& piece) const {
  const size_t total = lineCount();
  // The last line is no source line when it is empty.
  const size_t sourceLines = total > 0 && Line(total - 1).empty() ? total - 1 : total;
  std::string made;
  size_t line = 0;
  for (size_t k = 0; k < pieces_.size() && line < sourceLines; ++k) {
    const Piece& p = pieces_[k];
    // Clamped so that the pane's last empty line is not written.
    const size_t count = std::min(p.count, sourceLines - line);
    if (p.made) {
      made.clear();
      for (size_t i = 0; i < count; ++i) {
        made += (*p.made)[p.first + i];
        made += "\r\n";
      }
      if (!piece(made)) return;
    } else {
      // Loaded lines keep their own breaks, except the loaded text's last
      // line, which has none.
      size_t whole = count;
      // The loaded text's last line has no break in the bytes, so it is left out of the byte range
      // and sent on its own, with CR LF added.
      if (p.first + count == index_->lineCount()) --whole;
      const uint64_t begin = index_->Start(p.first);
      const uint64_t end = index_->Start(p.first + whole);
      // whole can be 0 (the run is only that last line), and then no empty piece is sent.
      if (end > begin &&
          !piece(std::string_view(*bytes_).substr(size_t(begin), size_t(end - begin)))) {
        return;
      }
      if (whole < count) {
        // For loaded "a\nb", a run of both lines sends "a\n" from the bytes, then "b\r\n".
        made.assign(LoadedLine(p.first + whole));
        made += "\r\n";
        if (!piece(made)) return;
      }
    }
    line += count;
  }
}

void PaneLines::ForEachSourceLine(const std::function<bool(std::string_view)>& each) const {
  const size_t total = lineCount();
  // The same source-line count as ForEachPiece, one call per line, without breaks.
  const size_t sourceLines = total > 0 && Line(total - 1).empty() ? total - 1 : total;
  size_t line = 0;
  for (size_t k = 0; k < pieces_.size() && line < sourceLines; ++k) {
    const Piece& p = pieces_[k];
    const size_t count = std::min(p.count, sourceLines - line);
    for (size_t i = 0; i < count; ++i) {
      if (!each(p.made ? std::string_view((*p.made)[p.first + i]) : LoadedLine(p.first + i))) return;
    }
    line += count;
  }
}

void PaneText::Replace(size_t first, size_t count, std::vector<std::string> lines, Caret before,
                       Caret after, bool typing) {
  assert(count >= 1 && !lines.empty() && first + count <= lineCount());
  const size_t inserted = lines.size();
  auto made = std::make_shared<const std::vector<std::string>>(std::move(lines));
  std::vector<Piece> insert{Piece{made, 0, inserted}};
  std::vector<Piece> removed = ReplacePieces(first, count, insert);
  edited_ = true;
  redo_.clear();
  // A typing step joins the previous step only when that one was typing on the same line, put in
  // one line, and left the caret where this edit starts.
  if (typing && count == 1 && inserted == 1 && !undo_.empty()) {
    Step& last = undo_.back();
    if (last.typing && last.first == first && CountOf(last.inserted) == 1 &&
        last.after.line == before.line && last.after.column == before.column) {
      // The merged step keeps its removed original line, so one Undo restores the text as it was
      // before the whole run of keystrokes.
      last.inserted = std::move(insert);
      last.after = after;
      return;
    }
  }
  undo_.push_back(Step{first, std::move(removed), std::move(insert), before, after, typing});
}

std::optional<PaneText::Caret> PaneText::Undo() {
  if (undo_.empty()) return std::nullopt;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  // Takes the inserted lines out and puts the removed ones back; the pieces it returns are already
  // held by the step.
  ReplacePieces(step.first, CountOf(step.inserted), step.removed);
  const Caret caret = step.before;
  redo_.push_back(std::move(step));
  // edited_ stays true even when undoing returns to the loaded text.
  edited_ = true;
  return caret;
}

std::optional<PaneText::Caret> PaneText::Redo() {
  if (redo_.empty()) return std::nullopt;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  ReplacePieces(step.first, CountOf(step.removed), step.inserted);
  const Caret caret = step.after;
  step.typing = false;  // a redone step takes no more typing
  undo_.push_back(std::move(step));
  edited_ = true;
  return caret;
}

}  // namespace tallyscope
