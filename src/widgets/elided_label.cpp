/*
 * A frame that draws its own text, eliding each line to the contents width less two pixels on each
 * side. setText and resizes refresh the tooltip, which holds the full text only while something is
 * shortened. sizeHint asks for the unshortened text and minimumSizeHint for one line only, so
 * layouts can squeeze it.
 */
#include "widgets/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyle>

namespace tallyscope::ui {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QFrame(parent), mode_(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
  // Returning early on unchanged text spares a relayout and repaint.
  if (text == text_) return;
  text_ = text;
  UpdateToolTip();
  updateGeometry();
  update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QString ElidedLabel::ShownText() const {
  const QFontMetrics metrics = fontMetrics();
  // The 4 pixels match the 2-pixel inset on each side in paintEvent; narrower contents clamp the
  // width to 0.
  const int width = std::max(contentsRect().width() - 4, 0);
  QStringList lines = text_.split(QLatin1Char('\n'));
  for (QString& line : lines) line = metrics.elidedText(line, mode_, width);
  return lines.join(QLatin1Char('\n'));
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  int width = 0;
  const QStringList lines = text_.split(QLatin1Char('\n'));
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int frame = 2 * frameWidth();
  return {width + 4 + frame, static_cast<int>(lines.size()) * metrics.height() + frame};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {2 * frameWidth(), fontMetrics().height() + 2 * frameWidth()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect().adjusted(2, 0, -2, 0), static_cast<int>(alignment_),
                   ShownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A new width can start or end the shortening, so the tooltip is decided again.
  UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() { setToolTip(ShownText() == text_ ? QString() : text_); }

}  // namespace tallyscope::ui
