// The pictures built into the program (the program icon). The widget library
// is static, so its resources are registered explicitly.
#pragma once

#include <QIcon>

namespace tallyscope::ui {

// Registers the built-in resources; safe to call more than once.
void InitProgramResources();

// The program icon (also installed for the desktop as tallyscope.png).
QIcon ProgramIcon();

}  // namespace tallyscope::ui
