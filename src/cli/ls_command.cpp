#include <cstdio>

#include "cli/commands.h"

namespace tallyscope::cli {

int RunLs(const Arguments&) {
  std::fputs("tallyscope-cli: 'ls' is not available in this build\n", stderr);
  return 2;
}

}  // namespace tallyscope::cli
