#include "cli/commands.h"
namespace tallyscope::cli {
int RunExport(const Arguments&) { return 2; }
}
