// How a comparison state looks: a colour, and a sign in an icon and a word so
// that it reads without colour too.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include "compare/catalog_comparison.h"

namespace tallyscope::ui {

// "+", "-", "~" or "=": the signs of tallyscope-cli diff.
QString StateSign(EntryState state);
// "新增", "删除", "变化" or "相同".
QString StateWord(EntryState state);
// The sign and the word: "+ 新增".
QString StateText(EntryState state);
// Green, red, blue, fitted to the application palette's background so that
// they read at 4.5:1 or better; no colour (invalid) for an unchanged entry,
// which keeps the palette's text colour.
QColor StateColour(EntryState state);
// The state's own colour, before it is fitted to the palette: what the icons
// draw on their own background. Invalid for an unchanged entry.
QColor StateBaseColour(EntryState state);
// A small square in the state's colour (grey when unchanged) with the sign in
// white. Drawn on each call: callers keep the four they use.
QIcon StateIcon(EntryState state);

// "+2 -1 ~3"; the parts that are 0 left out; empty when all are.
QString CountsText(const DifferenceCounts& counts);
// "1.12GB → 1.13GB"; a side without the entry shows "—".
QString SizeChangeText(const std::string& oldSize, const std::string& newSize);

}  // namespace tallyscope::ui
