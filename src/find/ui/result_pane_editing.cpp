// The result pane's keys: caret movement, selection, editing, the clipboard
// and undo.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>

#include "find/ui/result_pane.h"

namespace {

// Any character that is neither whitespace nor punctuation counts as part of a word, so letters,
// digits and symbols all join words.
bool IsWordCharacter(QChar c) { return !c.isSpace() && !c.isPunct(); }

}  // namespace

// Movement keys are tried before editing keys; a key neither one takes, such as Tab, is handed to
// QAbstractScrollArea.
void ResultPane::keyPressEvent(QKeyEvent* event) {
  if (MoveKey(event) || EditKey(event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

ResultPane::Caret ResultPane::WordBoundary(Caret from, int direction) const {
  const QString text = ShownText(int(from.line));
  // The column is capped at the shown length, so a column past the text cannot index outside it.
  qsizetype at = qsizetype(std::min(from.column, size_t(text.size())));
  // For example, in "ab cd", going backward from column 5 gives 3, and going forward from column 0
  // gives 3.
  if (direction < 0) {
    while (at > 0 && !IsWordCharacter(text.at(at - 1))) --at;
    while (at > 0 && IsWordCharacter(text.at(at - 1))) --at;
  } else {
    while (at < text.size() && IsWordCharacter(text.at(at))) ++at;
    while (at < text.size() && !IsWordCharacter(text.at(at))) ++at;
  }
  return Caret{from.line, size_t(at)};
}

bool ResultPane::MoveKey(QKeyEvent* event) {
  using Key = QKeySequence::StandardKey;
  // Each entry pairs a standard move key with its selecting form, so the platform's key bindings
  // decide which keys do what.
  struct Move {
    Key move;
    Key select;
    int what;
  };
  enum { Left, Right, Up, Down, Home, End, Top, Bottom, PageUp, PageDown, WordLeft, WordRight };
  static const Move kMoves[] = {
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Top},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Bottom},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
  };
  // The anchor goes to the very start and the caret to the end of the last line: size_t(-1) is
  // clamped to that line's shown length.
  if (event == QKeySequence::SelectAll) {
    anchor_ = Caret{};
    caret_ = Clamped(Caret{size_t(lineCount() - 1), size_t(-1)});
    viewport()->update();
    return true;
  }
  for (const Move& m : kMoves) {
    const bool select = event->matches(m.select);
    // The selecting form is tested first; a key matching neither form goes on to the next entry.
    if (!select && !event->matches(m.move)) continue;
    Caret to = caret_;
    const size_t length = size_t(ShownText(int(to.line)).size());
    const bool vertical = m.what == Up || m.what == Down || m.what == PageUp || m.what == PageDown;
    // The first vertical step records the caret's pixel x, and later steps aim for it, so a caret
    // that passes a short line comes back to its column on longer lines.
    if (vertical && wantedX_ < 0) wantedX_ = TextX(ShownText(int(to.line)), to.column);
    switch (m.what) {
      case Left:
        // Left without Shift on a selection collapses it to its start. Otherwise the caret moves
        // back one character, a surrogate pair as one, or to the end of the previous line.
        if (!select && HasSelection()) {
          to = Selection().first;
        } else if (to.column > 0) {
          const QString text = ShownText(int(to.line));
          to.column -= text.at(qsizetype(to.column) - 1).isLowSurrogate() && to.column > 1 ? 2 : 1;
        } else if (to.line > 0) {
          to = Caret{to.line - 1, size_t(ShownText(int(to.line) - 1).size())};
        }
        break;
      case Right:
        // Right without Shift on a selection collapses it to its end. Otherwise the caret moves
        // forward one character, a surrogate pair as one, or to the start of the next line.
        if (!select && HasSelection()) {
          to = Selection().second;
        } else if (to.column < length) {
          const QString text = ShownText(int(to.line));
          to.column += text.at(qsizetype(to.column)).isHighSurrogate() && to.column + 1 < length ? 2 : 1;
        } else if (int(to.line) + 1 < lineCount()) {
          to = Caret{to.line + 1, 0};
        }
        break;
      case Up:
      case Down:
      case PageUp:
      case PageDown: {
        // A page move goes one row less than a screen, so one line stays in view as context.
        const int step = m.what == Up || m.what == Down ? 1 : std::max(1, VisibleRows() - 1);
        const int line = std::clamp(int(to.line) + (m.what == Up || m.what == PageUp ? -step : step), 0,
                                    lineCount() - 1);
        if (m.what == PageUp || m.what == PageDown) {
          // Paging scrolls the view by as many lines as the caret moves, so the caret keeps its
          // row on screen.
          verticalScrollBar()->setValue(verticalScrollBar()->value() + line - int(to.line));
        }
        const int y = (line - firstVisibleLine()) * LineHeight();
        // The kept x goes back into viewport coordinates, adding the 2 pixels HitTest takes off;
        // the line is then set to the one chosen above, whatever row HitTest clamped to.
        to = HitTest(QPoint(wantedX_ + 2 - horizontalScrollBar()->value(), y));
        to.line = size_t(line);
        break;
      }
      case Home:
        to.column = 0;
        break;
      case End:
        to.column = length;
        break;
      case Top:
        to = Caret{};
        break;
      case Bottom:
        to = Caret{size_t(lineCount() - 1), size_t(ShownText(lineCount() - 1).size())};
        break;
      case WordLeft:
        // At a line's start, word-left goes to the end of the previous line instead of staying
        // put.
        to = to.column == 0 && to.line > 0
                 ? Caret{to.line - 1, size_t(ShownText(int(to.line) - 1).size())}
                 : WordBoundary(to, -1);
        break;
      case WordRight:
        // At a line's end, word-right goes to the start of the next line.
        to = to.column == length && int(to.line) + 1 < lineCount() ? Caret{to.line + 1, 0}
                                                                   : WordBoundary(to, +1);
        break;
    }
    // Any move that is not vertical drops the kept x.
    if (!vertical) wantedX_ = -1;
    MoveCaret(to, select);
    return true;
  }
  return false;
}

bool ResultPane::EditKey(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    Copy();
  } else if (event == QKeySequence::Cut) {
    Copy();
    // Cut deletes only when there is a selection, and Copy does nothing without one.
    if (HasSelection()) InsertText(QString(), false);
  } else if (event == QKeySequence::Paste) {
    const QString pasted = QApplication::clipboard()->text();
    // An empty clipboard inserts nothing, so no edit is made.
    if (!pasted.isEmpty()) InsertText(pasted, false);
  } else if (event == QKeySequence::Undo) {
    ApplyUndo(false);
  } else if (event == QKeySequence::Redo ||
             (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
    ApplyUndo(true);  // Ctrl+Y too, as on the catalogs' home system
  } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    DeleteBackward();
  } else if (event == QKeySequence::Delete) {
    DeleteForward();
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    InsertText(QStringLiteral("\n"), false);
  } else {
    const QString text = event->text();
    // Keys without text, and Tab and Backtab, are refused here, so they fall through to the base
    // class.
    if (text.isEmpty() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return false;
    for (const QChar c : text) {
      // A single control character refuses the whole key, so keys whose text is a control
      // character are not typed into the pane.
      if (c.category() == QChar::Other_Control) return false;
    }
    InsertText(text, /*typing=*/true);
  }
  return true;
}

void ResultPane::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is inserted; text still being composed is not shown.
  if (!event->commitString().isEmpty()) InsertText(event->commitString(), /*typing=*/true);
  event->accept();
}

