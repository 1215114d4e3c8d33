#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tallyscope"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("TallyscopeV4.0"));
  window.resize(633, 492);
  window.show();
  return app.exec();
}
