#include "widgets/catalog_file_dialog.h"

#include <QFileDialog>

namespace tallyscope::ui {

void ConfigureCatalogFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The descriptions show; the patterns behind them are not for the eye.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setFileMode(QFileDialog::AnyFile);
  // On choosing a filter the dialog puts the extension of the filter's first
  // pattern in place of the typed one. The first pattern of each filter is
  // therefore one without an extension: "*/" matches no file name at all.
  dialog.setNameFilters({QStringLiteral("*.KT (*/ *.[Kk][Tt])"), QStringLiteral("*.* (*)")});
  dialog.setDefaultSuffix(QStringLiteral("KT"));
}

}  // namespace tallyscope::ui