void ResultPane::Copy() const {
  // Does nothing without a selection, so the clipboard keeps its previous contents.
  if (HasSelection()) QApplication::clipboard()->setText(selectedText());
}

void ResultPane::InsertText(const QString& inserted, bool typing) {
  // The selection is replaced, or just the caret position when caret and anchor meet. The text
  // before it on the first line and the text after it on the last line wrap around the new lines.
  const auto [from, to] = Selection();
  const QString firstLine = ShownText(int(from.line));
  const QString lastLine = to.line == from.line ? firstLine : ShownText(int(to.line));
  const QString prefix = firstLine.left(qsizetype(from.column));
  const QString suffix = lastLine.mid(qsizetype(to.column));
  static const QRegularExpression kBreaks(QStringLiteral("\r\n|\r|\n"));
  // CRLF, CR and LF all break lines; for example, "a\r\nb" gives two parts.
  QStringList parts = inserted.split(kBreaks);
  // With one part, the caret goes after the prefix and the part: prefix "ab" and typed "c" give
  // column 3. With several parts it goes after the last part, on line from.line plus parts minus
  // one.
  const Caret after{from.line + size_t(parts.size() - 1),
                    size_t((parts.size() == 1 ? prefix.size() : 0) + parts.back().size())};
  // Lines shown cut keep what is not shown: the last line's rest follows
  // the suffix, and a first line cut where the edit begins (its line break
  // deleted) keeps its rest before what comes after.
  std::string prefixBytes = Encode(prefix);
  if (from.line != to.line && from.column == size_t(firstLine.size())) {
    prefixBytes += HiddenBytes(int(from.line));
  }
  std::vector<std::string> lines;
  lines.reserve(size_t(parts.size()));
  for (const QString& part : parts) lines.push_back(Encode(part));
  lines.front().insert(0, prefixBytes);
  lines.back() += Encode(suffix);
  lines.back() += HiddenBytes(int(to.line));
  // Only a one-line insert typed with nothing selected is passed as typed; pastes, line breaks and
  // replaced selections never are.
  const bool typed = typing && !HasSelection() && parts.size() == 1;
  // Replaces lines from.line through to.line inclusive, and hands Replace the caret before and
  // after the edit, which Undo and Redo later return.
  text_->Replace(from.line, to.line - from.line + 1, std::move(lines), caret_, after, typed);
  caret_ = anchor_ = after;
  wantedX_ = -1;
  // Line lengths and the line count may have changed, so the ranges are updated before the caret
  // is scrolled into view.
  UpdateScrollBars();
  EnsureCaretVisible();
  viewport()->update();
  emit textEdited();
}

