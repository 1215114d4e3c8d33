#include <cstdio>

#include "cli/commands.h"

namespace tallyscope::cli {

int RunFind(const Arguments&) {
  std::fputs("tallyscope-cli: 'find' is not available in this build\n", stderr);
  return 2;
}

}  // namespace tallyscope::cli
