/*
 * Builds the search's found-count line through the FoundCount translation context.
 */
#include "widgets/found_count_text.h"

#include <QCoreApplication>

namespace tallyscope::ui {

QString FoundCountText(int64_t hitCount) {
  return QCoreApplication::translate("FoundCount", "共找到%1个相关文件夹或文件")
      .arg(qint64(hitCount));
}

}  // namespace tallyscope::ui