void ResultPane::DeleteBackward() {
  if (!HasSelection()) {
    // At the very start of the text there is nothing to delete.
    if (caret_.column == 0 && caret_.line == 0) return;
    const Caret end = caret_;
    // One character back, a surrogate pair whole, or the line break.
    if (caret_.column > 0) {
      const QString text = ShownText(int(caret_.line));
      caret_.column -= text.at(qsizetype(caret_.column) - 1).isLowSurrogate() && caret_.column > 1 ? 2 : 1;
    } else {
      // At the start of a line, the caret goes to the previous line's end, so the deletion removes
      // the line break.
      caret_ = Caret{caret_.line - 1, size_t(ShownText(int(caret_.line) - 1).size())};
    }
    // Putting the anchor at the old caret makes this step a selection, which InsertText replaces
    // with nothing.
    anchor_ = end;
  }
  InsertText(QString(), false);
}

void ResultPane::DeleteForward() {
  if (!HasSelection()) {
    const QString text = ShownText(int(caret_.line));
    if (caret_.column < size_t(text.size())) {
      anchor_.column = caret_.column + (text.at(qsizetype(caret_.column)).isHighSurrogate() ? 2 : 1);
      // The column is capped at the line's length for a high surrogate that is the last unit.
      anchor_.column = std::min(anchor_.column, size_t(text.size()));
    } else if (int(caret_.line) + 1 < lineCount()) {
      // At a line's end, the selection reaches the next line's start, so the two lines are joined.
      anchor_ = Caret{caret_.line + 1, 0};
    } else {
      return;
    }
  }
  InsertText(QString(), false);
}

void ResultPane::ApplyUndo(bool redo) {
  const std::optional<Caret> caret = redo ? text_->Redo() : text_->Undo();
  // When there is nothing to undo or redo, nothing changes and no signal is sent.
  if (!caret) return;
  // The caret is clamped to the text as it now stands.
  caret_ = anchor_ = Clamped(*caret);
  UpdateScrollBars();
  EnsureCaretVisible();
  viewport()->update();
  emit textEdited();
}

QMenu* ResultPane::createStandardContextMenu(QWidget* parent) {
  // When no parent is given, the pane owns the menu.
  auto* menu = new QMenu(parent ? parent : this);
  const auto text = [](const char* source) {
    // The labels use Qt's own translation context for text widgets, which gives the toolkit's
    // wording.
    return QCoreApplication::translate("QWidgetTextControl", source);
  };
  const auto add = [&](const char* source, QKeySequence::StandardKey key, bool enabled, auto action) {
    QAction* item = menu->addAction(text(source), this, action);
    item->setShortcut(key);
    item->setEnabled(enabled);
  };
  // Each item's enabled state is fixed at the moment the menu is built.
  add("&Undo", QKeySequence::Undo, text_->canUndo(), [this] { ApplyUndo(false); });
  add("&Redo", QKeySequence::Redo, text_->canRedo(), [this] { ApplyUndo(true); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, HasSelection(), [this] {
    Copy();
    InsertText(QString(), false);
  });
  add("&Copy", QKeySequence::Copy, HasSelection(), [this] { Copy(); });
  add("&Paste", QKeySequence::Paste, !QApplication::clipboard()->text().isEmpty(), [this] {
    InsertText(QApplication::clipboard()->text(), false);
  });
  add("Delete", QKeySequence::UnknownKey, HasSelection(), [this] { InsertText(QString(), false); });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, true, [this] {
    anchor_ = Caret{};
    caret_ = Clamped(Caret{size_t(lineCount() - 1), size_t(-1)});
    viewport()->update();
  });
  return menu;
}

void ResultPane::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // Each right click builds a new menu, which deletes itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  emit contextMenuAboutToShow(menu, lineAt(event->pos()));  // viewport coordinates
  menu->popup(event->globalPos());
}
