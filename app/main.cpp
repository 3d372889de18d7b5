// The program entry of Quorvane: the command line, the application, its one window, the
// event loop.

#include <QApplication>
#include <QStringList>
#include <memory>

#include "app/ProcessSetup.h"
#include "ui/ProgramStart.h"
#include "ui/TForm1.h"

using namespace quorvane;

int main(int argc, char* argv[]) {
  ReturnLargeBlocksToTheSystem();
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (AsksForInformation(arguments)) {
    const QCoreApplication withoutDisplay(argc, argv);
    PrintInformation(QCoreApplication::arguments());
  }

  QApplication application(argc, argv);  // takes Qt's own options out of the arguments
  const std::unique_ptr<TForm1> Form1 = StartForm1(QCoreApplication::arguments());
  if (!Form1) return 1;
  return QApplication::exec();
}
