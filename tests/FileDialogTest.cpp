// The window's file dialogs: any folder listed without reading a file of it, and nothing
// left behind in memory by showing them.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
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

  static void BothDialogs() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("OpenDialog1") << "OpenDialog1";
    QTest::newRow("SaveDialog1") << "SaveDialog1";
  }

 private slots:
  void init() { QVERIFY(OpenForm()); }
  void cleanup() { form.reset(); }

  // A file whose name says nothing of its type: Qt's own dialog would read its start, on the
  // GUI thread, and a read of /proc/kmsg waits for the next kernel message, for good.
  void theDialogsTypeFilesByTheirNames_data() { BothDialogs(); }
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

  // Qt's file list gives its header a new blank image at every paint, and each leaves a key in
  // the pixmap cache for good: a long session's memory grew with every dialog shown.
  void theHeaderKeepsOneIcon_data() { BothDialogs(); }
  void theHeaderKeepsOneIcon() {
    QFETCH(QString, dialog);
    const QAbstractItemModel* files =
        Control<QFileDialog>(qPrintable(dialog))->findChild<QTreeView*>("treeView")->model();
    const auto headerIcon = [files] {
      return files->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
    };
    QVERIFY(!headerIcon().isNull());
    QCOMPARE(headerIcon().cacheKey(), headerIcon().cacheKey());
  }
};

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
