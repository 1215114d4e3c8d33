// The count the find and collection windows show when a search ends. In
// Chinese it is the command-line program's count line, byte for byte.
#pragma once

#include <QString>
#include <cstdint>

namespace tallyscope::ui {

QString FoundCountText(int64_t hitCount);

}  // namespace tallyscope::ui
