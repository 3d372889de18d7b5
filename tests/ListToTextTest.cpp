// From a line of the phrase list to the text: finding occurrences, copying, dropping files.
#include "UiTestSupport.h"
#include "engine/PhraseCounter.h"
#include "ui/TForm1.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace quorvane;

// Each test, and each data row, gets a form of its own from init, so cursor, list and delimiters
// never carry over.
class ListToTextTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  // Puts `text` into Memo1 and lists its 2-word phrases, single ones too.
  void ShowPhrasesOf(const QString& text) const {
    Memo1()->setPlainText(text);
    auto* filter = Control<QAbstractButton>("CheckBox1");
    // Clicked near the left edge because a Qt check box reacts on its box and label, which need
    // not reach the middle of the widget, where QTest clicks by default. The box must end up
    // unchecked, or phrases counted once would be missing from the list.
    if (filter->isChecked()) QTest::mouseClick(filter, Qt::LeftButton, {}, QPoint(6, filter->height() / 2));
    QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
  }

  // Matches the whole shown line with its count, such as "of the (3)". A line that is not there
  // ends the program, so callers never get an invalid index.
  QModelIndex RowOf(const QString& line) const {
    const QAbstractItemModel* model = ListBox1()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() == line) return model->index(row, 0);
    }
    qFatal("no list line %s", qPrintable(line));
  }

  void PlaceCursor(int position) const {
    // textCursor returns a copy, so the moved cursor has to be set back to take effect.
    QTextCursor cursor = Memo1()->textCursor();
    cursor.setPosition(position);
    Memo1()->setTextCursor(cursor);
  }

  void DoubleClick(const QString& line) const {
    // visualRect gives viewport coordinates, which is why both clicks go to the viewport and not
    // to the list itself.
    const QPoint at = ListBox1()->visualRect(RowOf(line)).center();
    QTest::mouseClick(ListBox1()->viewport(), Qt::LeftButton, {}, at);  // the first click of the two
    QTest::mouseDClick(ListBox1()->viewport(), Qt::LeftButton, {}, at);
  }

  // The selection in Memo1 as start and text, with line ends as '\n'.
  QPair<int, QString> Selection() const {
    const QTextCursor cursor = Memo1()->textCursor();
    // Qt gives a line end inside a selection as U+2029, which is turned back here so that expected
    // texts can use a plain line feed.
    return {cursor.selectionStart(), cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n')};
  }

 private slots:
  void init() { QVERIFY(OpenForm()); }
  void cleanup() { form.reset(); }

  void doubleClickFindsTheNextOccurrence_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("expectedStart");
    QTest::addColumn<QString>("expectedText");
    // "of the" starts at 2, 13 and 22, the last one across the line end. From cursor 3 the next
    // start is 13, from 15 it is 22, and from 27 the search wraps to 2.
    const QString text = "x of the y\nz Of THE w of\nthe end";
    QTest::newRow("cursor before the first") << text << "of the (3)" << 0 << 2 << "of the";
    QTest::newRow("cursor inside the first") << text << "of the (3)" << 3 << 13 << "Of THE";
    QTest::newRow("cursor between, across a line end") << text << "of the (3)" << 15 << 22 << "of\nthe";
    QTest::newRow("cursor after the last wraps") << text << "of the (3)" << 27 << 2 << "of the";
    // A comma standing alone between blanks is passed over and ends up inside the selection, while
    // in the next row the comma attached to "a" breaks the phrase, so the match is at 9.
    QTest::newRow("over a skipped delimiter") << "a , b. c a b"
                                              << "a b (2)" << 0 << 0 << "a , b";
    QTest::newRow("not across a phrase break") << "a, b and a b"
                                               << "a b (1)" << 0 << 9 << "a b";
  }
  void doubleClickFindsTheNextOccurrence() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(int, cursor);
    QFETCH(int, expectedStart);
    QFETCH(QString, expectedText);
    ShowPhrasesOf(text);
    // Placed after the text is set, because setting the text resets the cursor, and before the
    // double click, whose search starts from it.
    PlaceCursor(cursor);
    DoubleClick(line);
    QCOMPARE(Selection(), qMakePair(expectedStart, expectedText));
    // The cursor has to be left at the end of the match, with the anchor at its start.
    QCOMPARE(Memo1()->textCursor().position(), expectedStart + expectedText.size());
  }

  void enterAndF3StepThroughOccurrences() {
    // The three occurrences start at 0, 10 and 20. One that starts right at the cursor counts as
    // the next, so the first Enter selects the one at 0.
    ShowPhrasesOf("of the a. of the b. OF THE c.");
    PlaceCursor(0);
    ListBox1()->setFocus();
    ListBox1()->setCurrentIndex(RowOf("of the (3)"));
    QTest::keyClick(ListBox1(), Qt::Key_Return);
    QCOMPARE(Selection().first, 0);
    QTest::keyClick(ListBox1(), Qt::Key_Return);  // the cursor is at the end of the first
    QCOMPARE(Selection().first, 10);
    QTest::keyClick(ListBox1(), Qt::Key_F3);
    QCOMPARE(Selection(), qMakePair(20, QString("OF THE")));
    QTest::keyClick(ListBox1(), Qt::Key_F3);
    QCOMPARE(Selection().first, 0);  // wrapped to the first

    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_F3, Qt::ShiftModifier);  // back from the first wraps to the last
    QCOMPARE(Selection().first, 20);
    QTest::keyClick(Memo1(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(Selection().first, 10);
    QCOMPARE(Memo1()->toPlainText(), QString("of the a. of the b. OF THE c."));  // F3 typed nothing
  }

  void f3VisitsOverlappingOccurrences() {
    // Occurrences start at 0, 2 and 4 and overlap. After the first is selected the cursor is at 3,
    // already past the start of the second, so F3 must go on from the start of the selection to
    // reach 2.
    ShowPhrasesOf("a a a a");
    PlaceCursor(0);
    DoubleClick("a a (3)");
    QList<int> starts{Selection().first};
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(ListBox1(), Qt::Key_F3);
      starts << Selection().first;
    }
    QCOMPARE(starts, (QList<int>{0, 2, 4, 0}));
  }

  void aPhraseGoneAfterAnEditSelectsNothing() {
    ShowPhrasesOf("of the end");
    // Typed with keys to edit the text in place after the count; the cursor ends up behind "of",
    // where the x breaks the only occurrence.
    QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_Right);
    QTest::keyClick(Memo1(), Qt::Key_Right);
    QTest::keyClicks(Memo1(), "x");  // "ofx the end": counts not yet redone, the list unchanged
    PlaceCursor(0);
    DoubleClick("of the (1)");
    QVERIFY(!Memo1()->textCursor().hasSelection());
    QCOMPARE(Memo1()->toPlainText(), QString("ofx the end"));
  }

  void occurrencesFollowTheDelimitersOfTheCount() {
    // Set before the count, which takes its delimiters from this field.
    Control<QLineEdit>("DelimsEdt")->setText("");  // from now on only blanks separate words
    ShowPhrasesOf("a, b. a, b");
    // One past the start of the only match, so the search has to wrap to find it at 0.
    PlaceCursor(1);
    DoubleClick("a, b. (1)");
    QCOMPARE(Selection(), qMakePair(0, QString("a, b.")));
  }

  void copyAndCopyAll() {
    ShowPhrasesOf("b c. a b. a b.");
    ListBox1()->setFocus();
    ListBox1()->setCurrentIndex(RowOf("b c (1)"));
    QTest::keyClick(ListBox1(), Qt::Key_C, Qt::ControlModifier);
    // A single copied line has no line end, whereas Copy all below ends every line with one.
    QCOMPARE(QApplication::clipboard()->text(), QString("b c (1)"));

    // The actions are told apart by position, so their order is part of what is checked.
    const QList<QAction*> menu = ListBox1()->actions();
    QCOMPARE(ListBox1()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(menu.size(), 4);
    QCOMPARE(menu[0]->text(), QString("Copy"));
    QCOMPARE(menu[1]->text(), QString("Copy all"));
    QCOMPARE(menu[2]->text(), QString("Save list as…"));
    QCOMPARE(menu[3]->text(), QString("Show in context…"));
    menu[1]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("a b (2)\nb c (1)\n"));
  }

  void droppedFileLoads() {
    QTemporaryDir folder;
    const QString path = folder.filePath("dropped.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The CRLF must load as one line end, and the final line feed must not add an empty line.
    file.write("one two\r\nthree four\n");
    // Closed before the drop so that the bytes are on disk when the form reads them.
    file.close();
    ShowPhrasesOf("old text here");

    QVERIFY(SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(path)}));
    // Waits, since the load may finish after the drop has returned.
    QTRY_COMPARE(Memo1()->toPlainText(), QString("one two\nthree four"));  // not the file's address
    // The old list belongs to the replaced text, so it is emptied and the counts are no longer
    // current.
    QCOMPARE(ListBox1()->model()->rowCount(), 0);
    QVERIFY(!form->Counter().CountsCurrent);
    QCOMPARE(form->findChild<QFileDialog*>("OpenDialog1")->selectedFiles(), QStringList{path});

    const QString other = folder.filePath("other.txt");
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.write("five six");
    otherFile.close();
    QVERIFY(
        SendDrop(Control<QPushButton>("Show3Btn"), {QUrl::fromLocalFile(other)}));  // anywhere on the window
    QTRY_COMPARE(Memo1()->toPlainText(), QString("five six"));
  }

  void dropsThatAreNotOneLocalFileChangeNothing_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.txt"),
                                              QUrl::fromLocalFile("/tmp/b.txt")};
    QTest::newRow("web address") << QList<QUrl>{QUrl("https://example.org/a.txt")};
  }
  void dropsThatAreNotOneLocalFileChangeNothing() {
    QFETCH(QList<QUrl>, urls);
    ShowPhrasesOf("old text here");
    const int rows = ListBox1()->model()->rowCount();
    // The text pane and the delimiter field are Qt text widgets that can take drops themselves and
    // would insert the addresses as text, so they are tried as well as the bare form.
    for (QWidget* target : {Memo1()->viewport(), static_cast<QWidget*>(Control<QLineEdit>("DelimsEdt")),
                            static_cast<QWidget*>(form.get())}) {
      QVERIFY(!SendDrop(target, urls));
    }
    // Gives a load that was wrongly queued by a drop the chance to run before the state is
    // compared.
    QCoreApplication::processEvents();
    QCOMPARE(Memo1()->toPlainText(), QString("old text here"));
    QCOMPARE(Control<QLineEdit>("DelimsEdt")->text(), QString(" . , ? : - = { } [ ] ( ) > < ;"));
    QCOMPARE(ListBox1()->model()->rowCount(), rows);
    QVERIFY(form->Counter().CountsCurrent);
  }
};

QTEST_MAIN(ListToTextTest)
#include "ListToTextTest.moc"
