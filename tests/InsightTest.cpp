// Hiding phrases of common words, every occurrence highlighted and counted, the contexts window.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include "UiTestSupport.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// Edits the common words in CommonWordsDlg as a user would.
struct DialogSteps {
  bool retype = false;  // replace the words by `words`
  QString words;
  bool restoreDefaults = false;
  bool ok = true;  // OK or Cancel
};

}  // namespace

Q_DECLARE_METATYPE(DialogSteps)

class InsightTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  static QPushButton* ButtonOf(QDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == text) return button;
    }
    qFatal("no button %s", qPrintable(text));
  }

  // Opens CommonWordsDlg with CommonWordsBtn and takes `steps` in it; returns the words it showed.
  QString EditCommonWords(const DialogSteps& steps) {
    QString shown;
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->objectName() != "CommonWordsDlg" || opened) return;
      opened = true;
      auto* memo = dialog->findChild<QPlainTextEdit*>("CommonWordsMemo");
      shown = memo->toPlainText();
      if (steps.retype) {
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        const QStringList lines = steps.words.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
          if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
          QTest::keyClicks(memo, lines[i]);
        }
      }
      if (steps.restoreDefaults) QTest::mouseClick(ButtonOf(dialog, "Restore defaults"), Qt::LeftButton);
      QTest::mouseClick(ButtonOf(dialog, steps.ok ? "OK" : "Cancel"), Qt::LeftButton);
    });
    poll.start();
    Click("CommonWordsBtn");
    return opened ? shown : QStringLiteral("(the dialog did not open)");
  }

  QString Found() const { return Control<QLabel>("FoundLbl")->text(); }
  int SelectionStart() const { return Memo1()->textCursor().selectionStart(); }

  void DoubleClickLine(const QString& line) const {
    const QAbstractItemModel* model = ListBox1()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() != line) continue;
      const QPoint at = ListBox1()->visualRect(model->index(row, 0)).center();
      QTest::mouseClick(ListBox1()->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(ListBox1()->viewport(), Qt::LeftButton, {}, at);
      return;
    }
    qFatal("no list line %s", qPrintable(line));
  }

  // Opens the contexts window for `line` with Ctrl+K in the list.
  QWidget* ShowInContext(const QString& line) const {
    const QAbstractItemModel* model = ListBox1()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() == line) ListBox1()->setCurrentIndex(model->index(row, 0));
    }
    ListBox1()->setFocus();
    QTest::keyClick(ListBox1(), Qt::Key_K, Qt::ControlModifier);
    return form->findChild<QWidget*>("ContextWnd");
  }

  static QStringList Rows(QWidget* window) {
    const QAbstractItemModel* model = window->findChild<QTableView*>("ContextRows")->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
      rows << cells.join(u'|');
    }
    return rows;
  }

 private slots:
  void init() { QVERIFY(OpenForm()); }
  void cleanup() { form.reset(); }

  void commonWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<DialogSteps>>("edits");
    QTest::addColumn<QStringList>("shown");
    const QString ring = "of the Ring. It was a day. the stock market";
    const QStringList ringKept = {"a day (1)", "stock market (1)", "the Ring (1)", "the stock (1)"};
    QTest::newRow("built-in list") << ring << QList<DialogSteps>{} << ringKept;
    QTest::newRow("case variants") << "OF THE Ring. Of The end" << QList<DialogSteps>{{true, "of THE"}}
                                   << QStringList{"The end (1)", "THE Ring (1)"};
    QTest::newRow("several words to a line")
        << "x y. y z. z x. x w" << QList<DialogSteps>{{true, "  x y\n\nz  "}} << QStringList{"x w (1)"};
    QTest::newRow("non-ASCII words") << "über die Straße. ÜBER DIE STRASSE. die Brücke"
                                     << QList<DialogSteps>{{true, "Über\ndie\nstrasse"}}
                                     << QStringList{"die Brücke (1)"};
    QTest::newRow("one common word repeated")
        << "the the the. the x" << QList<DialogSteps>{} << QStringList{"the x (1)"};
    QTest::newRow("an empty list") << "of the" << QList<DialogSteps>{{true, ""}} << QStringList{"of the (1)"};
    QTest::newRow("restore defaults")
        << ring << QList<DialogSteps>{{true, "stock"}, {false, "", true}} << ringKept;
    QTest::newRow("cancel keeps the list")
        << "of the. x y" << QList<DialogSteps>{{true, "x y", false, false}} << QStringList{"x y (1)"};
  }
  void commonWords() {
    QFETCH(QString, text);
    QFETCH(QList<DialogSteps>, edits);
    QFETCH(QStringList, shown);
    for (const DialogSteps& steps : edits) EditCommonWords(steps);
    Click("CommonWordsChk");
    ShowAllPhrasesOf(text);
    QCOMPARE(ListLines(), shown);
  }

  void dialogShowsTheWordsInUse() {
    const QString defaults = EditCommonWords({false, "", false, false});
    QVERIFY(defaults.startsWith("a\nan\nthe\n"));
    const int count = defaults.split('\n').size();
    QVERIFY2(count >= 150 && count <= 250, qPrintable(QString::number(count)));
    EditCommonWords({true, "of  the\nit"});
    QCOMPARE(EditCommonWords({false, "", false, false}), QString("of\nthe\nit"));
    QCOMPARE(EditCommonWords({false, "", true, false}), QString("of\nthe\nit"));  // restored, then cancelled
    // Kept across file loads, as the delimiters are.
    Memo1()->clear();
    QCOMPARE(EditCommonWords({false, "", false, false}), QString("of\nthe\nit"));
  }

  // The box, like the sort order, is read at the Show click; it never brings a count.
  void boxIsReadAtTheShowClick() {
    ShowAllPhrasesOf("of the x y");
    const QStringList all = {"of the (1)", "the x (1)", "x y (1)"};
    QCOMPARE(ListLines(), all);
    Click("CommonWordsChk");
    QCOMPARE(ListLines(), all);
    Click("Show2Btn");
    QCOMPARE(ListLines(), (QStringList{"the x (1)", "x y (1)"}));
    QVERIFY(form->Counter().CountsCurrent);
    Control<QLineEdit>("ListFilterEdt")->setText("x");
    QCOMPARE(ListLines(), (QStringList{"the x (1)", "x y (1)"}));
    Control<QLineEdit>("ListFilterEdt")->setText("y");
    QCOMPARE(ListLines(), QStringList{"x y (1)"});
    QCOMPARE(Control<QLabel>("ListInfoLbl")->text(), QString("2-word phrases: 1 of 2"));
    Click("CommonWordsChk");
    QCOMPARE(ListLines(), QStringList{"x y (1)"});
    Click("Show2Btn");
    QCOMPARE(Control<QLabel>("ListInfoLbl")->text(), QString("2-word phrases: 1 of 3"));
  }

  // "a a" occurs three times in "a a a a", overlapping; F3 and Shift+F3 step and wrap.
  void foundLabelSteps() {
    ShowAllPhrasesOf("a a a a");
    QCOMPARE(Found(), QString());
    DoubleClickLine("a a (3)");
    QCOMPARE(Found(), QString("Occurrence 1 of 3"));
    QCOMPARE(SelectionStart(), 0);
    const QList<QPair<bool, int>> steps = {{false, 2}, {false, 4}, {false, 0},
                                           {true, 4},  {true, 2},  {true, 0}};
    for (const auto& [backward, start] : steps) {
      QTest::keyClick(ListBox1(), Qt::Key_F3, backward ? Qt::ShiftModifier : Qt::NoModifier);
      QCOMPARE(SelectionStart(), start);
      QCOMPARE(Found(), QString("Occurrence %1 of 3").arg(start / 2 + 1));
      QCOMPARE(Memo1()->textCursor().selectedText(), QString("a a"));
    }
    // An edit forgets the positions; F3 finds them anew in the new text.
    QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Memo1(), " a");
    QCOMPARE(Found(), QString());
    QTest::keyClick(Memo1(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_F3);
    QCOMPARE(Found(), QString("Occurrence 1 of 4"));
    // Gone from the text: nothing selected, nothing to say.
    Memo1()->setPlainText("b b");
    QTest::keyClick(Memo1(), Qt::Key_F3);
    QCOMPARE(Found(), QString());
    QVERIFY(!Memo1()->textCursor().hasSelection());
  }

  // The occurrences in view other than the selected one are highlighted, also after a scroll.
  void highlightsFollowTheView() {
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QString("line %1 of the text").arg(i);
    ShowAllPhrasesOf(lines.join('\n'));
    DoubleClickLine("of the (200)");
    QCOMPARE(SelectionStart(), 7);
    const auto check = [&] {
      const QRect view = Memo1()->viewport()->rect();
      const int top = Memo1()->cursorForPosition(view.topLeft()).position();
      const int bottom = Memo1()->cursorForPosition(view.bottomRight()).position();
      const QString text = Memo1()->toPlainText();
      QList<int> expected;
      for (qsizetype at = text.indexOf("of the"); at >= 0; at = text.indexOf("of the", at + 1)) {
        if (at + 6 > top && at <= bottom && at != SelectionStart()) expected << int(at);
      }
      QList<int> highlighted;
      for (const QTextEdit::ExtraSelection& s : Memo1()->extraSelections()) {
        QCOMPARE(s.cursor.selectedText(), QString("of the"));
        highlighted << s.cursor.selectionStart();
      }
      QVERIFY(expected.size() > 10);
      QCOMPARE(highlighted, expected);
    };
    check();
    Memo1()->verticalScrollBar()->setValue(Memo1()->verticalScrollBar()->maximum() / 2);
    QTRY_VERIFY(!Memo1()->extraSelections().isEmpty() &&
                Memo1()->extraSelections().first().cursor.selectionStart() > 1000);
    check();
    // Another phrase drops them, and so does an edit.
    DoubleClickLine("line 0 (1)");
    QVERIFY(Memo1()->extraSelections().isEmpty());
    DoubleClickLine("of the (200)");
    QVERIFY(!Memo1()->extraSelections().isEmpty());
    QTest::keyClicks(Memo1(), "x");
    QVERIFY(Memo1()->extraSelections().isEmpty());
  }

  void contextRows() {
    const auto w = [](int n) { return QString("w").repeated(n); };
    const QString text =
        "x of the y\nthe end of\nthe year. " + w(62) + " 1 2 3 4 of the " + QString("z").repeated(70);
    ShowAllPhrasesOf(text);
    QWidget* window = ShowInContext("of the (3)");
    QVERIFY(window != nullptr);
    QVERIFY(window->isWindow() && window->isVisible() && !window->isModal());
    QCOMPARE(window->windowTitle(), QString("Contexts of ‘of the’"));
    QCOMPARE(window->findChild<QLabel*>("ContextInfoLbl")->text(), QString("3 occurrences"));
    QCOMPARE(Rows(window), (QStringList{
                               "x |of the| y the end of the year. " + w(36),
                               "x of the y the end |of the| year. " + w(53),
                               w(51) + " 1 2 3 4 |of the| " + QString("z").repeated(59),
                           }));
    const QTableView* view = window->findChild<QTableView*>("ContextRows");
    const QModelIndex first = view->model()->index(0, 0);
    QCOMPARE(first.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    QVERIFY(view->model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!view->model()->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
    // Every character of the rows' font takes the same width, whatever QFontInfo::fixedPitch
    // says: it calls Noto Sans Mono, whose glyphs are all as wide, not fixed-pitch.
    const QFontMetricsF metrics(view->font());
    for (const QChar c : QString("W."))
      QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(u'i'));
  }

  void rowChoosesItsOccurrence() {
    ShowAllPhrasesOf("of the a. of the b. OF THE c");
    QWidget* window = ShowInContext("of the (3)");
    QTableView* view = window->findChild<QTableView*>("ContextRows");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QModelIndex third = view->model()->index(2, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    QCOMPARE(SelectionStart(), 20);
    QCOMPARE(Memo1()->textCursor().selectedText(), QString("OF THE"));
    QCOMPARE(Found(), QString("Occurrence 3 of 3"));
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(SelectionStart(), 10);
    QCOMPARE(Found(), QString("Occurrence 2 of 3"));
    // F3 in the main window goes on from the occurrence chosen.
    form->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    ListBox1()->setFocus();
    QTest::keyClick(ListBox1(), Qt::Key_F3);
    QCOMPARE(SelectionStart(), 20);
  }

  // A load replaces the text as an edit does, also when the file is empty and nothing is
  // inserted: the selected occurrence is forgotten and the contexts window goes stale.
  void aLoadForgetsTheOccurrences_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("another text") << QByteArray("of the c. of the d");
    QTest::newRow("an empty file") << QByteArray();
  }
  void aLoadForgetsTheOccurrences() {
    QFETCH(QByteArray, file);
    ShowAllPhrasesOf("of the a. of the b");
    DoubleClickLine("of the (2)");
    QCOMPARE(Found(), QString("Occurrence 1 of 2"));
    QWidget* window = ShowInContext("of the (2)");
    QVERIFY(window != nullptr);
    const QTemporaryDir folder;
    const QString path = WriteTestFile(folder, "loaded.txt", file);
    const ShownBox box = RunAndCloseMessageBox([&] {
      QVERIFY(SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(path)}));
      QCoreApplication::processEvents();  // the load runs once the drop is over
    });
    QVERIFY2(!box.shown, qPrintable(box.text));
    QCOMPARE(Memo1()->toPlainText(), QString::fromUtf8(file));
    QCOMPARE(Found(), QString());
    QVERIFY(window->findChild<QLabel*>("ContextInfoLbl")->text().contains("The text has changed"));
  }

  // After an edit the rows no longer lead into the text: the window says so and stops jumping.
  void contextGoesStaleAfterAnEdit() {
    ShowAllPhrasesOf("of the a. of the b");
    QWidget* window = ShowInContext("of the (2)");
    QTableView* view = window->findChild<QTableView*>("ContextRows");
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(Memo1(), "so ");
    QVERIFY(window->findChild<QLabel*>("ContextInfoLbl")->text().contains("The text has changed"));
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!Memo1()->textCursor().hasSelection());
    QCOMPARE(Found(), QString());
    QCOMPARE(Rows(window).size(), 2);  // still there to read
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(form->findChild<QWidget*>("ContextWnd") == nullptr);  // closed and gone
  }
};

QTEST_MAIN(InsightTest)
#include "InsightTest.moc"
