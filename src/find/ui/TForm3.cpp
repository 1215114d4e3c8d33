#include "find/ui/TForm3.h"

TForm3::TForm3(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
               QWidget* parent)
    : QWidget(parent, Qt::Window) {
  (void)openDialogFileName;
  (void)commandLineTreeFile;
  setWindowTitle(QStringLiteral("查找文件"));
  resize(570, 352);
}
