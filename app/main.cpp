// The program entry of Quorvane: the application, its one window, the event loop.

#include <QApplication>

#include "TForm1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);  // takes Qt's own options; the rest is ignored
  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
