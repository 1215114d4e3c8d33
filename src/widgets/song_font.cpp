#include "widgets/song_font.h"

#include <QStringList>

namespace tallyscope::ui {

QFont SongFont(int pixelHeight) {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace tallyscope::ui
