#include "ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "FailureText.h"

QString ErrorBoxTitle(const QString& programPath) {
  const QString name = QFileInfo(programPath).fileName();
  const QString stem = name.left(name.indexOf(u'.'));
  return stem.left(1) + stem.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) { return MessageText(message); }

void ShowErrorBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, ErrorBoxTitle(QCoreApplication::applicationFilePath()),
                  ErrorBoxText(message), QMessageBox::Ok);
  box.exec();
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {  // nothing may unwind into Qt
    ShowErrorBox(CurrentFailureMessage());
  }
}
