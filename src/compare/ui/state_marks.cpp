/*
 * Maps each EntryState to its visible marks: a sign, a translated word, the two joined, a
 * palette-fitted colour and a drawn icon. It also formats difference counts and size changes.
 * StateColour adjusts what StateBaseColour gives, while StateIcon draws with the base colour
 * directly. Each switch covers the four states and falls back to an empty value for anything else.
 */
#include "compare/ui/state_marks.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "widgets/readable_colour.h"

namespace tallyscope::ui {

QString StateSign(EntryState state) {
  switch (state) {
    case EntryState::Added:
      return QStringLiteral("+");
    case EntryState::Removed:
      return QStringLiteral("-");
    case EntryState::Changed:
      return QStringLiteral("~");
    case EntryState::Unchanged:
      return QStringLiteral("=");
  }
  // This is reached only for a value outside the four states.
  return {};
}

QString StateWord(EntryState state) {
  switch (state) {
    case EntryState::Added:
      // The "StateMarks" context groups these strings for translators.
      return QCoreApplication::translate("StateMarks", "新增");
    case EntryState::Removed:
      return QCoreApplication::translate("StateMarks", "删除");
    case EntryState::Changed:
      return QCoreApplication::translate("StateMarks", "变化");
    case EntryState::Unchanged:
      return QCoreApplication::translate("StateMarks", "相同");
  }
  return {};
}

QString StateText(EntryState state) {
  // For example, Removed gives "-" + " " + "删除", which is "- 删除".
  return StateSign(state) + QLatin1Char(' ') + StateWord(state);
}

QColor StateColour(EntryState state) {
  const QColor colour = StateBaseColour(state);
  // Unchanged stays invalid, which the model reads as "no foreground".
  if (!colour.isValid()) return colour;
  // The palette is read on each call, so a palette change applies to colours asked for afterwards.
  return ReadableOn(colour, QGuiApplication::palette().color(QPalette::Base));
}

QColor StateBaseColour(EntryState state) {
  switch (state) {
    case EntryState::Added:
      return QColor(0x1a, 0x7f, 0x37);
    case EntryState::Removed:
      return QColor(0xc6, 0x28, 0x28);
    case EntryState::Changed:
      return QColor(0x15, 0x65, 0xc0);
    case EntryState::Unchanged:
      return {};
  }
  return {};
}

QIcon StateIcon(EntryState state) {
  QIcon icon;
  // Two sizes let QIcon pick the closer pixmap, including for high-density screens.
  for (const int size : {16, 32}) {
    QPixmap pixmap(size, size);
    // The transparent fill leaves the corners outside the rounded square see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The icon carries its own background: the colours as chosen.
    const QColor colour =
        StateBaseColour(state).isValid() ? StateBaseColour(state) : QColor(0x9e, 0x9e, 0x9e);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // At 16 px the margin is 1, the square is 14 × 14 from (1, 1) and the corner radius is 3.2. At
    // 32 px every value doubles.
    const qreal margin = size / 16.0;
    painter.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin),
                            size / 5.0, size / 5.0);
    // The sign is drawn as strokes, so that it looks the same with any font.
    QPen pen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // c is the centre and r half the sign's span. At 16 px, c = 8 and r = 4.32, so a bar runs from
    // 3.68 to 12.32.
    const qreal c = size / 2.0, r = size * 0.27;
    switch (state) {
      case EntryState::Added:
        painter.drawLine(QPointF(c - r, c), QPointF(c + r, c));
        painter.drawLine(QPointF(c, c - r), QPointF(c, c + r));
        break;
      case EntryState::Removed:
        painter.drawLine(QPointF(c - r, c), QPointF(c + r, c));
        break;
      case EntryState::Changed: {
        QPainterPath wave;
        // Two cubic curves meet at the centre, forming an S-shaped tilde.
        wave.moveTo(c - r, c + r * 0.2);
        wave.cubicTo(c - r * 0.5, c - r * 0.6, c - r * 0.1, c - r * 0.2, c, c);
        wave.cubicTo(c + r * 0.1, c + r * 0.2, c + r * 0.5, c + r * 0.6, c + r, c - r * 0.2);
        painter.drawPath(wave);
        break;
      }
      case EntryState::Unchanged:
        // Two bars at ±0.4r from the centre form the equals sign.
        painter.drawLine(QPointF(c - r, c - r * 0.4), QPointF(c + r, c - r * 0.4));
        painter.drawLine(QPointF(c - r, c + r * 0.4), QPointF(c + r, c + r * 0.4));
        break;
    }
    // Painting ends before the pixmap is added to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QString CountsText(const DifferenceCounts& counts) {
  QStringList parts;
  // For example, added 2, removed 0 and changed 3 give "+2 ~3".
  if (counts.added > 0) parts << QStringLiteral("+%1").arg(counts.added);
  if (counts.removed > 0) parts << QStringLiteral("-%1").arg(counts.removed);
  if (counts.changed > 0) parts << QStringLiteral("~%1").arg(counts.changed);
  return parts.join(QLatin1Char(' '));
}

QString SizeChangeText(const std::string& oldSize, const std::string& newSize) {
  const auto side = [](const std::string& size) {
    return size.empty() ? QStringLiteral("—") : QString::fromStdString(size);
  };
  return side(oldSize) + QStringLiteral(" → ") + side(newSize);
}

}  // namespace tallyscope::ui
