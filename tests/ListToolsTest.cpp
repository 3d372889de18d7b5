// The window that grows and the list tools: filtering, the list's info line, saving.
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "UiTestSupport.h"
#include "engine/PhraseCounter.h"
#include "ui/PhraseLineDelegate.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// How a control follows the panel's growth: what part of the extra width it moves right and
// grows by (the left column's half, the right column's), and whether it moves or grows down.
struct Growth {
  // Finds the control by its object name and also labels failures.
  const char* name;
  // Place on the panel when the window has its first size, with the panel at 982 by 469.
  QRect first;
  bool moveRight, growLeft, growRight, moveDown, growDown;
};

// The overlap check in growth sees just the controls in this table, so one added to the panel
// needs a row here to be covered.
const Growth Controls[] = {
    {"Memo1", {9, 9, 473, 368}, false, true, false, false, true},
    {"SortByGrp", {497, 25, 205, 72}, true, false, false, false, false},
    {"CheckBox1", {497, 97, 201, 17}, true, false, false, false, false},
    {"MinCountSpn", {600, 273, 98, 25}, true, false, false, false, false},
    {"Show1Btn", {497, 241, 193, 25}, true, false, false, false, false},
    {"Show2Btn", {497, 129, 193, 25}, true, false, false, false, false},
    {"Show3Btn", {497, 169, 193, 25}, true, false, false, false, false},
    {"Show4Btn", {497, 209, 193, 25}, true, false, false, false, false},
    {"LoadBtn", {497, 273, 97, 25}, true, false, false, false, false},
    {"ListBox1", {705, 1, 257, 393}, true, false, true, false, true},
    {"ListFilterEdt", {705, 398, 257, 21}, true, false, true, true, false},
    {"ListInfoLbl", {705, 421, 257, 28}, true, false, true, true, false},
    {"FoundLbl", {705, 451, 257, 16}, true, false, true, true, false},
    {"CommonWordsChk", {497, 313, 201, 17}, true, false, false, false, false},
    {"CommonWordsBtn", {497, 337, 121, 25}, true, false, false, false, false},
    {"Label1", {32, 400, 160, 16}, false, false, false, true, false},
    {"DelimsEdt", {32, 416, 433, 32}, false, true, false, true, false},
};

