// The window's file dialogs list any folder without reading a file of it.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "UiTestSupport.h"
#include "ui/TForm1.h"

class FileDialogTest : public QObject, FormUnderTest {
  Q_OBJECT

  // The type that `dialog`'s list gives the file at `path` once it has listed it; empty
  // when it has not within 20 seconds.
  static QString ListedType(QFileDialog* dialog, const QString& path) {
    auto* files = dialog->findChild<QFileSystemModel*>();
    const QModelIndex folder = files->index(QFileInfo(path).path());
    const QString name = QFileInfo(path).fileName();
    QString type;
    const bool listed = QTest::qWaitFor(
        [&] {
          for (int row = 0; row < files->rowCount(folder) && type.isEmpty(); ++row) {
            const QModelIndex file = files->index(row, 0, folder);
            if (files->fileName(file) == name) type = files->type(file);
          }
          return !type.isEmpty();
        },
        20000);
    return listed ? type : QString();
  }

 private slots:
  void init() { QVERIFY(OpenForm()); }
  void cleanup() { form.reset(); }

  // A file whose name says nothing of its type: Qt's own dialog would read its start, on the
  // GUI thread, and a read of /proc/kmsg waits for the next kernel message, for good.
  void theDialogsTypeFilesByTheirNames_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("OpenDialog1") << "OpenDialog1";
    QTest::newRow("SaveDialog1") << "SaveDialog1";
  }
  void theDialogsTypeFilesByTheirNames() {
    QFETCH(QString, dialog);
    QTemporaryDir folder;
    const QString report = WriteTestFile(folder, "report", "%PDF-1.4\n");
    QString reportType;
    QString kmsgType;
    bool closed = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (open == nullptr || open->objectName() != dialog) return;
      poll.stop();
      open->findChild<QFileSystemModel*>()->setNameFilters({});  // every file, not the filter's
      open->setDirectory(folder.path());
      reportType = ListedType(open, report);
      auto* name = open->findChild<QLineEdit*>("fileNameEdit");
      name->setFocus();
      QTest::keyClicks(name, "/proc/");  // as the user who found the hang did
      kmsgType = ListedType(open, "/proc/kmsg");
      open->reject();
      closed = true;
    });
    poll.start();
    if (dialog == "OpenDialog1") {
      QTest::mouseClick(Control<QPushButton>("LoadBtn"), Qt::LeftButton);
    } else {
      Click("Show2Btn");
      ListBox1()->setFocus();
      QTest::keyClick(ListBox1(), Qt::Key_S, Qt::ControlModifier);
    }
    QVERIFY(closed);
    QVERIFY(!reportType.isEmpty());
    QVERIFY2(reportType != QMimeDatabase().mimeTypeForName("application/pdf").comment(),
             qPrintable(reportType));
    QVERIFY(!kmsgType.isEmpty());
  }
};

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
