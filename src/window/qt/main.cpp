// The window program: one window, no command line.

#include <QApplication>
#include <clocale>

#include "platform/paths.h"
#include "window/qt/Unit1.h"

int main(int argc, char** argv) {
  // The date column follows the user's regional settings.
  std::setlocale(LC_ALL, "");
  orvelta::raiseOpenFileLimit();

  // The program takes no arguments: not even Qt's own options are passed on.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication application(qtArgc, argv);

  orvelta::TForm1 Form1;
  Form1.show();
  Form1.activateWindow();
  return application.exec();
}
