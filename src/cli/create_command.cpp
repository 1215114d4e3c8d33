#include <cstdio>

#include "cli/commands.h"

namespace tallyscope::cli {

int RunCreate(const Arguments&) {
  std::fputs("tallyscope-cli: 'create' is not available in this build\n", stderr);
  return 2;
}

}  // namespace tallyscope::cli