// Works out where a control belongs for a given panel size. With a window of 1301 by 777 the panel
// is 1301 by 755, so there are 319 extra pixels across and 286 down; the left part is 159 and the
// right part 160. ListBox1 then goes from x 705 to 864, its width from 257 to 417 and its height
// from 393 to 679.
QRect Expected(const Growth& g, QSize panel) {
  const int extraWidth = panel.width() - 982;
  const int extraHeight = panel.height() - 469;
  const int left = extraWidth / 2;
  // Taken as the remainder, not as a second half, so that an odd pixel is not lost.
  const int right = extraWidth - left;
  QRect r = g.first;
  // Moves first, then sizes: setWidth and setHeight keep the top left corner that translate has
  // put in place.
  r.translate(g.moveRight ? left : 0, g.moveDown ? extraHeight : 0);
  r.setWidth(r.width() + (g.growLeft ? left : 0) + (g.growRight ? right : 0));
  r.setHeight(r.height() + (g.growDown ? extraHeight : 0));
  return r;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // A marker in place of empty bytes, so that a file that cannot be opened is not mistaken for an
  // empty one.
  if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // QVERIFY returns from the function it stands in. A failure here is recorded, but the calling
  // test goes on. The file is flushed and closed when it goes out of scope.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

// Every test starts with a new form from init. Most go through keys and clicks, so shortcuts,
// focus and enabled states are tested along with the list itself.
class ListToolsTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  QLineEdit* ListFilterEdt() const { return Control<QLineEdit>("ListFilterEdt"); }
  QString ListInfo() const { return Control<QLabel>("ListInfoLbl")->text(); }

  // Replaces the field's text by keys, as a user would, so that the form sees ordinary edits. An
  // empty argument leaves the field empty.
  void TypeFilter(const QString& typed) const {
    ListFilterEdt()->setFocus();
    QTest::keyClick(ListFilterEdt(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ListFilterEdt(), Qt::Key_Delete);
    QTest::keyClicks(ListFilterEdt(), typed);
  }

  // Saves the list through SaveDialog1, as a user would: Ctrl+S in the list, the filter picked
  // with `downPresses` presses of the down key, `name` typed, Enter, and Yes to an overwrite
  // question. Returns the text of the error box if one showed.
  QString SaveThroughDialog(const QString& folder, const QString& name, int downPresses) {
    auto* dialog = Control<QFileDialog>("SaveDialog1");
    dialog->setDirectory(folder);
    QString error;
    // Set once the dialog has been filled in. It keeps later polls from typing again and tells at
    // the end whether the dialog opened at all.
    bool filled = false;
    int pollsSinceFilled = 0;
    QTimer poll;
    poll.setInterval(10);
    // The key press that opens the dialog does not return until the dialog is closed, so
    // everything done in it has to come from this timer, which runs in the dialog's own event
    // loop. Each tick looks at the modal window on top: the dialog not yet filled in, the dialog
    // still busy, or a message box.
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == dialog && filled) {
        if (++pollsSinceFilled > 500) {  // five seconds: do not hang the test
          error = QStringLiteral("(the dialog did not take %1)").arg(name);
          dialog->reject();
        }
      } else if (modal == dialog) {
        filled = true;
        // These object names belong to the child widgets of Qt's own file dialog; a native dialog
        // of the platform would not have them.
        auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
        // Starting from the first filter, 0 presses choose CSV, 1 TSV and 2 text. The dialog keeps
        // the filter chosen last, so a second save on the same form counts from there.
        for (int i = 0; i < downPresses; ++i) QTest::keyClick(filters, Qt::Key_Down);
        auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
        nameEdit->setFocus();
        // Set, not typed: a completion list that the folder's listing opens late would take
        // the Enter below.
        nameEdit->setText(name);
        // Queued, so that this timer can answer the question the dialog may ask then.
        QMetaObject::invokeMethod(
            nameEdit, [nameEdit] { QTest::keyClick(nameEdit, Qt::Key_Return); }, Qt::QueuedConnection);
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box with a Yes button is taken for the overwrite question; any other is taken for the
        // error box, whose text becomes the result.
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
          QTest::mouseClick(yes, Qt::LeftButton);
        } else {
          error = box->text();
          QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
      }
    });
    poll.start();
    ListBox1()->setFocus();
    // Returns after the dialog and any message box are closed, so error and filled are final on
    // the next line. If the shortcut is off, it returns at once with filled still false.
    QTest::keyClick(ListBox1(), Qt::Key_S, Qt::ControlModifier);
    return filled ? error : QStringLiteral("(the dialog did not open)");
  }

 private slots:
  void init() { QVERIFY(OpenForm()); }
  void cleanup() {
    form.reset();
    // Undoes the default locale set by infoLabelGroupsThousands. Done here because cleanup also
    // runs after a failed check.
    QLocale::setDefault(QLocale::system());
  }

  void growth_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("first size") << QSize(982, 491);
    QTest::newRow("larger") << QSize(1301, 777);
    QTest::newRow("wider only") << QSize(1500, 491);
    QTest::newRow("smaller than the first size") << QSize(700, 300);
    // An invalid size stands for maximising the window.
    QTest::newRow("maximised") << QSize();
  }
  void growth() {
    QFETCH(QSize, size);
    QCOMPARE(form->minimumSize(), QSize(982, 491));
    if (size.isValid()) {
      form->resize(size);
      // Sizes below the minimum end at the minimum: 700 by 300 becomes 982 by 491. The new size
      // may arrive late, hence the waiting compare.
      QTRY_COMPARE(form->size(), size.expandedTo(form->minimumSize()));
    } else {
      form->showMaximized();
      QTRY_VERIFY(form->windowState() & Qt::WindowMaximized);
    }
    auto* panel = Control<QWidget>("Panel1");
    // StaticText1 takes the lowest 22 pixels over the full width and the panel takes the rest, so
    // a window height of 491 gives a panel height of 469.
    QTRY_COMPARE(panel->size(), form->size() - QSize(0, 22));
    QCOMPARE(Control<QWidget>("StaticText1")->geometry(), QRect(0, form->height() - 22, form->width(), 22));
    for (const Growth& g : Controls)
      QCOMPARE(Control<QWidget>(g.name)->geometry(), Expected(g, panel->size()));
    // No two controls overlap, and each stays on the panel.
    for (const Growth& a : Controls) {
      // A widget's geometry is relative to its parent, so comparing it with the panel's rect holds
      // for direct children of the panel.
      const QRect ra = Control<QWidget>(a.name)->geometry();
      QVERIFY2(panel->rect().contains(ra), a.name);
      for (const Growth& b : Controls) {
        if (&a != &b) QVERIFY2(!ra.intersects(Control<QWidget>(b.name)->geometry()), a.name);
      }
    }
  }

  void memoScrollBarOnlyWhenNeeded() {
    QScrollBar* bar = Memo1()->verticalScrollBar();
    QVERIFY(!bar->isVisible());  // the introductory text fits
    // A hundred lines are more than the pane can show at the first window size.
    QApplication::clipboard()->setText(QString("a line\n").repeated(100));
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    QTest::keyClick(Memo1(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_Delete);
    QTRY_VERIFY(!bar->isVisible());
  }

  void fitLine_data() {
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");
    QTest::newRow("fits") << "of the"
                          << " (3)" << 200 << false;
    // The count must survive whole while the phrase is cut in its middle, as the checks below
    // require.
    QTest::newRow("long phrase") << "Donaudampfschifffahrtsgesellschaft kapitänswitwe"
                                 << " (2)" << 150 << true;
    QTest::newRow("large count") << "Donaudampfschifffahrtsgesellschaft"
                                 << " (2147483647)" << 180 << true;
  }
  void fitLine() {
    QFETCH(QString, phrase);
    QFETCH(QString, count);
    QFETCH(int, width);
    QFETCH(bool, cut);
    const QString line = phrase + count;
    const QFontMetrics metrics(ListBox1()->font());
    // The phrase's length tells FitLine where the count begins, so the cut can be kept out of it.
    const QString fitted = PhraseLineDelegate::FitLine(line, phrase.size(), metrics, width);
    QVERIFY(metrics.horizontalAdvance(fitted) <= width);
    if (!cut) {
      QCOMPARE(fitted, line);
      return;
    }
    QVERIFY2(fitted.endsWith(count), qPrintable(fitted));  // the count stays whole
    const qsizetype ellipsis = fitted.indexOf(QChar(0x2026));
    QVERIFY2(ellipsis > 0, qPrintable(fitted));  // cut inside the phrase, its start kept
    // What stands before the ellipsis must be the unchanged start of the line, and what follows it
    // the unchanged end.
    QVERIFY(line.startsWith(fitted.left(ellipsis)));
    const QString after = fitted.mid(ellipsis + 1);
    // Longer than the count alone means that at least one character from the end of the phrase is
    // still there.
    QVERIFY2(after.size() > count.size() && line.endsWith(after), qPrintable(fitted));  // its end kept too
  }

  // A line too wide for ListBox1 shows its whole text as a tooltip; a line that fits shows none.
  void tooltipOfAWideLine() {
    const QString longWord = "Donaudampfschifffahrtsgesellschaftskapitänswitwenrentenberechnung";
    ShowAllPhrasesOf("of " + longWord);
    ShowAllPhrasesOf("of " + longWord + " of the");
    const QStringList lines = ListLines();
    QCOMPARE(lines, (QStringList{longWord + " of (1)", "of " + longWord + " (1)", "of the (1)"}));
    QWidget* viewport = ListBox1()->viewport();
    // Sends the tooltip event directly, so the test need not wait for the delay of a real hover.
    // The position is the middle of the row in viewport coordinates.
    const auto hover = [&](int row) {
      const QPoint at = ListBox1()->visualRect(ListBox1()->model()->index(row, 0)).center();
      QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
      QApplication::sendEvent(viewport, &help);
    };
    hover(1);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), lines[1]);
    // Comes after the wide row on purpose: a row that fits must also take away the tooltip still
    // showing.
    hover(2);
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  // Space presses a focused Qt button by default, while Return and Enter depend on the kind of
  // button and where it sits, so each key has its row.
  void enterOnAFocusedButtonClicksIt_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void enterOnAFocusedButtonClicksIt() {
    QFETCH(int, key);
    auto* show3 = Control<QPushButton>("Show3Btn");
    show3->setFocus();
    QTest::keyClick(show3, Qt::Key(key));
    QCOMPARE(ListLines().size(), 20);  // the 3-word summary of the introductory text
  }

  // The text pane, the list and the filter field all handle keys themselves, and the shortcut has
  // to get through from each.
  void ctrlOOpensTheLoadDialog_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the text") << "Memo1";
    QTest::newRow("in the list") << "ListBox1";
    QTest::newRow("in the filter field") << "ListFilterEdt";
  }
  void ctrlOOpensTheLoadDialog() {
    QFETCH(QString, focus);
    QWidget* widget = Control<QWidget>(qPrintable(focus));
    widget->setFocus();
    QWidget* opened = nullptr;
    QTimer poll;
    poll.setInterval(10);
    // Closes the dialog from a timer, since the key press below does not return while the dialog
    // is open.
    connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        opened = dialog;
        dialog->reject();
      }
    });
    poll.start();
    QTest::keyClick(widget, Qt::Key_O, Qt::ControlModifier);
    // Checked first because the next line dereferences it. The name is read after the dialog was
    // rejected, so the dialog object must outlive its closing.
    QVERIFY(opened != nullptr);
    QCOMPARE(opened->objectName(), QString("OpenDialog1"));
  }

  void ctrlFGoesToTheFilter() {
    Click("Show2Btn");
    ListFilterEdt()->setText("of");
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), ListFilterEdt());
    // The old text must be selected, so that the keys typed next replace it. Without that the
    // field would hold both texts and the list would not match.
    QCOMPARE(ListFilterEdt()->selectedText(), QString("of"));
    QTest::keyClicks(ListFilterEdt(), "phrases in");
    QCOMPARE(ListLines(), (QStringList{"phrases in (3)"}));
  }

  // The rows go through the window with real key strokes, first to an empty list and then back to
  // the wanted text.
  void filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QString text = "out of the way. OF THE end. often the end. in the end.";
    QTest::newRow("whole words in order")
        << text << "Show3Btn"
        << "of the" << QStringList{"OF THE end (1)", "of the way (1)", "out of the (1)"};
    QTest::newRow("case folded") << text << "Show3Btn"
                                 << "OF tHE"
                                 << QStringList{"OF THE end (1)", "of the way (1)", "out of the (1)"};
    QTest::newRow("one word, anywhere")
        << text << "Show2Btn"
        << "the" << QStringList{"in the (1)", "of the (2)", "often the (1)", "THE end (3)", "the way (1)"};
    QTest::newRow("no part of a word") << text << "Show2Btn"
                                       << "oft" << QStringList{};
    QTest::newRow("typed order") << text << "Show2Btn"
                                 << "the of" << QStringList{};
    QTest::newRow("non-ASCII letters") << "Straße und Weg. STRASSE UND Haus."
                                       << "Show2Btn"
                                       << "strasse Und" << QStringList{"Straße und (2)"};
    QTest::newRow("delimiters in the typed text")
        << text << "Show3Btn"
        << " of, the. " << QStringList{"OF THE end (1)", "of the way (1)", "out of the (1)"};
    QTest::newRow("only delimiters") << "a b. b c"
                                     << "Show2Btn"
                                     << " .,; " << QStringList{"a b (1)", "b c (1)"};
    QTest::newRow("empty field") << "a b. b c"
                                 << "Show2Btn"
                                 << "" << QStringList{"a b (1)", "b c (1)"};
  }
  void filter() {
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    ShowAllPhrasesOf(text, qPrintable(button));
    // The empty list in between proves that the last key stroke filtered anew; without it, a
    // filter that never ran would pass the rows that keep every line.
    TypeFilter(typed + "x");  // a word no phrase has, then back to what the row types
    QCOMPARE(ListLines(), QStringList{});
    QTest::keyClick(ListFilterEdt(), Qt::Key_Backspace);
    QCOMPARE(ListLines(), shown);
  }

  // A Show click applies the field's text to its new list; the sort order is the click's.
  void showClickAppliesTheFilter() {
    ShowAllPhrasesOf("b x. b x. a x. c x. c x. c x. x d");
    TypeFilter("X");
    // The typed X matches in either case and anywhere in the phrase, and all four phrases hold an
    // x, so this is the full list in alphabetical order.
    QCOMPARE(ListLines(), (QStringList{"a x (1)", "b x (2)", "c x (3)", "x d (1)"}));
    Click("SortByGrpDescending");
    // The order changes without a new Show click. The two lines with a count of 1 stay in
    // alphabetical order between them.
    QCOMPARE(ListLines(), (QStringList{"c x (3)", "b x (2)", "a x (1)", "x d (1)"}));
    Click("CheckBox1");
    // CheckBox1 was off, as the single lines above show; turning it on drops them at once, and the
    // filter still applies.
    QCOMPARE(ListLines(), (QStringList{"c x (3)", "b x (2)"}));
    Click("Show2Btn");
    QCOMPARE(ListLines(), (QStringList{"c x (3)", "b x (2)"}));
    QCOMPARE(ListFilterEdt()->text(), QString("X"));
    QVERIFY(form->Counter().CountsCurrent);
  }

  void findAndCopyOnAFilteredList() {
    // "c d" starts at 5 and 15. In the filtered list it is row 0, though it is not the first line
    // of the whole summary, so finding and copying must go through the filter's mapping.
    ShowAllPhrasesOf("a b. c d. e f. c d");
    TypeFilter("d");
    QCOMPARE(ListLines(), QStringList{"c d (2)"});
    ListBox1()->setFocus();
    ListBox1()->setCurrentIndex(ListBox1()->model()->index(0, 0));
    QTest::keyClick(ListBox1(), Qt::Key_Return);
    QCOMPARE(Memo1()->textCursor().selectionStart(), 5);
    QCOMPARE(Memo1()->textCursor().selectedText(), QString("c d"));
    QTest::keyClick(ListBox1(), Qt::Key_F3);
    QCOMPARE(Memo1()->textCursor().selectionStart(), 15);
    QTest::keyClick(ListBox1(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("c d (2)"));
    ListBox1()->actions()[1]->trigger();  // Copy all
    // Copy all takes the lines shown, not the whole summary.
    QCOMPARE(QApplication::clipboard()->text(), QString("c d (2)\n"));
  }

  // Follows the label through an empty start, a count, a filter, another phrase length, an edit
  // and a recount. With a filter it says how many of the listed lines are shown and moves the
  // counted total into brackets.
  void infoLabel() {
    QCOMPARE(ListInfo(), QString());
    Click("Show2Btn");
    // The introductory text: 206 words, 185 2-word phrases counted.
    QCOMPARE(ListInfo(), QString("2-word phrases: 26 of 185 counted \u00b7 206 words"));
    TypeFilter("the");
    QCOMPARE(ListInfo(),
             QString("2-word phrases: %1 of 26 (185 counted) \u00b7 206 words").arg(ListLines().size()));
    // Makes sure that the filter really hides some lines and keeps some, otherwise the text above
    // would prove little.
    QVERIFY(ListLines().size() < 26 && !ListLines().isEmpty());
    // The filter text stays when another length is counted, so the label keeps its filtered form.
    Click("Show4Btn");
    QCOMPARE(ListInfo(),
             QString("4-word phrases: %1 of 17 (147 counted) \u00b7 206 words").arg(ListLines().size()));
    Memo1()->setFocus();
    // Any edit makes the counts out of date. The label keeps the old numbers and adds the hint
    // until the next Show click.
    QTest::keyClicks(Memo1(), "x");
    QCOMPARE(ListInfo(),
             QString("4-word phrases: %1 of 17 (147 counted) \u00b7 206 words (the text has changed: click a "
                     "Show button to count again)")
                 .arg(ListLines().size()));
    // The totals come out the same because the typed x joins a word and does not make a new one.
    Click("Show4Btn");
    QCOMPARE(ListInfo(),
             QString("4-word phrases: %1 of 17 (147 counted) \u00b7 206 words").arg(ListLines().size()));
  }

  void infoLabelGroupsThousands_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("info");
    const QString grouped = QStringLiteral("2-word phrases: 1,499 of 1,499 counted \u00b7 1,500 words");
    // Qt's C locale leaves out group separators by default, yet grouping is expected here too.
    QTest::newRow("C") << QLocale::c() << grouped;
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << grouped;
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << "2-word phrases: 1.499 of 1.499 counted \u00b7 1.500 words";
  }
  void infoLabelGroupsThousands() {
    QFETCH(QLocale, locale);
    QFETCH(QString, info);
    // Set after init has built the form, so the label must use the default locale at the time it
    // is written, not the one at start.
    QLocale::setDefault(locale);
    QStringList words;
    // 1500 different words without a delimiter among them make 1499 different pairs, so the shown
    // and the counted number are equal.
    for (int i = 0; i < 1500; ++i) words << QString("w%1").arg(i);
    ShowAllPhrasesOf(words.join(' '));
    QCOMPARE(ListInfo(), info);
  }

  // Words counted in the pass that counts the phrases, caseless, each as first met.
  void wordList() {
    // The full stop separates phrases but not the word counts: six words in all, of which "cat"
    // and "The" occur twice under their first spelling.
    ShowAllPhrasesOf("The cat sat. the CAT ran", "Show1Btn");
    QCOMPARE(ListLines(), (QStringList{"cat (2)", "ran (1)", "sat (1)", "The (2)"}));
    QCOMPARE(ListInfo(), QString("Words: 4 of 6 counted \u00b7 6 words"));
  }

  void minCount_data() {
    QTest::addColumn<bool>("filter");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<QStringList>("lines");
    // The text used has a three times, b twice and c once. A least count of 3 keeps a, and 4 keeps
    // nothing.
    QTest::newRow("2, as the box alone") << true << 2 << QStringList{"a (3)", "b (2)"};
    QTest::newRow("at a count") << true << 3 << QStringList{"a (3)"};
    QTest::newRow("above every count") << true << 4 << QStringList{};
    QTest::newRow("box unchecked") << false << 3 << QStringList{"a (3)", "b (2)", "c (1)"};
  }
  // The spin box sets the least count while CheckBox1 is checked, and only then.
  void minCount() {
    QFETCH(bool, filter);
    QFETCH(int, atLeast);
    QFETCH(QStringList, lines);
    auto* spin = Control<QSpinBox>("MinCountSpn");
    QCOMPARE(spin->minimum(), 2);
    QCOMPARE(spin->maximum(), 1000000);
    QVERIFY(spin->isEnabled());
    // Set while the spin box is still enabled. In the last row the box is then unchecked, and the
    // 3 must have no effect.
    spin->setValue(atLeast);
    if (!filter) Click("CheckBox1");
    QCOMPARE(spin->isEnabled(), filter);
    // Set directly because ShowAllPhrasesOf lists lines with a count of 1 as well, which would
    // defeat the state of CheckBox1 chosen above.
    Memo1()->setPlainText("a a a b b c");
    Click("Show1Btn");
    QCOMPARE(ListLines(), lines);
  }

  // By log-likelihood for 2-word phrases, ties alphabetical; by count for the others, which
  // ListInfoLbl says. Tooltips give the rate and the score; the save can add them.
  void associationOrder() {
    // Chosen before the text is counted, so the new list has to come out in this order straight
    // away.
    Click("SortByGrpAssociation");
    // The cat: 2 of 6 words, 2 of 4 pairs, G² = 8 ln 2; the others 1, G² 1.726...
    ShowAllPhrasesOf("The cat\nsat. the\nCAT ran");
    // The line breaks do not cut phrases but the full stop does, which leaves four pairs. "CAT
    // ran" and "cat sat" have equal scores and are ordered by their letters regardless of case.
    QCOMPARE(ListLines(), (QStringList{"The cat (2)", "CAT ran (1)", "cat sat (1)"}));
    const QModelIndex first = ListBox1()->model()->index(0, 0);
    // The rate is the count over all words: 2 of 6 is 333333.33 per million. The score is rounded
    // to two places here, while the saved file has it in full.
    QCOMPARE(first.data(Qt::ToolTipRole).toString(),
             QString("count 2 \u00b7 333333.33 per million words \u00b7 log-likelihood 5.55"));
    // Adds the per_million and score columns to the saved file; without it a TSV has phrase and
    // count alone.
    Control<QCheckBox>("SaveStatsChk")->setChecked(true);
    QTemporaryDir folder;
    QCOMPARE(SaveThroughDialog(folder.path(), "list.tsv", 1), QString());
    QCOMPARE(ReadFile(folder.filePath("list.tsv")),
             QByteArray("phrase\tcount\tper_million\tscore\n"
                        "The cat\t2\t333333.33\t5.545177444479562\n"
                        "CAT ran\t1\t166666.67\t1.7260924347106852\n"
                        "cat sat\t1\t166666.67\t1.7260924347106852\n"));
    Click("Show3Btn");
    // Both phrases occur once, so the fallback to count order leaves them alphabetical.
    QCOMPARE(ListLines(), (QStringList{"the CAT ran (1)", "The cat sat (1)"}));
    QCOMPARE(ListInfo(), QString("3-word phrases: 2 of 2 counted \u00b7 6 words (association orders 2-word "
                                 "phrases only: listed by count)"));
    // No score in the tooltip, since it is worked out for 2-word phrases only.
    QCOMPARE(ListBox1()->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             QString("count 1 \u00b7 166666.67 per million words"));
  }

  void save_data() {
    QTest::addColumn<int>("downPresses");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    // The file has two backslashes where the phrase has one, because TSV escapes them; the literal
    // doubles each again. Quotes and commas stay as they are.
    const QByteArray tsv =
        "phrase\tcount\n"
        "\"c\" d\\\\e\t2\n"
        "a,b \"c\"\t2\n";
    // The quotes in a phrase are doubled and the field is quoted, so "c" d\e begins with three
    // quotes. The missing suffix comes from the chosen filter.
    QTest::newRow("CSV") << 0 << "list"
                         << "list.csv"
                         << QByteArray(
                                "\xEF\xBB\xBF"
                                "phrase,count\r\n"
                                "\"\"\"c\"\" d\\e\",2\r\n"
                                "\"a,b \"\"c\"\"\",2\r\n");
    QTest::newRow("TSV") << 1 << "list"
                         << "list.tsv" << tsv;
    QTest::newRow("text") << 2 << "list"
                          << "list.txt"
                          << QByteArray(
                                 "\"c\" d\\e (2)\n"
                                 "a,b \"c\" (2)\n");
    // A known suffix in the typed name wins over the chosen CSV filter, and no second suffix is
    // added.
    QTest::newRow("name with its own suffix") << 0 << "out.TSV"
                                              << "out.TSV" << tsv;
  }
  // A load starts the filter's Ctrl+Z history afresh, as it does the pane's, so that a long
  // session's keystrokes do not pile up in it; the filter's text stays.
  void aLoadStartsTheFilterUndoAfresh() {
    TypeFilter("of the");
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder, "text.txt", "of the way");
    QVERIFY(SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(path)}));
    QTRY_COMPARE(Memo1()->toPlainText(), QString("of the way"));
    QCOMPARE(ListFilterEdt()->text(), QString("of the"));
    ListFilterEdt()->setFocus();
    // Nothing typed before the load may be undone, so the text stays as it is.
    QTest::keyClick(ListFilterEdt(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ListFilterEdt()->text(), QString("of the"));
    QTest::keyClicks(ListFilterEdt(), " way");  // typed after the load, undone as ever
    QTest::keyClick(ListFilterEdt(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ListFilterEdt()->text(), QString("of the"));
  }

  // Saves what the list shows, after the filter, and reads it back byte for byte.
  void save() {
    QFETCH(int, downPresses);
    QFETCH(QString, typedName);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    // Must come before the count, which would otherwise use the standard delimiters.
    Control<QLineEdit>("DelimsEdt")->setText("");  // commas and quotes stay inside words
    ShowAllPhrasesOf("a,b \"c\" d\\e a,b \"c\" d\\e Straße x y");
    // Six different pairs are listed, and the filter then keeps the two that hold the word "c"
    // with its quotes.
    QCOMPARE(ListLines().size(), 6);
    TypeFilter("\"C\"");
    QTemporaryDir folder;
    QCOMPARE(SaveThroughDialog(folder.path(), typedName, downPresses), QString());
    QCOMPARE(ReadFile(folder.filePath(fileName)), bytes);
  }

  // A list with no rows has nothing to copy, save or look up: its actions are off, also
  // their keys, and on again once it shows a row.
  void emptyListActions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filter");
    // A null text means that nothing is counted at all, unlike the next row, where an empty text
    // is counted.
    QTest::newRow("at start") << QString() << QString();
    QTest::newRow("an empty text") << "" << QString();
    QTest::newRow("filtered to no row") << "a b a b"
                                        << "zzz";
  }
  void emptyListActions() {
    QFETCH(QString, text);
    QFETCH(QString, filter);
    if (!text.isNull()) ShowAllPhrasesOf(text);
    if (!filter.isEmpty()) TypeFilter(filter);
    QCOMPARE(ListBox1()->model()->rowCount(), 0);
    const QList<QAction*> actions = ListBox1()->actions();
    QCOMPARE(actions.size(), 4);
    // The same action objects are looked at again below, so they must be switched on and off, not
    // made anew.
    for (const QAction* action : actions) QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    QTemporaryDir folder;
    // A disabled action does not react to its key, so Ctrl+S must open nothing.
    QCOMPARE(SaveThroughDialog(folder.path(), "list.csv", 0), QString("(the dialog did not open)"));
    QVERIFY(!QFile::exists(folder.filePath("list.csv")));
    // Clears the filter first, or "zzz" would keep the new list empty as well.
    TypeFilter("");
    ShowAllPhrasesOf("a b");
    QVERIFY(ListBox1()->model()->rowCount() > 0);
    for (const QAction* action : actions) QVERIFY2(action->isEnabled(), qPrintable(action->text()));
  }

  // SaveDialog1 opens in the folder of the last save, else in the loaded file's, and suggests
  // a name after the file and the list's length, with the chosen filter's suffix.
  void saveDialogFolderAndName() {
    auto* dialog = Control<QFileDialog>("SaveDialog1");
    // Opens the save dialog, notes its folder and suggested name and rejects it, so nothing is
    // saved. The single shot is queued before the trigger because the trigger does not return
    // until the dialog closes.
    const auto suggested = [&] {
      QString name, folder;
      QTimer::singleShot(0, dialog, [&] {
        QTRY_VERIFY(dialog->isVisible());
        name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        folder = dialog->directory().absolutePath();
        dialog->reject();
      });
      ListBox1()->actions()[2]->trigger();  // Save list as…
      return QStringList{folder, name};
    };
    Click("Show3Btn");
    const QString start = dialog->directory().absolutePath();
    // With no file loaded, "phrases" takes the place of the file's name.
    QCOMPARE(suggested(), (QStringList{start, "phrases-3-word-phrases.csv"}));

    QTemporaryDir loadFolder;
    // Only the last suffix is dropped, so the suggestion begins with "my.notes".
    const QString loaded = loadFolder.filePath("my.notes.txt");
    WriteFile(loaded, "a b a b");
    form->OpenFile(loaded);
    Click("Show2Btn");
    QCOMPARE(suggested(),
             (QStringList{QFileInfo(loadFolder.path()).absoluteFilePath(), "my.notes-2-word-phrases.csv"}));

    QTemporaryDir saveFolder;
    form->activateWindow();  // back from the dialog, as a user is before Ctrl+S
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    // The absolute path as typed name sends the file to saveFolder; one press of the down key
    // picks TSV, which supplies the suffix.
    QCOMPARE(SaveThroughDialog(saveFolder.path(), saveFolder.filePath("saved"), 1), QString());
    QVERIFY(QFile::exists(saveFolder.filePath("saved.tsv")));
    // Moves the dialog elsewhere, so the next suggestion can come out right only if the form
    // remembers the folder of the last save.
    dialog->setDirectory(QDir::rootPath());
    // The filter chosen last stays chosen, and gives its suffix.
    QCOMPARE(suggested(),
             (QStringList{QFileInfo(saveFolder.path()).absoluteFilePath(), "my.notes-2-word-phrases.tsv"}));
    Click("Show1Btn");
    // A word list has no phrase length, so its name ends in "words".
    QCOMPARE(suggested(),
             (QStringList{QFileInfo(saveFolder.path()).absoluteFilePath(), "my.notes-words.tsv"}));
  }

  void failedSaveShowsTheReason() {
    Click("Show2Btn");
    QTemporaryDir folder;
    // The folder "missing" is never made, so the save cannot create the file, and the error must
    // name the full path.
    const QString missing = folder.filePath("missing/list.csv");
    QCOMPARE(SaveThroughDialog(folder.path(), "missing/list.csv", 0),
             QString("Cannot save %1: No such file or directory.").arg(missing));
    QVERIFY(!QFile::exists(missing));
  }

  // A disk that fills up while the file is written leaves the old file as it was.
  void failedSaveLeavesTheOldFile() {
    QStringList words;
    // 3000 different words make 2999 lines of about 20 bytes each.
    for (int i = 0; i < 3000; ++i) words << QString("word%1").arg(i);
    ShowAllPhrasesOf(words.join(' '));
    QTemporaryDir folder;
    const QString path = folder.filePath("list.txt");
    WriteFile(path, "old contents\n");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write fail with an error that the form can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers just the soft limit, which a process may raise again up to its unchanged hard limit.
    small.rlim_cur = 4096;  // the list is about 60 kB
    setrlimit(RLIMIT_FSIZE, &small);
    // Its result is checked after limit and handler are restored, since a failed check returns
    // from the test at once and would leave both in place for the tests that follow.
    const QString error = SaveThroughDialog(folder.path(), "list.txt", 2);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(error.startsWith(QString("Cannot save %1: ").arg(path)), qPrintable(error));
    QCOMPARE(ReadFile(path), QByteArray("old contents\n"));
    // The save may use a temporary file beside the target, and none may remain after the failure.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"list.txt"});  // no file left behind
  }

  // A full disk: the box names the file and says why, and the old file stays, also for a
  // list small enough to wait in a buffer, whose write at the end Qt would not check.
  void failedSaveOnAFullDisk_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("filledFirst");
    // 6000 words give about 120 kB of lines, more than the whole 64 kB disk; 10 words give less
    // than 200 bytes, which need a disk that is full beforehand.
    QTest::newRow("a list larger than the room left") << 6000 << false;
    QTest::newRow("a small list on a disk already full") << 10 << true;
  }
  void failedSaveOnAFullDisk() {
    QFETCH(int, words);
    QFETCH(bool, filledFirst);
    if (geteuid() != 0) QSKIP("mounting a small disk needs root");
    QTemporaryDir folder;
    const QByteArray mountPoint = QFile::encodeName(folder.path());
    if (mount("tmpfs", mountPoint, "tmpfs", 0, "size=64k") != 0) QSKIP("cannot mount a small tmpfs here");
    // Made once the mount has worked, and runs on every way out, also after a failed check. Being
    // declared after folder, it runs before the folder is removed. MNT_DETACH unmounts even if a
    // file there is still open.
    const auto unmount = qScopeGuard([&] { umount2(mountPoint, MNT_DETACH); });
    const QString path = folder.filePath("list.txt");
    // Written before the filler, while there is still room for it.
    WriteFile(path, "old contents\n");
    if (filledFirst) {
      QFile filler(folder.filePath("filler"));
      // Unbuffered, so that each write reaches the disk and the loop ends at the first one that
      // finds no room.
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'x');
      while (filler.write(block) > 0) {
      }
    }
    QStringList phrase;
    for (int i = 0; i < words; ++i) phrase << QString("word%1").arg(i);
    ShowAllPhrasesOf(phrase.join(' '));
    const QString error = SaveThroughDialog(folder.path(), "list.txt", 2);
    // The reason is compared with the system's own text for a full disk, so a vague message or
    // another error would fail.
    QCOMPARE(error, QString("Cannot save %1: %2.").arg(path, QString::fromLocal8Bit(strerror(ENOSPC))));
    QCOMPARE(ReadFile(path), QByteArray("old contents\n"));
    QStringList left = {"list.txt"};
    // Put in front because entryList sorts by name, and "filler" comes before "list.txt".
    if (filledFirst) left.prepend("filler");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), left);  // no file left behind
  }

  void failedSaveInAReadOnlyFolder() {
    if (geteuid() == 0) QSKIP("root writes into any folder");
    Click("Show2Btn");
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    WriteFile(path, "old");
    // Without write permission no file can be made or replaced in the folder, though the old file
    // itself stays writable. Execute permission is kept so that it can still be reached.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString error = SaveThroughDialog(folder.path(), "list.csv", 0);
    // Restored before the checks, because a failed one returns at once and the temporary folder
    // could then not be emptied and removed.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(error, QString("Cannot save %1: Permission denied.").arg(path));
    QCOMPARE(ReadFile(path), QByteArray("old"));
  }
};

QTEST_MAIN(ListToolsTest)
#include "ListToolsTest.moc"
