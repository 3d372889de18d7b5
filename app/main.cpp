// The program entry of Quorvane: the application, its one window, the event loop.

#include <QApplication>

#include <memory>

#include "ErrorBox.h"
#include "TForm1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);  // takes Qt's own options; the rest is ignored
  std::unique_ptr<TForm1> Form1;
  RunHandler([&] { Form1 = std::make_unique<TForm1>(); });  // a failure here shows the error box
  if (!Form1) return 1;
  Form1->show();
  return QApplication::exec();
}
