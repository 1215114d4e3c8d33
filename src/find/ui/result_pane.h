// The find window's result pane: an editable plain-text view over PaneText,
// whose cost is close to the bytes it shows whatever their number of lines.
//
// The text stays in the catalog's encoding; only the lines on screen are
// converted, laid out and painted. Edits are made on whole lines: the lines
// an edit touches are converted to display text, changed and converted back
// (a byte that is no character of the encoding comes back as U+FFFD on an
// edited line only). No word wrap; both scroll bars; selection across lines,
// copy, cut, paste, typing and deleting, undo and redo. Tab is left to the
// window, which moves the focus on.
//
// The horizontal scroll range comes from the longest line's bytes until the
// painted lines show it wider.
//
// A line longer than kMaxShownBytes (only a damaged catalog or a paste holds
// one) is shown cut there, followed by "…", as the tree and list views cut
// long names: laying out megabytes of one line would hold the window for
// seconds at every step. The rest stays in the text: edits keep it, and a
// selection that runs past the cut copies it.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <memory>

#include "catalog/text_rules.h"
#include "find/pane_text.h"

class QMenu;

namespace tallyscope::ui {

class ResultPane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr size_t kMaxShownBytes = 8192;

  explicit ResultPane(QWidget* parent = nullptr);
  ~ResultPane() override;

  // New text, shown from its first line with the caret at its start; the
  // previous text and its undo steps are handed back, to be freed where it
  // costs the window nothing.
  std::unique_ptr<tallyscope::PaneText> setLines(tallyscope::PaneLines lines,
                                                 tallyscope::TextEncoding encoding);
  std::unique_ptr<tallyscope::PaneText> clear();
  // Shows the start of the text again, as setLines does.
  void scrollToStart();

  const tallyscope::PaneLines& lines() const { return *text_; }
  tallyscope::TextEncoding encoding() const { return encoding_; }
  bool isEdited() const { return text_->edited(); }
  int lineCount() const { return int(text_->lineCount()); }
  QString lineText(int line) const;
  // The line under a point of the viewport, or -1 below the last line (for
  // commands on a result's line).
  int lineAt(const QPoint& viewportPos) const;
  int firstVisibleLine() const;
  // The caret's line and column (UTF-16 units of the line's text).
  QPoint caretPosition() const;
  // Every line joined by LF; for small texts.
  QString toPlainText() const;
  // The mark "…" after a line cut short: the palette's placeholder colour,
  // made readable on the pane's background.
  QColor CutMarkColour() const;
  QString selectedText() const;
  // The editing commands (undo, redo, cut, copy, paste, delete, select all)
  // in a menu the caller owns, in the toolkit's own words; a right click
  // shows it unless the context menu policy says otherwise.
  QMenu* createStandardContextMenu(QWidget* parent = nullptr);

 signals:
  void textEdited();
  // A right click is about to show the editing menu: commands on a result's
  // line (or -1 below the last line) may be added to it.
  void contextMenuAboutToShow(QMenu* menu, int line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  using Caret = tallyscope::PaneText::Caret;

  // Display text of a catalog line, and back.
  QString Decode(std::string_view bytes) const;
  std::string Encode(const QString& text) const;

  // What is shown of a line: all of it, or the part before the cut; and the
  // bytes after the cut (empty for a line shown whole).
  QString ShownText(int line) const;
  std::string_view HiddenBytes(int line) const;

  int LineHeight() const;
  int VisibleRows() const;
  int TextX(const QString& line, size_t column) const;
  Caret HitTest(const QPoint& viewportPos) const;
  void UpdateScrollBars();
  void EnsureCaretVisible();
  void MoveCaret(Caret to, bool select);
  bool HasSelection() const;
  std::pair<Caret, Caret> Selection() const;
  Caret Clamped(Caret caret) const;

  // Editing (result_pane_editing.cpp).
  bool EditKey(QKeyEvent* event);
  bool MoveKey(QKeyEvent* event);
  void InsertText(const QString& text, bool typing);
  void DeleteBackward();
  void DeleteForward();
  void Copy() const;
  void ApplyUndo(bool redo);
  Caret WordBoundary(Caret from, int direction) const;

  std::unique_ptr<tallyscope::PaneText> text_;
  tallyscope::TextEncoding encoding_ = tallyscope::TextEncoding::Utf8;
  Caret caret_;
  Caret anchor_;
  int wantedX_ = -1;  // kept while moving up and down
  int widestPainted_ = 0;
};

}  // namespace tallyscope::ui
