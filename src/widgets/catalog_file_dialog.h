// The settings the open and save dialogs for tree files share: the filters
// *.KT and *.*, the default suffix "KT", the toolkit's own dialog, and no
// question before a file is replaced.
//
// The filter for tree files matches names in any letter case. Choosing a
// filter never changes the extension the user typed, and the default suffix
// is added only to a name typed without one.
#pragma once

class QFileDialog;

namespace tallyscope::ui {

void ConfigureCatalogFileDialog(QFileDialog& dialog);

}  // namespace tallyscope::ui
