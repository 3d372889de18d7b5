#include "ui/ErrorBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "textfile/FailureText.h"
#include "textfile/TextSource.h"

QString ErrorBoxTitle(const QString& programPath) {
  const QString name = QFileInfo(programPath).fileName();
  const QString stem = name.left(name.indexOf(u'.'));
  return stem.left(1) + stem.mid(1).toLower();
}

QString FileErrorDetail(const QString& path, const QString& reason) {
  return QDir::toNativeSeparators(path) + u'\n' + reason;
}

void ShowErrorBox(const QString& message, const QString& detail) {
  QMessageBox box(QMessageBox::Critical, ErrorBoxTitle(QCoreApplication::applicationFilePath()),
                  MessageText(message), QMessageBox::Ok);
  box.setInformativeText(detail);
  // QMessageBox sizes itself to its text and ignores a minimum width; a spacer across its
  // grid keeps it wide enough that window managers show the whole title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(ErrorBoxMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

bool AskToDiscardEdits(QWidget* window, const QString& question) {
  QMessageBox box(QMessageBox::Warning, ErrorBoxTitle(QCoreApplication::applicationFilePath()), question,
                  QMessageBox::Discard | QMessageBox::Cancel, window);
  box.setObjectName(QStringLiteral("DiscardBox"));
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::WindowModal);
  box.setEnabled(true);  // also over a window whose controls long work has turned off
  return box.exec() == QMessageBox::Discard;
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const FileError& e) {
    ShowErrorBox(QString::fromUtf8(e.what()), FileErrorDetail(e.Path(), e.Reason()));
  } catch (...) {  // nothing may unwind into Qt
    ShowErrorBox(CurrentFailureMessage());
  }
}
