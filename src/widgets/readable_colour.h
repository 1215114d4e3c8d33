// Coloured text that stays readable on light and dark palettes alike: the
// program's own colour where it reads well enough, else the nearest colour
// of the same hue, lighter on a dark background or darker on a light one,
// that does. "Well enough" is a contrast ratio of 4.5:1 (WCAG 2 AA for body
// text).
#pragma once

#include <QColor>

namespace tallyscope::ui {

inline constexpr double kMinimumContrast = 4.5;

// WCAG 2 contrast ratio of two opaque colours, from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// A translucent WANTED is first laid over the background.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum = kMinimumContrast);

}  // namespace tallyscope::ui
