// The windows speak Chinese whatever the user's locale, so the toolkit's own
// texts (OK, Yes, No, the file dialogs, "Show Details...") must too.
#pragma once

class QCoreApplication;

namespace tallyscope::ui {

// Installs Qt's zh_CN translation when it is installed (Debian's
// qt6-translations-l10n); without it the toolkit's texts stay English.
void InstallInterfaceTranslation(QCoreApplication& app);

}  // namespace tallyscope::ui
