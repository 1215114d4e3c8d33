// The application object. Commands catch their own errors and show them in
// the standard error box; this is the last line behind them: an exception
// that still leaves an event handler is shown the same way, and the program
// goes on with the next event.
#pragma once

#include <QApplication>

namespace tallyscope::ui {

class TallyscopeApplication : public QApplication {
  Q_OBJECT

 public:
  TallyscopeApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tallyscope::ui
