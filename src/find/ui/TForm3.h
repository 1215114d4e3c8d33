// The find window: searches the open catalog's list file or the current
// results, and saves them.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  // openDialogFileName: the main window's open-dialog file name, asked on
  // every showing (it wins over the command line). commandLineTreeFile: the
  // program's first argument, or empty.
  TForm3(std::function<QString()> openDialogFileName, QString commandLineTreeFile,
         QWidget* parent = nullptr);
};
