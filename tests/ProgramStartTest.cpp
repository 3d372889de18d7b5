// The start of the window program: its command line, `Quorvane FILE`, and its icon.
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "UiTestSupport.h"
#include "engine/IntroText.h"
#include "engine/PhraseCounter.h"
#include "ui/ProgramStart.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// The pixels of `image`, premultiplied as a pixmap's are; without the file's colour data.
QByteArray Pixels(const QImage& image) {
  // Two images can hold the same picture in different formats; one common format makes their bytes
  // comparable, at four bytes a pixel and so without padding at the line ends.
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // QByteArray copies the bytes here, which it has to, because `pixels` goes when the function
  // returns.
  return {reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()};
}

QString Intro() { return QString::fromUtf8(IntroText.data(), qsizetype(IntroText.size())); }

}  // namespace

// Qt Test calls the private slots one after another; a slot named with _data fills the table whose
// rows the slot of the same name without it then runs through. The slots that open a window keep
// it in the inherited `form`, which cleanup() resets before the next row or test.
class ProgramStartTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  // One folder for the whole run, removed with this object, so files of earlier tests are still
  // there in later ones. No test may write missing.txt, which two tests rely on being absent.
  QTemporaryDir folder;

  QString WriteFile(const QString& name, const QByteArray& bytes) const {
    return WriteTestFile(folder, name, bytes);
  }

  QFileDialog* OpenDialog1() const { return Control<QFileDialog>("OpenDialog1"); }

 private slots:
  void init() { QVERIFY(folder.isValid()); }
  void cleanup() { form.reset(); }

  void asksForInformation_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("asks");
    QTest::newRow("--help") << QStringList{"Quorvane", "--help"} << true;
    QTest::newRow("-h") << QStringList{"Quorvane", "-h"} << true;
    QTest::newRow("--version after a file") << QStringList{"Quorvane", "a.txt", "--version"} << true;
    QTest::newRow("-v") << QStringList{"Quorvane", "-v"} << true;
    QTest::newRow("--help-all needs the window's application")
        << QStringList{"Quorvane", "--help-all"} << false;
    QTest::newRow("a file") << QStringList{"Quorvane", "a.txt"} << false;
    QTest::newRow("a file named --help") << QStringList{"Quorvane", "--", "--help"} << false;
    QTest::newRow("nothing") << QStringList{"Quorvane"} << false;
  }
  void asksForInformation() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, asks);
    QCOMPARE(AsksForInformation(arguments), asks);
  }

  void readCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");   // empty: none
    QTest::addColumn<QString>("error");  // what the usage message says; empty: none
    QTest::addColumn<QStringList>("left");
    QTest::newRow("nothing") << QStringList{"Quorvane"} << ""
                             << "" << QStringList{};
    QTest::newRow("a file") << QStringList{"Quorvane", "notes.txt"} << "notes.txt"
                            << "" << QStringList{};
    QTest::newRow("a file with blanks") << QStringList{"Quorvane", "my notes.txt"} << "my notes.txt"
                                        << "" << QStringList{};
    QTest::newRow("a file named like an option") << QStringList{"Quorvane", "--", "-x.txt"} << "-x.txt"
                                                 << "" << QStringList{};
    QTest::newRow("two files") << QStringList{"Quorvane", "a.txt", "b.txt"} << "a.txt"
                               << "" << QStringList{"b.txt"};
    // The first name becomes the file, the others keep their order, and the -- itself is in
    // neither.
    QTest::newRow("three files, one named like an option")
        << QStringList{"Quorvane", "a.txt", "--", "-b.txt", "c.txt"} << "a.txt"
        << "" << QStringList{"-b.txt", "c.txt"};
    QTest::newRow("an unknown option") << QStringList{"Quorvane", "--bogus"} << ""
                                       << "Unknown option 'bogus'." << QStringList{};
    // An unknown option wins over the file: the request then carries the error and no file name.
    QTest::newRow("an unknown option and a file") << QStringList{"Quorvane", "-x", "a.txt"} << ""
                                                  << "Unknown option 'x'." << QStringList{};
  }
  void readCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QStringList, left);
    const StartRequest request = ReadCommandLine(arguments);
    QCOMPARE(request.file.value_or(QString()), file);
    QCOMPARE(request.filesLeft, left);
    if (error.isEmpty()) {
      QVERIFY(request.usageError.isEmpty());
    } else {
      QVERIFY2(request.usageError.contains(error), qPrintable(request.usageError));
      QVERIFY(request.usageError.contains("[FILE]"));
      QVERIFY(request.usageError.contains("--help"));
    }
  }

  // `Quorvane FILE`: the window shows the file's text, counts it at the next Show click, and
  // OpenDialog1 remembers the file.
  void startsWithTheFileLoaded_data() {
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute path") << false;
    QTest::newRow("relative path") << true;
  }
  void startsWithTheFileLoaded() {
    QFETCH(bool, relative);
    const QString path = WriteFile("words.txt", "alpha beta gamma\r\nalpha beta delta\r\n");
    const QString cwd = QDir::currentPath();
    // The relative name means something only from inside the folder, so the working directory
    // moves there before the start.
    if (relative) QDir::setCurrent(folder.path());
    form = StartForm1({"Quorvane", relative ? "words.txt" : path});
    QVERIFY(form != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE(Memo1()->toPlainText(), QString("alpha beta gamma\nalpha beta delta"));
    // Put back only once the text has arrived: the load may open the file after StartForm1 has
    // returned, and the relative name must still resolve then.
    QDir::setCurrent(cwd);
    // The dialog holds the absolute path in both rows, also where the command line had just
    // words.txt.
    QCOMPARE(OpenDialog1()->selectedFiles(), QStringList{path});
    // Loading leaves the counts marked as out of date; counting waits for the click.
    QVERIFY(!form->Counter().CountsCurrent);
    QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
    // "alpha beta" is in both lines; "beta gamma" and "beta delta" occur once each and are left
    // out.
    QCOMPARE(ListLines(), QStringList{"alpha beta (2)"});
  }

  // The error box opens over the window, which keeps its introductory text.
  void aFileThatCannotBeReadIsReportedOverTheWindow() {
    const QString missing = folder.filePath("missing.txt");
    // Starts false because a failed check inside the lambda leaves just the lambda; the check
    // after it then ends the test as well.
    bool windowShown = false;
    const ShownBox box = RunAndCloseMessageBox([&] {
      form = StartForm1({"Quorvane", missing});
      QVERIFY(form != nullptr);
      windowShown = form->isVisible();
      // The dialog takes the name just before the load, whose box has closed by then.
      QTRY_COMPARE(OpenDialog1()->selectedFiles(), QStringList{missing});
    });
    QVERIFY(windowShown);
    QVERIFY(box.shown);
    QCOMPARE(box.text, QString("File not found."));
    QCOMPARE(Memo1()->toPlainText(), Intro());
  }

  // `Quorvane a.txt b.txt c.txt` loads a.txt; the error box then says why the others are not
  // there, which a file manager's user would not read on standard error.
  void moreFilesLoadTheFirstAndNameTheOthers() {
    const QString first = WriteFile("a.txt", "alpha beta");
    // The second name has no file behind it. Extra files are not opened, so this must not bring up
    // a "File not found." box, which the count of 1 below confirms.
    const QStringList others = {WriteFile("b.txt", "gamma"), folder.filePath("missing.txt")};
    const ShownBox box = RunAndCloseMessageBox([&] {
      form = StartForm1(QStringList{"Quorvane", first} + others);
      QVERIFY(form != nullptr);
      QTRY_COMPARE(Memo1()->toPlainText(), QString("alpha beta"));  // the box has been and gone
    });
    QVERIFY(box.shown);
    QCOMPARE(box.count, 1);
    QCOMPARE(box.text, QString("Only one file can be opened at a time."));
    QCOMPARE(box.detail, "Not opened:\n" + others.join(u'\n'));
  }

  // An unusable command line starts the window as without one.
  void anUnusableCommandLineStartsWithoutAFile() {
    // The file exists, so the introductory text staying in Memo1 shows that the bad option kept it
    // from loading, not a missing file.
    const QString path = WriteFile("words.txt", "alpha beta");
    form = StartForm1({"Quorvane", "--bogus", path});
    QVERIFY(form != nullptr);
    QVERIFY(form->isVisible());
    QCoreApplication::processEvents();  // where a queued load would run
    QCOMPARE(Memo1()->toPlainText(), Intro());
    QVERIFY(OpenDialog1()->selectedFiles().value(0) != path);
  }

  // The window's icon is the one installed for the desktop, in both rendered sizes.
  void windowIcon() {
    form = StartForm1({"Quorvane"});
    QVERIFY(form != nullptr);
    for (const int size : {48, 256}) {
      const QImage installed(QStringLiteral(QUORVANE_ICON_DIR "/%1x%1/org.quorvane.Quorvane.png").arg(size));
      QVERIFY(!installed.isNull());
      const QImage shown = form->windowIcon().pixmap(size).toImage();
      // QIcon does not enlarge a bitmap to a bigger request: with just the 48-pixel image in the
      // icon, asking for 256 would give a smaller picture and fail here.
      QCOMPARE(shown.size(), installed.size());
      QCOMPARE(Pixels(shown), Pixels(installed));
    }
  }

  // The program itself: --help and --version need no display; --help-all lists Qt's options.
  void informationOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed");
    QTest::newRow("--version") << QStringList{"--version"} << "Quorvane " QUORVANE_VERSION "\n";
    QTest::newRow("-v") << QStringList{"-v"} << "Quorvane " QUORVANE_VERSION "\n";
    QTest::newRow("--help") << QStringList{"--help"} << "[options] [FILE]";
    QTest::newRow("--help after a file") << QStringList{"notes.txt", "--help"} << "[options] [FILE]";
    // This option needs the window's application, and with the environment cleared the platform
    // has to come from the arguments.
    QTest::newRow("--help-all with Qt's -platform")
        << QStringList{"-platform", "offscreen", "--help-all"} << "-platform <platformName[:options]>";
  }
  void informationOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Taking the display variables away makes the --help and --version rows show that these are
    // answered without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QUORVANE_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(20000));
    // The exit code means something only after a normal exit, so this comes first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(output.contains(printed), qPrintable(output));
  }
};

// Supplies main(), with the application object the windows need. The moc file below has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ProgramStartTest)
#include "ProgramStartTest.moc"
