/*
 * Paints, scrolls and hit-tests the result pane over a PaneText kept in the catalog's encoding,
 * decoding a line only when it is drawn or measured. ShownText and HiddenBytes split each line at
 * the same byte offset, so what is shown plus what is hidden is always the whole line. Carets are
 * line and column pairs in UTF-16 units of the shown text, and caret_ with anchor_ forms the
 * selection, put in order by Selection. The horizontal range starts as an estimate from the
 * longest line's bytes and grows through widestPainted_ as paintEvent measures real widths.
 * UpdateScrollBars therefore runs again after every change of text, size, font or painted width.
 */
#include "find/ui/result_pane.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "catalog/encoding.h"
#include "widgets/readable_colour.h"

namespace tallyscope::ui {

using tallyscope::PaneLines;
using tallyscope::PaneText;
using tallyscope::TextEncoding;

namespace {

// It is added before the text when painting and hit-testing, and counted twice, once per side, in
// the horizontal scroll range.
constexpr int kMargin = 2;  // pixels left of the text

}  // namespace

ResultPane::ResultPane(QWidget* parent)
    : QAbstractScrollArea(parent), text_(std::make_unique<PaneText>()) {
  setFocusPolicy(Qt::StrongFocus);
  // This lets the input method deliver composed text to inputMethodEvent.
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // The vertical value counts lines, not pixels, and firstVisibleLine reads it directly, so one
  // step is one line.
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

ResultPane::~ResultPane() = default;

std::unique_ptr<PaneText> ResultPane::setLines(PaneLines lines, TextEncoding encoding) {
  // std::exchange installs the new text and returns the old one, so the caller chooses where the
  // old text and its undo steps are destroyed.
  std::unique_ptr<PaneText> previous = std::exchange(text_, std::make_unique<PaneText>(std::move(lines)));
  encoding_ = encoding;
  // This is reset so the horizontal range starts from the new text's estimate and not from widths
  // painted for the old text.
  widestPainted_ = 0;
  scrollToStart();
  return previous;
}

std::unique_ptr<PaneText> ResultPane::clear() { return setLines(PaneLines(), encoding_); }

void ResultPane::scrollToStart() {
  // The selection collapses to the start, and the x kept for up and down moves is dropped.
  caret_ = anchor_ = Caret{};
  wantedX_ = -1;
  // The ranges are fitted to the current text before both values go back to the top left.
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

QString ResultPane::Decode(std::string_view bytes) const {
  // UTF-8 goes straight into QString; any other encoding is first converted to UTF-8 by ToUtf8.
  if (encoding_ == TextEncoding::Utf8) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  return QString::fromStdString(tallyscope::ToUtf8(bytes, encoding_));
}

std::string ResultPane::Encode(const QString& text) const {
  // This is the reverse of Decode: QString to UTF-8, then to the catalog's encoding unless that is
  // UTF-8.
  const QByteArray utf8 = text.toUtf8();
  if (encoding_ == TextEncoding::Utf8) return utf8.toStdString();
  return tallyscope::FromUtf8(std::string_view(utf8.constData(), size_t(utf8.size())), encoding_);
}

QString ResultPane::ShownText(int line) const {
  if (line < 0 || line >= lineCount()) return {};
  const std::string_view bytes = text_->Line(size_t(line));
  // Only the first CharacterCut(...) bytes are decoded, so drawing and measuring a line costs at
  // most about kMaxShownBytes whatever its length.
  return Decode(bytes.substr(0, tallyscope::CharacterCut(bytes, encoding_, kMaxShownBytes)));
}

std::string_view ResultPane::HiddenBytes(int line) const {
  if (line < 0 || line >= lineCount()) return {};
  const std::string_view bytes = text_->Line(size_t(line));
  // It uses the same offset as ShownText, so the two parts always join back into the whole line;
  // it is empty when nothing was cut.
  return bytes.substr(tallyscope::CharacterCut(bytes, encoding_, kMaxShownBytes));
}

// Unlike ShownText, this decodes the whole line, hidden bytes included.
QString ResultPane::lineText(int line) const {
  if (line < 0 || line >= lineCount()) return {};
  return Decode(text_->Line(size_t(line)));
}

QString ResultPane::toPlainText() const {
  QStringList lines;
  // Every line is decoded in full, so the cost grows with the whole text.
  for (int i = 0; i < lineCount(); ++i) lines << lineText(i);
  return lines.join(QLatin1Char('\n'));
}

// The value is at least 1, so the divisions in VisibleRows, lineAt and HitTest never divide by
// zero.
int ResultPane::LineHeight() const { return std::max(1, QFontMetrics(font()).height()); }

// The value is at least one row even when the viewport is shorter than a line, so page steps and
// scroll ranges stay meaningful.
int ResultPane::VisibleRows() const { return std::max(1, viewport()->height() / LineHeight()); }

int ResultPane::firstVisibleLine() const { return verticalScrollBar()->value(); }

int ResultPane::lineAt(const QPoint& viewportPos) const {
  if (viewportPos.y() < 0) return -1;
  const int line = firstVisibleLine() + viewportPos.y() / LineHeight();
  return line < lineCount() ? line : -1;
}

QPoint ResultPane::caretPosition() const { return QPoint(int(caret_.column), int(caret_.line)); }

// Returns the pixel width of the first column UTF-16 units, measured from the start of the text.
int ResultPane::TextX(const QString& line, size_t column) const {
  return QFontMetrics(font()).horizontalAdvance(line.left(qsizetype(column)));
}

ResultPane::Caret ResultPane::HitTest(const QPoint& viewportPos) const {
  // A point above the viewport counts as row -1, one line above the top line, so an upward drag
  // scrolls back line by line through EnsureCaretVisible; the clamp keeps the line inside the
  // text.
  const int row = viewportPos.y() < 0 ? -1 : viewportPos.y() / LineHeight();
  const int line = std::clamp(firstVisibleLine() + row, 0, lineCount() - 1);
  const QString text = ShownText(line);
  // Turns x into text coordinates: the margin is removed and the horizontal scroll offset added.
  const int x = viewportPos.x() - kMargin + horizontalScrollBar()->value();
  const QFontMetrics metrics(font());
  const auto advance = [&](qsizetype column) { return metrics.horizontalAdvance(text.left(column)); };
  // The first column at or right of x, by halving: widths grow with the
  // column, and each measure costs the line's length.
  qsizetype low = 0;
  qsizetype high = text.size();
  while (low < high) {
    const qsizetype middle = low + (high - low) / 2;
    if (advance(middle) < x) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  qsizetype column = low;
  // The nearer of the two columns around x; never inside a surrogate pair.
  if (column > 0 && x - advance(column - 1) < advance(column) - x) --column;
  if (column > 0 && column < text.size() && text.at(column).isLowSurrogate()) --column;
  return Caret{size_t(line), size_t(column)};
}

ResultPane::Caret ResultPane::Clamped(Caret caret) const {
  // The line is clamped first, so the column is measured against a line that exists; any larger
  // column, such as size_t(-1), ends at the line's shown length.
  caret.line = std::min(caret.line, size_t(lineCount() - 1));
  caret.column = std::min(caret.column, size_t(ShownText(int(caret.line)).size()));
  return caret;
}

bool ResultPane::HasSelection() const {
  // Caret and anchor at the same place mean there is no selection.
  return caret_.line != anchor_.line || caret_.column != anchor_.column;
}

std::pair<ResultPane::Caret, ResultPane::Caret> ResultPane::Selection() const {
  // Orders the two ends by line, then by column, so callers get start and end whichever way the
  // user dragged.
  const bool caretFirst = caret_.line < anchor_.line ||
                          (caret_.line == anchor_.line && caret_.column < anchor_.column);
  return caretFirst ? std::pair(caret_, anchor_) : std::pair(anchor_, caret_);
}

QString ResultPane::selectedText() const {
  const auto [from, to] = Selection();
  QString text;
  for (size_t line = from.line; line <= to.line; ++line) {
    QString whole = ShownText(int(line));
    // Inner lines are taken whole; only the first line starts at the selection's start and only
    // the last stops at its end.
    const qsizetype begin = line == from.line ? qsizetype(from.column) : 0;
    qsizetype end = line == to.line ? qsizetype(to.column) : whole.size();
    // Running to the cut of a line shown cut takes the rest of the line.
    if (end == whole.size() && !HiddenBytes(int(line)).empty()) {
      whole += Decode(HiddenBytes(int(line)));
      end = whole.size();
    }
    text += whole.mid(begin, end - begin);
    // Lines are joined by LF, with none after the last one.
    if (line != to.line) text += QLatin1Char('\n');
  }
  return text;
}

void ResultPane::UpdateScrollBars() {
  const int rows = VisibleRows();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(rows);
  // The range lets the last line sit on the bottom row; for example, 100 lines and 20 rows give 0
  // to 80.
  vertical->setRange(0, std::max(0, lineCount() - rows));
  // Bytes are no wider than an average character, except in lines of
  // double-width characters of one or two bytes, which painting corrects.
  const QFontMetrics metrics(font());
  // The longest line counts for at most one byte past the cut, which leaves room for the mark
  // without reserving megabytes of width.
  const qint64 shown = qint64(std::min<uint64_t>(text_->longestLine(), kMaxShownBytes + 1));
  const qint64 estimate = shown * metrics.averageCharWidth();
  // Takes the larger of the estimate and the widest painted width, capped at 2^24 pixels so that
  // adding the margins cannot overflow an int.
  const int width = int(std::min<qint64>(std::max<qint64>(estimate, widestPainted_), 1 << 24));
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(std::max(1, metrics.averageCharWidth() * 2));
  horizontal->setRange(0, std::max(0, width + 2 * kMargin - viewport()->width()));
}

void ResultPane::EnsureCaretVisible() {
  QScrollBar* vertical = verticalScrollBar();
  const int line = int(caret_.line);
  // Scrolls by the fewest lines needed: a caret above the top line becomes the top line, and one
  // below the last row becomes the bottom row.
  if (line < vertical->value()) {
    vertical->setValue(line);
  } else if (line >= vertical->value() + VisibleRows()) {
    vertical->setValue(line - VisibleRows() + 1);
  }
  QScrollBar* horizontal = horizontalScrollBar();
  const int x = TextX(ShownText(line), caret_.column);
  // Sideways scrolling leaves about four average characters of room beside the caret.
  const int margin = QFontMetrics(font()).averageCharWidth() * 4;
  if (x < horizontal->value()) {
    horizontal->setValue(std::max(0, x - margin));
  } else if (x > horizontal->value() + viewport()->width() - 2 * kMargin - 2) {
    // If the caret lies beyond what the range can reach, as with double-width text wider than the
    // byte estimate, the range is widened first so the setValue below is not clamped short.
    if (x > horizontal->maximum() + viewport()->width()) {
      widestPainted_ = std::max(widestPainted_, x + margin);
      UpdateScrollBars();
    }
    horizontal->setValue(x - viewport()->width() + margin);
  }
}

void ResultPane::MoveCaret(Caret to, bool select) {
  // With select, the anchor stays and the selection grows; without it, the selection collapses
  // onto the new caret.
  caret_ = Clamped(to);
  if (!select) anchor_ = caret_;
  EnsureCaretVisible();
  viewport()->update();
}

void ResultPane::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QFontMetrics metrics(font());
  const int height = LineHeight();
  const int first = firstVisibleLine();
  // One row past the full rows is painted, so a partly shown bottom row is drawn too.
  const int last = std::min(lineCount() - 1, first + VisibleRows());
  const int left = kMargin - horizontalScrollBar()->value();
  const auto [from, to] = Selection();
  const bool selection = HasSelection();
  const QPalette& colours = palette();
  // Widths measured here can only raise widestPainted_, which feeds the horizontal range.
  int widest = widestPainted_;
  const QString cutMark = QStringLiteral("\u2026");
  for (int line = first; line <= last; ++line) {
    const QString text = ShownText(line);
    const int top = (line - first) * height;
    const int width = metrics.horizontalAdvance(text);
    // Only a cut line gets the mark, drawn right after its shown text, and the mark's width counts
    // toward the widest line.
    if (!HiddenBytes(line).empty()) {
      painter.setPen(CutMarkColour());
      painter.drawText(left + width, top + metrics.ascent(), cutMark);
      widest = std::max(widest, width + metrics.horizontalAdvance(cutMark));
    }
    widest = std::max(widest, width);
    QRect selected;
    if (selection && size_t(line) >= from.line && size_t(line) <= to.line) {
      const int x1 = size_t(line) == from.line ? TextX(text, from.column) : 0;
      // A selection that goes on past this line runs one average character beyond the text, to
      // show that the line break is selected.
      const int x2 = size_t(line) == to.line ? TextX(text, to.column) : width + metrics.averageCharWidth();
      selected = QRect(left + x1, top, x2 - x1, height);
      painter.fillRect(selected, colours.brush(QPalette::Highlight));
    }
    painter.setPen(colours.color(QPalette::Text));
    // The text is drawn twice: first in the normal colour, then clipped to the selected rectangle
    // in the highlighted colour.
    painter.drawText(left, top + metrics.ascent(), text);
    if (!selected.isEmpty()) {
      painter.save();
      painter.setClipRect(selected);
      painter.setPen(colours.color(QPalette::HighlightedText));
      painter.drawText(left, top + metrics.ascent(), text);
      painter.restore();
    }
    // The caret is a one-pixel bar, drawn only while the pane has focus.
    if (hasFocus() && size_t(line) == caret_.line) {
      const int x = left + TextX(text, caret_.column);
      painter.fillRect(QRect(x, top, 1, height), colours.color(QPalette::WindowText));
    }
  }
  // The range is updated only when a wider line was painted, so ordinary repaints leave the scroll
  // bars alone.
  if (widest > widestPainted_) {
    widestPainted_ = widest;
    UpdateScrollBars();
  }
}

void ResultPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The number of rows and the viewport width both change with size, and so do both ranges.
  UpdateScrollBars();
}

// Painting takes every position from the scroll bars' values, so scrolling only needs a repaint.
void ResultPane::scrollContentsBy(int, int) { viewport()->update(); }

void ResultPane::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Line height and character widths come from the font, so both ranges are recomputed.
  if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

void ResultPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A click drops the x kept for up and down moves.
  wantedX_ = -1;
  // Shift with the click keeps the anchor and extends the selection.
  MoveCaret(HitTest(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void ResultPane::mouseMoveEvent(QMouseEvent* event) {
  // Only a drag with the left button held moves the caret and extends the selection.
  if (!(event->buttons() & Qt::LeftButton)) return;
  MoveCaret(HitTest(event->position().toPoint()), /*select=*/true);
}

void ResultPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Caret at = HitTest(event->position().toPoint());
  // Backward, WordBoundary skips separators and then the word; forward, it skips the word and then
  // separators. The selection therefore covers the word and the blanks after it.
  anchor_ = WordBoundary(at, -1);
  caret_ = WordBoundary(at, +1);
  viewport()->update();
}

void ResultPane::focusInEvent(QFocusEvent* event) {
  // Repaints so the caret appears, since paintEvent draws it only with focus.
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ResultPane::focusOutEvent(QFocusEvent* event) {
  // Repaints so the caret disappears.
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

QVariant ResultPane::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle: {
      // Gives a rectangle one pixel wide and one line high at the caret, in widget coordinates, so
      // the input method can place its window there.
      const int x = kMargin - horizontalScrollBar()->value() +
                    TextX(ShownText(int(caret_.line)), caret_.column);
      const int y = (int(caret_.line) - firstVisibleLine()) * LineHeight();
      return QRect(viewport()->mapTo(this, QPoint(x, y)), QSize(1, LineHeight()));
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      // The column is in UTF-16 units of the shown line, which is the text ImSurroundingText
      // returns.
      return int(caret_.column);
    case Qt::ImSurroundingText:
      return ShownText(int(caret_.line));
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

QColor ResultPane::CutMarkColour() const {
  // Picks the placeholder colour as seen against the pane's Base background colour.
  return ReadableOn(palette().color(QPalette::PlaceholderText), palette().color(QPalette::Base));
}

}  // namespace tallyscope::ui
