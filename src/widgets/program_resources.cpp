#include "widgets/program_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitTallyscopeQrc() { Q_INIT_RESOURCE(tallyscope); }

namespace tallyscope::ui {

void InitProgramResources() {
  static const bool done = (InitTallyscopeQrc(), true);
  (void)done;
}

QIcon ProgramIcon() {
  InitProgramResources();
  return QIcon(QStringLiteral(":/icons/tallyscope.png"));
}

}  // namespace tallyscope::ui
