#include "widgets/song_font.h"

#include <QStringList>

#include "widgets/interface_translation.h"

namespace tallyscope::ui {

QFont SongFont(int pixelHeight) {
  QFont font;
  // Latin text reads best in the desktop's own font.
  if (CurrentInterfaceLanguage() != InterfaceLanguage::English) {
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
  }
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace tallyscope::ui
