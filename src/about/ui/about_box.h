// The about window: a fixed text about the program and an OK button. Created
// hidden at start-up and shown without being modal.
#pragma once

#include <QDialog>

namespace tallyscope::ui {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace tallyscope::ui
