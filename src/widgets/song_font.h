// The interface font: 宋体 at a character height of 13 pixels. "SimSun" is
// asked for by name; fontconfig falls back to the installed Song/Ming CJK
// font (AR PL UMing, or Noto Serif CJK). In English, the desktop's own font
// at that height.
#pragma once

#include <QFont>

namespace tallyscope::ui {

QFont SongFont(int pixelHeight = 13);

}  // namespace tallyscope::ui
