// Loading text files through the window: OpenDialog1 driven as a user would, the error box.
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "TForm1.h"
#include "UiTestSupport.h"

class LoadFileTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  QTemporaryDir folder;

  QString WriteFile(const QString& name, const QByteArray& bytes) const {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  // Clicks LoadBtn and, in the dialog it opens, types `path` and presses Enter, or cancels
  // when it is empty. Returns what the error box showed, if it opened.
  ShownBox Load(const QString& path) const {
    bool taken = false;
    const ShownBox box = RunAndCloseMessageBox([&] {
      taken = RunAndAnswerFileDialog(
          path, [&] { QTest::mouseClick(Control<QPushButton>("LoadBtn"), Qt::LeftButton); });
    });
    if (!taken) qFatal("the dialog did not open or did not take %s", qPrintable(path));
    return box;
  }

  void Show2() const { QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton); }

 private slots:
  void init() {
    QVERIFY(folder.isValid());
    QVERIFY(OpenForm());
  }
  void cleanup() { form.reset(); }

  void cancellingChangesNothing() {
    Show2();
    const QString text = Memo1()->toPlainText();
    const QStringList lines = ListLines();
    QVERIFY(!Load({}).shown);
    QCOMPARE(Memo1()->toPlainText(), text);
    QCOMPARE(ListLines(), lines);
    QVERIFY(form->Counter().CountsCurrent);
  }

  void aLoadReplacesTheTextAndTheNextShowCountsIt() {
    const QString first = WriteFile("first.txt", "alpha beta\r\nalpha beta gamma\r\n");
    const QString second = WriteFile("second.txt", "one two\none two");
    Show2();
    QVERIFY(!Load(first).shown);
    QCOMPARE(Memo1()->toPlainText(), QString("alpha beta\nalpha beta gamma"));
    QVERIFY(ListLines().isEmpty());
    QVERIFY(!form->Counter().CountsCurrent);
    Show2();
    QCOMPARE(ListLines(), QStringList{"alpha beta (2)"});

    QVERIFY(!Load(second).shown);
    QCOMPARE(Memo1()->toPlainText(), QString("one two\none two"));
    Show2();
    QCOMPARE(ListLines(), QStringList{"one two (2)"});
    // The dialog opens with the file chosen last time.
    QCOMPARE(Control<QFileDialog>("OpenDialog1")->selectedFiles(), QStringList{second});
  }

  void aLoadIsCountedWithTheDelimitersAsLastRebuiltOrRebuiltNow() {
    const QString path = WriteFile("stop.txt", "stop! go on. stop! go on.");
    QVERIFY(!Load(path).shown);
    Show2();
    QCOMPARE(ListLines(), (QStringList{"go on (2)", "stop! go (2)"}));

    Control<QLineEdit>("DelimsEdt")->setText(" . , !");  // takes effect at the next count
    Show2();
    QCOMPARE(ListLines(), (QStringList{"go on (2)", "stop! go (2)"}));
    QVERIFY(!Load(path).shown);
    Show2();
    QCOMPARE(ListLines(), QStringList{"go on (2)"});
  }

  void failedLoadsShowTheFileError_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing.txt"
                                  << "File not found.";
    QTest::newRow("missing folder") << "no-such-folder/file.txt"
                                    << "Invalid filename.";
  }
  void failedLoadsShowTheFileError() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    Show2();
    QVERIFY(!ListLines().isEmpty());
    const ShownBox box = Load(folder.filePath(path));
    QVERIFY(box.shown);
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(Memo1()->toPlainText(), QString());
    QVERIFY(ListLines().isEmpty());
    QVERIFY(!form->Counter().CountsCurrent);
  }

  // The dialog opens a folder instead of choosing it; a folder can still arrive by a drop.
  void aDroppedFolderShowsTheReadError() {
    Show2();
    bool taken = false;
    const ShownBox box = RunAndCloseMessageBox([&] {
      taken = SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(folder.path())});
      QCoreApplication::processEvents();  // the load runs once the drop is over
    });
    QVERIFY(taken);
    QVERIFY(box.shown);
    QCOMPARE(box.text, QString("I/O error 21."));
    QCOMPARE(Memo1()->toPlainText(), QString());
    QVERIFY(ListLines().isEmpty());
  }
};

QTEST_MAIN(LoadFileTest)
#include "LoadFileTest.moc"
