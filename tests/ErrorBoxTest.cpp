/*
 * Checks the error box from its wording up to its behaviour on screen. Table-driven tests first
 * call the title and message functions directly; the later ones run handlers through RunHandler,
 * inside a helper that closes the message box and reports what it showed. Qt Test runs each data
 * slot before the test slot of the same name, which then fetches one row at a time by column name.
 */
#include "ui/ErrorBox.h"

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>

#include "UiTestSupport.h"
#include "textfile/FailureText.h"
#include "textfile/TextSource.h"

using namespace quorvane;

using Handler = std::function<void()>;
// Lets a test table hold callables: addColumn and QFETCH store values as Qt meta-types, and
// std::function is not one by itself.
Q_DECLARE_METATYPE(Handler)

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void title_data() {
    QTest::addColumn<QString>("programPath");
    QTest::addColumn<QString>("title");
    QTest::newRow("folder dropped, cut at the first dot") << "/opt/tools/MyTool.Old.exe"
                                                          << "Mytool";
    QTest::newRow("plain name") << "/usr/bin/Quorvane"
                                << "Quorvane";
    QTest::newRow("capitals after the first lowered") << "/x/QUORVANE"
                                                      << "Quorvane";
    // Only the characters after the first change case, so a lower-case initial is not raised.
    QTest::newRow("first character kept as it is") << "/x/quorvane.bin"
                                                   << "quorvane";
    // The folder has to go before the cut at the dot; in the other order this path would shrink to
    // "/x/v1" and give "v1".
    QTest::newRow("dot in a folder name is not a cut") << "/x/v1.2/Tool"
                                                       << "Tool";
    QTest::newRow("non-ASCII letters lowered too") << "/x/ÉTÉ.Exe"
                                                   << "Été";
    // The first dot is also the first character, so the cut leaves nothing.
    QTest::newRow("name starting with a dot") << "/x/.hidden"
                                              << "";
    QTest::newRow("no folder") << "Prog.exe"
                               << "Prog";
  }
  void title() {
    QFETCH(QString, programPath);
    QFETCH(QString, title);
    QCOMPARE(ErrorBoxTitle(programPath), title);
  }

  // The rows fit a rule on the last character's code: above 46 a period is added, otherwise the
  // message stays as it is. That is why "?" (63) and ":" (58) gain one while "!" (33) and ")" (41)
  // do not.
  void text_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("after a letter") << "File not found"
                                    << "File not found.";
    QTest::newRow("after a digit") << "I/O error 21"
                                   << "I/O error 21.";
    QTest::newRow("after a question mark") << "Why?"
                                           << "Why?.";
    QTest::newRow("after a colon") << "Reason:"
                                   << "Reason:.";
    // With the period row below, this pins the boundary from both sides.
    QTest::newRow("after a slash (47)") << "a/"
                                        << "a/.";
    QTest::newRow("after a non-ASCII letter") << "Straße"
                                              << "Straße.";
    QTest::newRow("not after a period (46)") << "Done."
                                             << "Done.";
    QTest::newRow("not after a hyphen (45)") << "a -"
                                             << "a -";
    QTest::newRow("not after an exclamation mark") << "Stop!"
                                                   << "Stop!";
    QTest::newRow("not after a parenthesis") << "Failed (twice)"
                                             << "Failed (twice)";
    QTest::newRow("not after a comma") << "a,"
                                       << "a,";
    QTest::newRow("not after a blank") << "Trailing "
                                       << "Trailing ";
    QTest::newRow("empty message stays empty") << ""
                                               << "";
  }
  void text() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(MessageText(message), text);
  }

  // The expected text has its closing period already added, and the detail is empty except for
  // file errors, where it is the path, a newline and the reason.
  void handlerFailureShowsTheBox_data() {
    QTest::addColumn<Handler>("failure");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    QTest::newRow("runtime error") << Handler([] { throw std::runtime_error("Cannot open"); })
                                   << "Cannot open."
                                   << "";
    // No reason is passed here, so the second detail line is the system's own text for ENOENT.
    QTest::newRow("file error") << Handler([] { throw FileError(ENOENT, "File not found", "/no/notes.txt"); })
                                << "File not found."
                                << "/no/notes.txt\nNo such file or directory";
    // A reason given by the thrower takes the place of the system's text for the error number.
    QTest::newRow("file error with its own reason")
        << Handler([] { throw FileError(ETIMEDOUT, "I/O error 110", "/tmp/pipe", "Nothing arrived."); })
        << "I/O error 110."
        << "/tmp/pipe\nNothing arrived.";
    QTest::newRow("out of memory") << Handler([] { throw std::bad_alloc(); }) << "Out of memory."
                                   << "";
    QTest::newRow("message ending in a period") << Handler([] { throw std::logic_error("Bad."); }) << "Bad."
                                                << "";
  }
  void handlerFailureShowsTheBox() {
    QFETCH(Handler, failure);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    // These flags bracket the throw, showing that the handler started and that it did not resume
    // after the box closed.
    bool before = false;
    bool after = false;
    // A modal box blocks its caller until it is dismissed, so the helper has to close it for the
    // checks below to be reached.
    const ShownBox box = RunAndCloseMessageBox([&] {
      RunHandler([&] {
        before = true;
        failure();
        after = true;
      });
    });
    QVERIFY(box.shown);
    // Depends on the name of the test executable; renaming it changes the expected title.
    QCOMPARE(box.title, QString("Errorboxtest"));  // this test program's file name
    QCOMPARE(box.text, text);
    QCOMPARE(box.detail, detail);
    QVERIFY2(box.width >= ErrorBoxMinimumWidth, qPrintable(QString::number(box.width)));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(before);  // what the handler did stays
    QVERIFY(!after);  // the rest of it is abandoned
    // No modal widget may remain, or it would carry over into the next row.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void handlerThatSucceedsShowsNothing() {
    bool ran = false;
    const ShownBox box = RunAndCloseMessageBox([&] { RunHandler([&] { ran = true; }); });
    QVERIFY(ran);
    QVERIFY(!box.shown);
  }
};

QTEST_MAIN(ErrorBoxTest)
#include "ErrorBoxTest.moc"
