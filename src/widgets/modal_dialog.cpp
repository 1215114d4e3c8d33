#include "widgets/modal_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace tallyscope::ui {
namespace {

// Moves a dialog to the middle of its window once it knows its size: the
// toolkit centres only dialogs whose parent was shown before, and window
// managers are free to put the rest where they like.
class CentreOnShow : public QObject {
 public:
  CentreOnShow(QDialog& dialog, QWidget* window) : QObject(&dialog), window_(window) {
    dialog.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) Centre(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  void Centre(QWidget* dialog) {
    QRect area;
    if (window_ != nullptr && window_->isVisible()) {
      area = window_->frameGeometry();
    } else if (QScreen* screen = dialog->screen()) {
      area = screen->availableGeometry();
    }
    if (!area.isValid()) return;
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(area.center());
    dialog->move(frame.topLeft());
  }

  QPointer<QWidget> window_;
};

}  // namespace

QWidget* ProgramMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("mainWindow")) return widget;
  }
  return nullptr;
}

bool ExecDialog(QDialog& dialog) {
  QWidget* window = dialog.parentWidget() != nullptr ? dialog.parentWidget()->window()
                                                     : ProgramMainWindow();
  auto* centring = new CentreOnShow(dialog, window);
  const int result = dialog.exec();
  delete centring;
  // A completion list opened by the dialog's name box is a window of its
  // own; Enter accepts the dialog without closing it, and it would take the
  // next click.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->close()) break;
  }
  return result == QDialog::Accepted;
}

}  // namespace tallyscope::ui
