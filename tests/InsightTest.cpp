// Hiding phrases of common words, every occurrence highlighted and counted, the contexts window.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

#include "UiTestSupport.h"
#include "engine/PhraseCounter.h"
#include "ui/DispersionPlot.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// Edits the common words in CommonWordsDlg as a user would.
struct DialogSteps {
  // When false, `words` is ignored and the memo keeps what it showed.
  bool retype = false;  // replace the words by `words`
  // Typed line by line, split at '\n'. An empty string leaves the memo empty, which stands for a
  // list without words.
  QString words;
  // Carried out after any retyping, so with both set the defaults replace what was typed.
  bool restoreDefaults = false;
  bool ok = true;  // OK or Cancel
};

}  // namespace

// Lets QList<DialogSteps> be a test data column. The macro specializes a Qt template, so it has to
// stand outside the namespace, and before the first use of the type in addColumn.
Q_DECLARE_METATYPE(DialogSteps)

class InsightTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  // Compares the whole label, so callers must pass it exactly as shown. A missing button ends the
  // run through qFatal, which is why callers click the result without a null check.
  static QPushButton* ButtonOf(QDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == text) return button;
    }
    qFatal("no button %s", qPrintable(text));
  }

  // Opens CommonWordsDlg with CommonWordsBtn and takes `steps` in it; returns the words it showed.
  QString EditCommonWords(const DialogSteps& steps) {
    QString shown;
    // Set at the first tick that finds the dialog. It keeps later ticks from repeating the steps
    // and tells at the end whether the dialog came up at all.
    bool opened = false;
    // The click on CommonWordsBtn below does not return while the dialog is open, so the dialog
    // has to be worked from a timer that fires inside its event loop.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->objectName() != "CommonWordsDlg" || opened) return;
      opened = true;
      auto* memo = dialog->findChild<QPlainTextEdit*>("CommonWordsMemo");
      // Read before any step, so the caller gets the words the dialog opened with and not the ones
      // typed now. To see the effect of an edit, open the dialog again.
      shown = memo->toPlainText();
      if (steps.retype) {
        memo->setFocus();
        // Select all and delete, so that the typed words replace the old ones and are not added to
        // them.
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        const QStringList lines = steps.words.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
          // Return goes between lines only: "Über\ndie\nstrasse" takes two, and a single word
          // none.
          if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
          QTest::keyClicks(memo, lines[i]);
        }
      }
      if (steps.restoreDefaults) QTest::mouseClick(ButtonOf(dialog, "Restore defaults"), Qt::LeftButton);
      // One of the two buttons must be clicked on every path, or the dialog would stay open and
      // Click would not return.
      QTest::mouseClick(ButtonOf(dialog, steps.ok ? "OK" : "Cancel"), Qt::LeftButton);
    });
    // Must run before the click, since nothing after the click executes until the dialog has
    // closed.
    poll.start();
    Click("CommonWordsBtn");
    // The marker equals no word list, so a comparison fails with a readable reason.
    return opened ? shown : QStringLiteral("(the dialog did not open)");
  }

  QString Found() const { return Control<QLabel>("FoundLbl")->text(); }
  // Without a selection this is the position of the cursor.
  int SelectionStart() const { return Memo1()->textCursor().selectionStart(); }

  // `line` is the full text of the list line with its count, such as "a a (3)", so a wrong count
  // fails here too.
  void DoubleClickLine(const QString& line) const {
    const QAbstractItemModel* model = ListBox1()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() != line) continue;
      // In viewport coordinates, so the row has to be scrolled into view for the clicks to hit it.
      const QPoint at = ListBox1()->visualRect(model->index(row, 0)).center();
      // A double click with a real mouse begins with a single one, so the plain click is sent
      // first.
      QTest::mouseClick(ListBox1()->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(ListBox1()->viewport(), Qt::LeftButton, {}, at);
      return;
    }
    // Ends the whole run, not just this test, because going on would check a selection nobody
    // made.
    qFatal("no list line %s", qPrintable(line));
  }

  // Opens the contexts window for `line` with Ctrl+K in the list.
  QWidget* ShowInContext(const QString& line) const {
    // The row is made current by setCurrentIndex and not by a click, so it need not be in view.
    const QAbstractItemModel* model = ListBox1()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() == line) ListBox1()->setCurrentIndex(model->index(row, 0));
    }
    ListBox1()->setFocus();
    QTest::keyClick(ListBox1(), Qt::Key_K, Qt::ControlModifier);
    // The window is looked up by name below the form. The result is null if none opened, which
    // callers can check.
    return form->findChild<QWidget*>("ContextWnd");
  }

  static QStringList Rows(QWidget* window) {
    const QAbstractItemModel* model = window->findChild<QTableView*>("ContextRows")->model();
    // Each row becomes one string with '|' between its cells, such as "1|x |of the| y", so that
    // blanks at the edges of the contexts show up in a comparison.
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
      rows << cells.join(u'|');
    }
    return rows;
  }

  static QTableView* ContextRows(QWidget* window) { return window->findChild<QTableView*>("ContextRows"); }

  // The line column of the rows, in their order.
  static QList<int> RowLines(QWidget* window) {
    // Read from the model, so the list follows the current sort order and includes rows scrolled
    // out of view.
    const QAbstractItemModel* model = ContextRows(window)->model();
    QList<int> lines;
    for (int row = 0; row < model->rowCount(); ++row) lines << model->index(row, 0).data().toInt();
    return lines;
  }

  // Picks item `key` of ContextSortCmb as a user would, from the keyboard.
  static void SortContexts(QWidget* window, int key) {
    auto* sort = window->findChild<QComboBox*>("ContextSortCmb");
    sort->setFocus();
    // Home goes to item 0 whatever was chosen before, so `key` presses of Down land on item `key`.
    QTest::keyClick(sort, Qt::Key_Home);
    for (int i = 0; i < key; ++i) QTest::keyClick(sort, Qt::Key_Down);
    // A failure here returns from this helper only. The calling test runs on but is already marked
    // as failed.
    QCOMPARE(sort->currentIndex(), key);
  }

  // A plot `width` pixels wide of occurrences at `positions` (on lines 1, 2, ...) of a text of
  // `length` characters, drawn at `scale`.
  static QImage PlotImage(const QList<int>& positions, int length, int width, int scale) {
    // The plot takes one line number for each position. Their values do not matter to the
    // pictures, so they simply count up from 1.
    std::vector<int> lines(size_t(positions.size()));
    std::iota(lines.begin(), lines.end(), 1);
    DispersionPlot plot({positions.begin(), positions.end()}, std::move(lines), length, nullptr);
    plot.resize(width, 10);
    // The widget's size is in logical pixels and the image's in device pixels: a plot 100 wide at
    // scale 2 gives an image of 200 columns.
    QImage image(plot.size() * scale, QImage::Format_ARGB32);
    // Has to be set before rendering; otherwise the plot would be drawn at scale 1 into a corner
    // of the larger image.
    image.setDevicePixelRatio(scale);
    plot.render(&image);
    return image;
  }

 private slots:
  // Runs before every test function and every data row, so each starts with a new form and changes
  // to the common words do not carry over.
  void init() { QVERIFY(OpenForm()); }
  // Destroys the form, and with it a contexts window a test left open, since that is its child.
  void cleanup() { form.reset(); }

  void commonWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<DialogSteps>>("edits");
    QTest::addColumn<QStringList>("shown");
    const QString ring = "of the Ring. It was a day. the stock market";
    // A phrase is hidden only if all its words are common: "of the", "It was" and "was a" go,
    // while "the Ring" and "a day" stay for their one uncommon word. Periods keep "Ring It" from
    // being a phrase.
    const QStringList ringKept = {"a day (1)", "stock market (1)", "the Ring (1)", "the stock (1)"};
    QTest::newRow("built-in list") << ring << QList<DialogSteps>{} << ringKept;
    // Neither the list nor the text agrees in case, yet "OF THE" and "Of The" are both hidden.
    QTest::newRow("case variants") << "OF THE Ring. Of The end" << QList<DialogSteps>{{true, "of THE"}}
                                   << QStringList{"The end (1)", "THE Ring (1)"};
    // Blanks around the words and the empty line between them add nothing: the list is x, y and z.
    // "x w" stays because w is not in it.
    QTest::newRow("several words to a line")
        << "x y. y z. z x. x w" << QList<DialogSteps>{{true, "  x y\n\nz  "}} << QStringList{"x w (1)"};
    // Case folding makes ß equal to ss, so "strasse" in the list covers both "Straße" and
    // "STRASSE".
    QTest::newRow("non-ASCII words") << "über die Straße. ÜBER DIE STRASSE. die Brücke"
                                     << QList<DialogSteps>{{true, "Über\ndie\nstrasse"}}
                                     << QStringList{"die Brücke (1)"};
    // "the the" counts as a phrase of common words although it holds only one distinct word.
    QTest::newRow("one common word repeated")
        << "the the the. the x" << QList<DialogSteps>{} << QStringList{"the x (1)"};
    QTest::newRow("an empty list") << "of the" << QList<DialogSteps>{{true, ""}} << QStringList{"of the (1)"};
    // The second edit has to undo the first. With only "stock" as a common word, "of the" would be
    // listed.
    QTest::newRow("restore defaults")
        << ring << QList<DialogSteps>{{true, "stock"}, {false, "", true}} << ringKept;
    // "of the" stays hidden by the built-in list. Had the cancelled words been taken over, the two
    // phrases would have changed places.
    QTest::newRow("cancel keeps the list")
        << "of the. x y" << QList<DialogSteps>{{true, "x y", false, false}} << QStringList{"x y (1)"};
  }
  void commonWords() {
    QFETCH(QString, text);
    QFETCH(QList<DialogSteps>, edits);
    QFETCH(QStringList, shown);
    // The edits come before the box is ticked and the text counted, so the list is built with the
    // final words.
    for (const DialogSteps& steps : edits) EditCommonWords(steps);
    Click("CommonWordsChk");
    ShowAllPhrasesOf(text);
    QCOMPARE(ListLines(), shown);
  }

  void dialogShowsTheWordsInUse() {
    // These steps change nothing and cancel: the call just looks at the words.
    const QString defaults = EditCommonWords({false, "", false, false});
    QVERIFY(defaults.startsWith("a\nan\nthe\n"));
    const int count = defaults.split('\n').size();
    // A range and not an exact number, so that words can be added to or dropped from the built-in
    // list without touching this test.
    QVERIFY2(count >= 150 && count <= 250, qPrintable(QString::number(count)));
    // Two words on one line with a double blank come back one to a line, as the next check shows.
    EditCommonWords({true, "of  the\nit"});
    QCOMPARE(EditCommonWords({false, "", false, false}), QString("of\nthe\nit"));
    // The returned text was read before the restore, so this line shows only the state before it.
    // That Cancel dropped the restored words is proved by the next opening.
    QCOMPARE(EditCommonWords({false, "", true, false}), QString("of\nthe\nit"));  // restored, then cancelled
    // Kept across file loads, as the delimiters are.
    Memo1()->clear();
    QCOMPARE(EditCommonWords({false, "", false, false}), QString("of\nthe\nit"));
  }

  // The box, like the sort order, shows the list again at once; it never brings a count.
  void boxShowsTheListAgain() {
    // Four words give three pairs, and only "of the" consists of common words alone.
    ShowAllPhrasesOf("of the x y");
    const QStringList all = {"of the (1)", "the x (1)", "x y (1)"};
    QCOMPARE(ListLines(), all);
    Click("CommonWordsChk");
    QCOMPARE(ListLines(), (QStringList{"the x (1)", "x y (1)"}));
    // Asking for the list again must not bring the hidden phrase back.
    Click("Show2Btn");
    QCOMPARE(ListLines(), (QStringList{"the x (1)", "x y (1)"}));
    // Ticking the box and showing the list again must leave the counts valid; a recount would be
    // wasted work on a long text.
    QVERIFY(form->Counter().CountsCurrent);
    Control<QLineEdit>("ListFilterEdt")->setText("x");
    QCOMPARE(ListLines(), (QStringList{"the x (1)", "x y (1)"}));
    Control<QLineEdit>("ListFilterEdt")->setText("y");
    QCOMPARE(ListLines(), QStringList{"x y (1)"});
    // Three numbers: the lines that pass the filter, the phrases left after hiding, and all
    // phrases counted. Here the filter "y" leaves one of the two.
    QCOMPARE(Control<QLabel>("ListInfoLbl")->text(),
             QString("2-word phrases: 1 of 2 (3 counted) \u00b7 4 words"));
    Click("CommonWordsChk");
    // Unticking keeps the filter in force, so "of the" does not appear here, although the label
    // below counts it again: 1 of 3.
    QCOMPARE(ListLines(), QStringList{"x y (1)"});
    Click("Show2Btn");
    QCOMPARE(Control<QLabel>("ListInfoLbl")->text(),
             QString("2-word phrases: 1 of 3 (3 counted) \u00b7 4 words"));
  }

  // "a a" occurs three times in "a a a a", overlapping; F3 and Shift+F3 step and wrap.
  // Counts outside the list lines group their thousands; another list clears the label.
  void foundLabelGroupsThousandsAndGoesWithTheList() {
    // This gives 1,500 times "a b" and 1,499 times "b a", enough to need a thousands separator.
    // The list line itself has none.
    ShowAllPhrasesOf(QString("a b ").repeated(1500));
    DoubleClickLine("a b (1500)");
    QCOMPARE(Found(), QString("Occurrence 1 of 1,500"));
    // Stepping back from the first occurrence wraps to the last.
    QTest::keyClick(ListBox1(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(Found(), QString("Occurrence 1,500 of 1,500"));
    Click("Show3Btn");
    QCOMPARE(Found(), QString());
  }

  void foundLabelSteps() {
    ShowAllPhrasesOf("a a a a");
    QCOMPARE(Found(), QString());
    DoubleClickLine("a a (3)");
    QCOMPARE(Found(), QString("Occurrence 1 of 3"));
    QCOMPARE(SelectionStart(), 0);
    // Each entry is the direction and the position expected after the step. The occurrences start
    // at 0, 2 and 4, so the third step forward wraps to 0 and the first step back wraps to 4.
    const QList<QPair<bool, int>> steps = {{false, 2}, {false, 4}, {false, 0},
                                           {true, 4},  {true, 2},  {true, 0}};
    for (const auto& [backward, start] : steps) {
      QTest::keyClick(ListBox1(), Qt::Key_F3, backward ? Qt::ShiftModifier : Qt::NoModifier);
      QCOMPARE(SelectionStart(), start);
      // Occurrences lie two characters apart, so position 4 is number 4 / 2 + 1 = 3.
      QCOMPARE(Found(), QString("Occurrence %1 of 3").arg(start / 2 + 1));
      QCOMPARE(Memo1()->textCursor().selectedText(), QString("a a"));
    }
    // An edit forgets the positions; F3 finds them anew in the new text.
    QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
    // A fifth "a" makes four overlapping pairs.
    QTest::keyClicks(Memo1(), " a");
    QCOMPARE(Found(), QString());
    // The search starts from the cursor, which stands at the end after typing. From the start of
    // the text F3 finds the first pair.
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
    // The lines have about 20 characters each and the text about 4,000, so it does not fit the
    // view and "of the" occurs once a line.
    for (int i = 0; i < 200; ++i) lines << QString("line %1 of the text").arg(i);
    ShowAllPhrasesOf(lines.join('\n'));
    DoubleClickLine("of the (200)");
    QCOMPARE(SelectionStart(), 7);
    // Works out the expected highlights from the text and the visible range alone, independent of
    // how the form finds them.
    const auto check = [&] {
      const QRect view = Memo1()->viewport()->rect();
      const int top = Memo1()->cursorForPosition(view.topLeft()).position();
      const int bottom = Memo1()->cursorForPosition(view.bottomRight()).position();
      const QString text = Memo1()->toPlainText();
      QList<int> expected;
      for (qsizetype at = text.indexOf("of the"); at >= 0; at = text.indexOf("of the", at + 1)) {
        // An occurrence counts as visible if any of its six characters lies between the corners of
        // the view. The selected one is left out, since the selection already marks it.
        if (at + 6 > top && at <= bottom && at != SelectionStart()) expected << int(at);
      }
      QList<int> highlighted;
      for (const QTextEdit::ExtraSelection& s : Memo1()->extraSelections()) {
        QCOMPARE(s.cursor.selectedText(), QString("of the"));
        highlighted << s.cursor.selectionStart();
      }
      // Guards against a check that passes because both lists are empty or nearly so.
      QVERIFY(expected.size() > 10);
      QCOMPARE(highlighted, expected);
    };
    check();
    Memo1()->verticalScrollBar()->setValue(Memo1()->verticalScrollBar()->maximum() / 2);
    // The highlights may follow the scroll with a delay, so wait until the first one lies past
    // character 1,000, far below what was in view at the start.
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
    // A run of one letter with a known length makes it easy to see where a context is cut.
    const auto w = [](int n) { return QString("w").repeated(n); };
    const QString text =
        "x of the y\nthe end of\nthe year. " + w(62) + " 1 2 3 4 of the " + QString("z").repeated(70);
    ShowAllPhrasesOf(text);
    QWidget* window = ShowInContext("of the (3)");
    QVERIFY(window != nullptr);
    QVERIFY(window->isWindow() && window->isVisible() && !window->isModal());
    QCOMPARE(window->windowTitle(), QString("Contexts of ‘of the’"));
    QCOMPARE(window->findChild<QLabel*>("ContextInfoLbl")->text(), QString("3 occurrences"));
    // A context holds up to 60 characters and is cut inside a word if need be. In row 1 the text
    // before the run is 24 characters, which leaves 36 of the 62 w; in row 3 " 1 2 3 4 " takes 9
    // and leaves 51. Line ends show as blanks, and a phrase that runs over a line end gets the
    // number of the line it starts on.
    QCOMPARE(Rows(window), (QStringList{
                               "1|x |of the| y the end of the year. " + w(36),
                               "2|x of the y the end |of the| year. " + w(53),
                               "3|" + w(51) + " 1 2 3 4 |of the| " + QString("z").repeated(59),
                           }));
    const QTableView* view = window->findChild<QTableView*>("ContextRows");
    const QModelIndex left = view->model()->index(0, 1);
    // Right alignment puts the end of the left context next to the phrase. The mask removes the
    // vertical flags, which do not matter here.
    QCOMPARE(left.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    QVERIFY(view->model()->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!view->model()->index(0, 3).data(Qt::FontRole).value<QFont>().bold());
    // Every character of the rows' font takes the same width, whatever QFontInfo::fixedPitch
    // says: it calls Noto Sans Mono, whose glyphs are all as wide, not fixed-pitch.
    const QFontMetricsF metrics(view->font());
    // A wide and a narrow character are compared with 'i'. If their widths differed, contexts of
    // equal length would not line up.
    for (const QChar c : QString("W."))
      QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(u'i'));
  }

  // A text long enough that its line ends are counted in several shares at once.
  void lineNumbersOfALongText_data() {
    QTest::addColumn<int>("every");  // line holding the phrase, from line 3 on
    QTest::newRow("many occurrences") << 7;
    QTest::newRow("fewer occurrences than shares") << 100'000;
  }
  void lineNumbersOfALongText() {
    QFETCH(int, every);
    QStringList lines;
    QList<int> expected;
    for (int line = 1; line <= 40'000; ++line) {
      const bool holds = line % every == 3;
      if (holds) expected << line;
      // Each arg fills the lowest placeholder left, so the line number goes in first and the
      // phrase or its filler second.
      lines << QString("%1 words on a line %2 that is long enough to count")
                   .arg(line)
                   .arg(holds ? "of the" : "or a");
    }
    ShowAllPhrasesOf(lines.join('\n'));
    // Makes sure the text stays long enough for the case meant here if someone shortens the lines.
    QVERIFY(Memo1()->toPlainText().size() > 2'200'000);
    form->activateWindow();  // again, where a slow count showed its progress
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    QWidget* window = ShowInContext(QString("of the (%1)").arg(expected.size()));
    QVERIFY(window != nullptr);
    QCOMPARE(RowLines(window), expected);
  }

  void rowChoosesItsOccurrence() {
    ShowAllPhrasesOf("of the a. of the b. OF THE c");
    QWidget* window = ShowInContext("of the (3)");
    QTableView* view = window->findChild<QTableView*>("ContextRows");
    // The clicks below go to pixel positions, so the window must be laid out and on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QModelIndex third = view->model()->index(2, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    // The occurrences start at 0, 10 and 20.
    QCOMPARE(SelectionStart(), 20);
    // The selection shows the text's own spelling, although the three occurrences count as one
    // phrase.
    QCOMPARE(Memo1()->textCursor().selectedText(), QString("OF THE"));
    QCOMPARE(Found(), QString("Occurrence 3 of 3"));
    view->setCurrentIndex(view->model()->index(1, 0));
    // Return on the current row does the same as a double click.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(SelectionStart(), 10);
    QCOMPARE(Found(), QString("Occurrence 2 of 3"));
    // F3 in the main window goes on from the occurrence chosen.
    form->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    ListBox1()->setFocus();
    QTest::keyClick(ListBox1(), Qt::Key_F3);
    // From the second occurrence at 10 forward to the third at 20.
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
    // A message box would block the test, so one that appears is closed and its text kept for the
    // failure message.
    const ShownBox box = RunAndCloseMessageBox([&] {
      QVERIFY(SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(path)}));
      QCoreApplication::processEvents();  // the load runs once the drop is over
    });
    QVERIFY2(!box.shown, qPrintable(box.text));
    // For the empty file this shows that the old text is gone even though nothing took its place.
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
    // Three characters at the front shift every occurrence, so a jump by the old positions would
    // select the wrong text.
    QTest::keyClicks(Memo1(), "so ");
    QVERIFY(window->findChild<QLabel*>("ContextInfoLbl")->text().contains("The text has changed"));
    view->setCurrentIndex(view->model()->index(1, 0));
    // Return on a row must now leave the text alone: no selection and no occurrence label.
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!Memo1()->textCursor().hasSelection());
    QCOMPARE(Found(), QString());
    QCOMPARE(Rows(window).size(), 2);  // still there to read
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(view, Qt::Key_Escape);
    // The window may be deleted only after it has closed, once events are processed, so the check
    // waits for it to vanish from the form.
    QTRY_VERIFY(form->findChild<QWidget*>("ContextWnd") == nullptr);  // closed and gone
  }

  // Each tick at its occurrence's relative place, one device pixel wide and of the full ink
  // from top to bottom, at scale 1 and 2.
  void plotTicks_data() {
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QList<int>>("columns");  // in device pixels
    QTest::newRow("a pixel a character")
        << QList<int>{0, 50, 199} << 200 << 200 << 1 << QList<int>{0, 50, 199};
    // A tick's column is position * device width / length, rounded down: 5 falls in column 0, 15
    // and 16 share column 1, and 999 falls in 99.
    QTest::newRow("narrower than the text")
        << QList<int>{5, 15, 16, 999} << 1000 << 100 << 1 << QList<int>{0, 1, 99};
    QTest::newRow("wider than the text") << QList<int>{0, 9} << 10 << 100 << 1 << QList<int>{0, 90};
    QTest::newRow("scale 2") << QList<int>{0, 50, 199} << 200 << 100 << 2 << QList<int>{0, 50, 199};
    // 100 pixels at scale 2 are 200 columns for four characters, so position 1 lies at 50 and
    // position 3 at 150.
    QTest::newRow("scale 2, wider than the text") << QList<int>{1, 3} << 4 << 100 << 2 << QList<int>{50, 150};
  }
  void plotTicks() {
    QFETCH(QList<int>, positions);
    QFETCH(int, length);
    QFETCH(int, width);
    QFETCH(int, scale);
    QFETCH(QList<int>, columns);
    const QImage image = PlotImage(positions, length, width, scale);
    QCOMPARE(image.width(), width * scale);
    // Taken from the palette, so the test holds for light and dark themes alike.
    const QRgb ink = QApplication::palette().color(QPalette::WindowText).rgb();
    const QRgb base = QApplication::palette().color(QPalette::Base).rgb();
    QList<int> inked;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb top = image.pixel(x, 0);
      // A column that is not pure background counts as inked and must then have exactly the ink
      // colour. A blurred tick that spills into its neighbour fails here.
      if (top == base) continue;
      inked << x;
      QCOMPARE(top, ink);
      // With the top pixel checked, the bottom one shows that the tick spans the whole height.
      QCOMPARE(image.pixel(x, image.height() - 1), ink);
    }
    QCOMPARE(inked, columns);
  }

  // Up to 2,000 occurrences every tick is as dark as any other; beyond, a column of many
  // occurrences is darker than one of a single occurrence.
  void plotShadesDenseColumns_data() {
    QTest::addColumn<int>("occurrences");
    QTest::addColumn<bool>("shaded");
    QTest::newRow("2,000 occurrences") << 2000 << false;
    QTest::newRow("2,001 occurrences") << 2001 << true;
  }
  void plotShadesDenseColumns() {
    QFETCH(int, occurrences);
    QFETCH(bool, shaded);
    QList<int> positions;  // all but one in the first of 100 columns, the last one in the middle
    // The highest position is 3,998, while one column covers 10,000 characters, so all these land
    // in column 0.
    for (int i = 0; i < occurrences - 1; ++i) positions << 2 * i;
    // Half of the 1,000,000 characters, hence column 50 of 100.
    positions << 500'000;
    const QImage image = PlotImage(positions, 1'000'000, 100, 1);
    // A lower grey value is darker.
    const int dense = qGray(image.pixel(0, 5));
    const int single = qGray(image.pixel(50, 5));
    // Even the lightest tick has to stand out from the background, shaded or not.
    QVERIFY(single < qGray(QApplication::palette().color(QPalette::Base).rgb()));
    if (shaded) {
      QVERIFY2(dense < single, qPrintable(QString("%1, %2").arg(dense).arg(single)));
    } else {
      QCOMPARE(dense, single);
    }
  }

  void plotNamesTheLinesUnderThePointer_data() {
    QTest::addColumn<QList<int>>("positions");  // of a text of 1,000 characters, in a plot 100 pixels wide
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("tip");
    QTest::newRow("one line") << QList<int>{10, 500} << QList<int>{1, 9} << 1 << "Line 1";
    // One pixel stands for ten characters, so position 500 is at pixel 50 and the pointer at 52
    // still finds it.
    QTest::newRow("a tick two pixels away") << QList<int>{10, 500} << QList<int>{1, 9} << 52 << "Line 9";
    // A line with several occurrences is named once.
    QTest::newRow("one line, several occurrences")
        << QList<int>{10, 11, 12} << QList<int>{3, 3, 3} << 1 << "Line 3";
    // The ticks are at pixels 1, 2, 4 and 8. With the pointer at 2, the first three are within two
    // pixels and the last is not.
    QTest::newRow("several lines") << QList<int>{10, 20, 40, 80} << QList<int>{1, 2, 3, 5} << 2
                                   << "Lines 1, 2, 3";
    QList<int> many;
    QList<int> manyLines;
    for (int i = 0; i < 14; ++i) many << i, manyLines << i + 1;
    // All 14 occurrences lie in the first two pixels. Ten lines are named and the rest only
    // counted.
    QTest::newRow("many lines") << many << manyLines << 0 << "Lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 4 more";
    QTest::newRow("nothing near") << QList<int>{10, 500} << QList<int>{1, 9} << 20 << "";
  }
  void plotNamesTheLinesUnderThePointer() {
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, lines);
    QFETCH(int, x);
    QFETCH(QString, tip);
    DispersionPlot plot({positions.begin(), positions.end()}, {lines.begin(), lines.end()}, 1000, nullptr);
    plot.resize(100, 20);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // A tip left from an earlier row would otherwise be taken for this one's.
    QToolTip::hideText();
    // The event is sent directly, so the test does not depend on how long the pointer must rest
    // before a tip appears.
    QHelpEvent hover(QEvent::ToolTip, QPoint(x, 10), plot.mapToGlobal(QPoint(x, 10)));
    QApplication::sendEvent(&plot, &hover);
    // A hidden tip stands for the empty text, as in the "nothing near" row.
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
    QToolTip::hideText();
  }

  void dispersionLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    const QString line = QString("of the ") + QString("x").repeated(12);  // 20 characters with its line end
    const QString blank = QString("y").repeated(19);
    // A single occurrence has no spread to measure, so a dash replaces the number.
    QTest::newRow("one occurrence") << "of the x"
                                    << "Spread over the text: D = –";
    // Ten lines of equal length put one occurrence in each tenth of the text.
    QTest::newRow("even") << QStringList(10, line).join('\n') << "Spread over the text: D = 1.00";
    QTest::newRow("all at the start")
        << "of the of the " + QString("x ").repeated(100) << "Spread over the text: D = 0.00";
    // The values fit ten equal parts with D = 1 - V / 3, where V is the standard deviation of the
    // parts' counts divided by their mean. Counts of 1 and 0 in turn have mean 0.5 and deviation
    // 0.5, so V is 1 and D is 0.67. Both occurrences in the first part give V = 3 and D = 0.
    QTest::newRow("in every other part")
        << QStringList{line, blank, line, blank, line, blank, line, blank, line, blank}.join('\n')
        << "Spread over the text: D = 0.67";
  }
  void dispersionLabel() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    ShowAllPhrasesOf(text);
    // The count in the list line differs from row to row, so the line is found by its phrase.
    const QStringList lines = ListLines().filter(QRegularExpression("^of the \\("));
    QCOMPARE(lines.size(), 1);
    QWidget* window = ShowInContext(lines.constFirst());
    QCOMPARE(window->findChild<QLabel*>("DispersionLbl")->text(), label);
  }

  // A click on the plot selects the nearest occurrence in the text and its row, in text
  // order or sorted.
  void plotClickChoosesTheNearest_data() {
    QTest::addColumn<int>("sortKey");
    QTest::addColumn<double>("at");  // where along the plot, from 0 to 1
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("row");
    QTest::newRow("the first") << 0 << 0.0 << 0 << 0;
    // The text has 54 characters, so 0.42 points at about 22.7, nearer to 24 than to 13. In the
    // next row 0.58 points at about 31.3, nearer to 35 than to 24.
    QTest::newRow("nearer the third") << 0 << 0.42 << 2 << 2;
    QTest::newRow("nearer the fourth") << 0 << 0.58 << 3 << 3;
    QTest::newRow("the last") << 0 << 1.0 << 4 << 4;
    // The words to the right run e, d, c, b, a, so sorting by them reverses the rows: the second
    // occurrence moves to row 3.
    QTest::newRow("sorted by the word right") << 3 << 0.22 << 1 << 3;
  }
  void plotClickChoosesTheNearest() {
    QFETCH(int, sortKey);
    QFETCH(double, at);
    QFETCH(int, occurrence);
    QFETCH(int, row);
    const QString text =
        "a of the e\nb of the d\nc of the c\nd of the b\ne of the a";  // at 2, 13, 24, 35, 46
    ShowAllPhrasesOf(text);
    QWidget* window = ShowInContext("of the (5)");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SortContexts(window, sortKey);
    auto* plot = window->findChild<DispersionPlot*>("DispersionPlot");
    QVERIFY(plot->width() > 100);
    // At 1.0 the product is the width itself, one pixel past the plot's edge, so it is held to the
    // last column.
    const int x = std::min(plot->width() - 1, int(at * plot->width()));
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x, plot->height() / 2));
    // Each line takes 11 characters with its line end, and the phrase starts at the third.
    QCOMPARE(SelectionStart(), 2 + 11 * occurrence);
    QCOMPARE(Found(), QString("Occurrence %1 of 5").arg(occurrence + 1));
    QCOMPARE(ContextRows(window)->currentIndex().row(), row);
    // The click replaces the row selection and does not add to it.
    QCOMPARE(ContextRows(window)->selectionModel()->selectedRows().size(), 1);
  }

  // Neighbouring words compare without regard to case or accents, as phrases do; ties
  // stay in text order; a neighbour beyond the text's start or end comes first.
  void sortKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("text order") << 0 << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("1st word left") << 1 << QList<int>{1, 2, 4, 6, 5, 3};
    QTest::newRow("2nd word left") << 2 << QList<int>{1, 3, 4, 5, 6, 2};
    QTest::newRow("1st word right") << 3 << QList<int>{5, 2, 3, 4, 1, 6};
    QTest::newRow("2nd word right") << 4 << QList<int>{3, 6, 5, 2, 4, 1};
  }
  void sortKeys() {
    QFETCH(int, key);
    QFETCH(QList<int>, lines);
    ShowAllPhrasesOf(
        "of the Hotel\n"
        "zeta Alpha of the beta Echo.\n"
        "alpha delta of the Beta alpha\n"
        "(of the éclair, x\n"
        "Bravo charlie of the alpha delta\n"
        "x alpha of the Zulu bravo");
    QWidget* window = ShowInContext("of the (6)");
    SortContexts(window, 4 - key);  // from another order first
    // Ties must fall back to text order and not to the order shown before. For key 1 the rows
    // arrive as 5, 2, 3, 4, 1, 6.
    SortContexts(window, key);
    QCOMPARE(RowLines(window), lines);
  }

  // The row that was current stays current across a sort.
  void sortKeepsTheCurrentRow() {
    ShowAllPhrasesOf("a of the e\nb of the d\nc of the c\nd of the b\ne of the a");
    QWidget* window = ShowInContext("of the (5)");
    QTableView* view = ContextRows(window);
    view->setCurrentIndex(view->model()->index(1, 0));
    SortContexts(window, 3);
    QCOMPARE(view->currentIndex().row(), 3);
    // The line number proves that it is the same occurrence and not just the expected row.
    QCOMPARE(view->currentIndex().siblingAtColumn(0).data().toInt(), 2);
  }

  // The header lets the columns be resized; the left context stays right-aligned.
  void columnsResize() {
    ShowAllPhrasesOf("x of the y. z of the w");
    QWidget* window = ShowInContext("of the (2)");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTableView* view = ContextRows(window);
    QHeaderView* header = view->horizontalHeader();
    QVERIFY(header->isVisible());
    const int before = header->sectionSize(1);
    // The last pixel of the column, where the header takes a press as the start of resizing and
    // not as a click on the section.
    const int edge = header->sectionViewportPosition(1) + before - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge - 100, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 100, y));
    // The width follows the pointer pixel by pixel, 100 to the left.
    QCOMPARE(header->sectionSize(1), before - 100);
    const QModelIndex left = view->model()->index(0, 1);
    QCOMPARE(left.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
  }

  // Saved through the dialog with Ctrl+S in the window, in the view's order: CSV with a
  // byte-order mark and quoting, TSV with escapes, text as the rows show; a "%2" in the text
  // stays as it is.
  void saveContexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sortKey");
    QTest::addColumn<QString>("saved");  // the file written
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray csvHeader = "\xEF\xBB\xBFline,left,phrase,right\r\n";
    // A field is quoted only if it needs it: the left context holds a comma and quotes, which are
    // doubled, while the right one is written bare with its leading blank. Tabs stay as they are,
    // and rows end in \r\n.
    const QByteArray csv = csvHeader + "1,\"a\tb, \"\"%2\"\" \",of the, d e of the f\r\n" +
                           "2,\"a\tb, \"\"%2\"\" of the d e \",of the, f\r\n";
    QTest::newRow("CSV") << "contexts.csv" << 0 << "contexts.csv" << csv;
    QTest::newRow("no suffix: CSV") << "contexts" << 0 << "contexts.csv" << csv;
    // Here the tab inside the text is written as \t, since a real one would start a new column.
    // Quotes stay single, and lines end in \n.
    QTest::newRow("TSV") << "contexts.tsv" << 0 << "contexts.tsv"
                         << QByteArray(
                                "line\tleft\tphrase\tright\n"
                                "1\ta\\tb, \"%2\" \tof the\t d e of the f\n"
                                "2\ta\\tb, \"%2\" of the d e \tof the\t f\n");
    // The left context is padded to 60 characters so that the phrases line up: 50 blanks before
    // its 10 characters in the first row, 39 before 21 in the second.
    QTest::newRow("text") << "contexts.txt" << 0 << "contexts.txt"
                          << QByteArray(50, ' ').prepend("1  ") + "a\tb, \"%2\"   of the   d e of the f\n" +
                                 "2  " + QByteArray(39, ' ') + "a\tb, \"%2\" of the d e   of the   f\n";
    // The second occurrence has only one word to its right, and a missing neighbour sorts first.
    QTest::newRow("sorted") << "contexts.csv" << 4 << "contexts.csv"
                            << csvHeader + "2,\"a\tb, \"\"%2\"\" of the d e \",of the, f\r\n" +
                                   "1,\"a\tb, \"\"%2\"\" \",of the, d e of the f\r\n";
  }
  void saveContexts() {
    QFETCH(QString, name);
    QFETCH(int, sortKey);
    QFETCH(QString, saved);
    QFETCH(QByteArray, bytes);
    ShowAllPhrasesOf("a\tb, \"%2\" of the d\ne of the f");
    QWidget* window = ShowInContext("of the (2)");
    // The shortcut needs the contexts window to be the active one, so wait for that before sending
    // keys.
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    SortContexts(window, sortKey);
    const QTemporaryDir folder;
    QVERIFY(RunAndAnswerFileDialog(folder.filePath(name), [&] {
      QTest::keyClick(ContextRows(window), Qt::Key_S, Qt::ControlModifier);
    }));
    // The name on disk can differ from the one entered: "contexts" is saved as "contexts.csv".
    QFile file(folder.filePath(saved));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
  }

  void failedSaveShowsTheReason() {
    ShowAllPhrasesOf("of the a. of the b");
    QWidget* window = ShowInContext("of the (2)");
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    const QTemporaryDir folder;
    // Nested because the message box comes up only after the file dialog has been answered: the
    // inner helper answers the dialog and the outer one closes the box.
    const ShownBox box = RunAndCloseMessageBox([&] {
      // The folder "missing" is never created, so the file cannot be opened for writing.
      QVERIFY(RunAndAnswerFileDialog(folder.filePath("missing/contexts.csv"), [&] {
        QTest::keyClick(ContextRows(window), Qt::Key_S, Qt::ControlModifier);
      }));
    });
    QVERIFY(box.shown);
    // Only the start is compared, because the reason after the path comes from the system.
    QVERIFY2(box.text.startsWith("Cannot save " +
                                 QDir::toNativeSeparators(folder.filePath("missing/contexts.csv"))),
             qPrintable(box.text));
  }

  // Ctrl+C copies the selected rows as TSV, in the order shown.
  void copyRows_data() {
    QTest::addColumn<int>("sortKey");
    QTest::addColumn<QList<int>>("clicked");  // rows, the first clicked, the others Ctrl+clicked
    QTest::addColumn<QString>("copied");
    const QString first = "1\ta \tof the\t e b of the d c of the c\n";
    const QString second = "2\ta of the e b \tof the\t d c of the c\n";
    const QString third = "3\ta of the e b of the d c \tof the\t c\n";
    QTest::newRow("one row") << 0 << QList<int>{1} << second;
    // Row 2 is clicked before row 0, yet the copy follows the order of the rows and not of the
    // clicks.
    QTest::newRow("two rows") << 0 << QList<int>{2, 0} << first + third;
    // By the word to the right the rows run c, d, e, so rows 0 and 2 are the third and the first
    // occurrence.
    QTest::newRow("sorted") << 3 << QList<int>{0, 2} << third + first;
  }
  void copyRows() {
    QFETCH(int, sortKey);
    QFETCH(QList<int>, clicked);
    QFETCH(QString, copied);
    ShowAllPhrasesOf("a of the e\nb of the d\nc of the c");
    QWidget* window = ShowInContext("of the (3)");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SortContexts(window, sortKey);
    QTableView* view = ContextRows(window);
    for (qsizetype i = 0; i < clicked.size(); ++i) {
      const QPoint at = view->visualRect(view->model()->index(clicked[i], 2)).center();
      // The first click is plain and starts a new selection; the others hold Ctrl so that they add
      // to it.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, at);
    }
    // Emptied first, so that text from an earlier row cannot pass for a copy that never happened.
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
  }
};

// Creates the QApplication the widgets need and runs the slots. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(InsightTest)
#include "InsightTest.moc"
