#include "widgets/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace tallyscope::ui {

namespace {

double Channel(double value) {
  return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) + 0.0722 * Channel(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double t) {
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double minimum) {
  // A translucent colour (the palette's placeholder text) is judged as it
  // shows: laid over the background.
  const QColor wanted = colour.alpha() == 255 ? colour : Mix(background, colour, colour.alphaF());
  if (ContrastRatio(wanted, background) >= minimum) return wanted;
  // Towards white on a dark background, towards black on a light one; the
  // far end always reads, so the search ends.
  const QColor end = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 1; step <= 100; ++step) {
    const QColor candidate = Mix(wanted, end, step / 100.0);
    if (ContrastRatio(candidate, background) >= minimum) return candidate;
  }
  return end;
}

}  // namespace tallyscope::ui
