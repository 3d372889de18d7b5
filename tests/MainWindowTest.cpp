/*
 * Runs the real main window and checks it from outside, with simulated keys and clicks, through
 * its controls and the state of its counter. Qt Test calls init() before a test row and cleanup()
 * after it, so a row starts on a freshly opened form showing the introductory text. A test whose
 * slot has a _data twin runs once per row of that table. Most tests change text, delimiters or
 * options, click a Show button and compare the lines of ListBox1 and its info line. The locale is
 * fixed for the whole run, because expected lines are compared in order.
 */
#include "ui/TForm1.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "UiTestSupport.h"
#include "WhitespaceCases.h"
#include "engine/IntroText.h"
#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "ui/GroupedNumber.h"

using namespace quorvane;

namespace {

// Compared character by character with what DelimsEdt shows, so the leading blank and the blanks
// between the signs count too.
const QString DefaultDelimiters = " . , ? : - = { } [ ] ( ) > < ;";

// Takes the length from IntroText itself, so the conversion does not depend on a terminating null.
QString Intro() { return QString::fromUtf8(IntroText.data(), qsizetype(IntroText.size())); }

// The text a control shows: its contents, caption or title.
QString TextOf(const QWidget* w) {
  // The casts try unrelated widget classes, so their order does not matter. Check boxes, radio
  // buttons and push buttons all match QAbstractButton. A widget that matches none, such as
  // ListBox1 or Panel1, gives an empty string, which is what their rows in controls_data() expect.
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) return edit->toPlainText();
  if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  // QSpinBox::text() includes the prefix and suffix, which is why the MinCountSpn row expects
  // words along with the number.
  if (auto* spin = qobject_cast<const QSpinBox*>(w)) return spin->text();
  return {};
}

}  // namespace

// QObject has to stay the first base, since moc requires it. FormUnderTest supplies the form and
// the helpers that find controls, click them and read the list.
class MainWindowTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  // LC_ALL as it was before the run. A null array means the variable was not set, which differs
  // from set but empty; cleanupTestCase() relies on that difference.
  QByteArray savedLocale;

  QLineEdit* DelimsEdt() const { return Control<QLineEdit>("DelimsEdt"); }

  // Replaces the whole text of an edit field by typing, as a user would.
  static void Retype(QWidget* edit, const QString& text) {
    // Selecting all and deleting first makes the result independent of the old contents and the
    // cursor position. With an empty text the last step types nothing and the field stays empty.
    // The field passes through an empty state on the way, so its change signals fire more than
    // once.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  void TypeAtEndOfMemo(const QString& text) const {
    // Ctrl+End moves the cursor behind the last character first; without it the text would go in
    // wherever the cursor stood and could split a word.
    QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Memo1(), text);
  }

  // Puts `text` into Memo1 the way a user pastes it.
  void PasteIntoMemo(const QString& text) const {
    // Pasting over the selection replaces the old text in one edit and lets through characters
    // that typing would not, such as tabs. It is also far quicker than a key event per character
    // for the long rows. Whatever the clipboard held before is lost.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(Memo1(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
  }

  // Turns the action names used in the data tables into input on the form. Adding a name to a
  // table needs a branch here as well.
  void Act(const QString& action) const {
    if (action == "show2") {
      Click("Show2Btn");
    } else if (action == "show3") {
      Click("Show3Btn");
    } else if (action == "show4") {
      Click("Show4Btn");
    } else if (action == "type text") {
      TypeAtEndOfMemo(" more");
    } else if (action == "type delimiters") {
      // The exclamation mark is not among the default delimiters, so typing it really changes the
      // set.
      QTest::keyClicks(DelimsEdt(), "!");
    } else if (action == "sort by count") {
      Click("SortByGrpDescending");
    } else if (action == "sort by association") {
      Click("SortByGrpAssociation");
    } else if (action == "raise the least count") {
      Control<QSpinBox>("MinCountSpn")->stepUp();
    } else if (action == "filter off") {
      // A click toggles the box. It starts checked, so the first click of a test turns the filter
      // off and a second would turn it on again.
      Click("CheckBox1");
    } else if (action == "hide common words") {
      Click("CommonWordsChk");
    } else {
      // Ends the whole run, so that a misspelt name in a table cannot pass as an action that did
      // nothing.
      qFatal("unknown action %s", qPrintable(action));
    }
  }

 private slots:
  void initTestCase() {
    // Runs once, before the first init(), so the setting is in place when the first form opens.
    // LC_ALL is used because it overrides LANG and the separate LC_ variables, whatever the
    // machine has set.
    savedLocale = qgetenv("LC_ALL");
    qputenv("LC_ALL", "en_US.UTF-8");  // the phrase order follows the user's locale
  }
  void cleanupTestCase() {
    // Puts back exactly what was there: an unset variable is removed again rather than left behind
    // as an empty one.
    if (savedLocale.isNull()) {
      qunsetenv("LC_ALL");
    } else {
      qputenv("LC_ALL", savedLocale);
    }
  }

  // When OpenForm() fails, the failed check in init() makes Qt Test skip the test body, so the
  // tests can use the form without testing it for null.
  void init() { QVERIFY(OpenForm()); }
  // Destroys the form, so text, options and counts of one row cannot reach the next.
  void cleanup() { form.reset(); }

  // One row per control. The geometry is relative to the parent named in the row, and a pixel size
  // of 0 leaves out the font check.
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    // The name serves twice: as the tag of the row in the test output and as the object name that
    // controls() looks up.
    auto row = [](const char* name, const char* className, const char* parent, QRect geometry,
                  const QString& text, int pixelSize) {
      QTest::newRow(name) << name << className << parent << geometry << text << pixelSize;
    };
    row("Memo1", "QPlainTextEdit", "Panel1", {9, 9, 473, 368}, Intro(), 13);
    row("ListBox1", "QListView", "Panel1", {705, 1, 257, 393}, "", 11);
    row("LoadBtn", "QPushButton", "Panel1", {497, 273, 97, 25}, "Load a text  file", 13);
    row("Show2Btn", "QPushButton", "Panel1", {497, 129, 193, 25}, "Show 2 word  phrase summary", 13);
    row("Show3Btn", "QPushButton", "Panel1", {497, 169, 193, 25}, "Show 3 word phrase summary", 13);
    row("Show4Btn", "QPushButton", "Panel1", {497, 209, 193, 25}, "Show 4 word phrase summary", 13);
    row("Show1Btn", "QPushButton", "Panel1", {497, 241, 193, 25}, "Show word list", 13);
    row("CheckBox1", "QCheckBox", "Panel1", {497, 97, 201, 17}, "Show only counts > 1", 13);
    row("MinCountSpn", "QSpinBox", "Panel1", {600, 273, 98, 25}, "at least 2", 13);
    // Grown right and down into free space for its third item.
    row("SortByGrp", "QGroupBox", "Panel1", {497, 25, 205, 72}, "Sort order", 13);
    // The three buttons stand 16 pixels apart inside the group: tops at 19, 35 and 51, so the last
    // one ends at 67, within the group's height of 72.
    row("SortByGrpAlpha", "QRadioButton", "SortByGrp", {8, 19, 189, 16}, "Alpha", 13);
    row("SortByGrpDescending", "QRadioButton", "SortByGrp", {8, 35, 189, 16}, "Descending count", 13);
    row("SortByGrpAssociation", "QRadioButton", "SortByGrp", {8, 51, 189, 16}, "Association (log-likelihood)",
        13);
    row("DelimsEdt", "QLineEdit", "Panel1", {32, 416, 433, 32}, DefaultDelimiters, 21);
    row("Label1", "QLabel", "Panel1", {32, 400, 160, 16}, "Delimiters separating words", 13);
    row("ListFilterEdt", "QLineEdit", "Panel1", {705, 398, 257, 21}, "", 11);
    row("ListInfoLbl", "QLabel", "Panel1", {705, 421, 257, 28}, "", 11);
    row("CommonWordsChk", "QCheckBox", "Panel1", {497, 313, 201, 17}, "Hide common-word phrases", 13);
    row("CommonWordsBtn", "QPushButton", "Panel1", {497, 337, 121, 25}, "Common words…", 13);
    row("FoundLbl", "QLabel", "Panel1", {705, 451, 257, 16}, "", 11);
    // The panel covers the window's width and leaves 22 pixels at the bottom for the footer: 469 +
    // 22 = 491, the window height that windowAndDefaults() expects.
    row("Panel1", "QFrame", "Form1", {0, 0, 982, 469}, "", 0);
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    // Looked up as a plain QWidget, so a control of the wrong class is still found and fails at
    // the class name below with a clearer message than a null pointer would give.
    const auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // className() names the exact class, so a subclass declared with Q_OBJECT would fail here even
    // though a cast to the base class would succeed.
    QCOMPARE(control->metaObject()->className(), className);
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(TextOf(control), text);
    if (pixelSize > 0) {
      // QFontInfo describes the font that is really used, where QFont would only repeat the one
      // asked for.
      const QFontInfo font(control->font());
      QCOMPARE(font.family(), QString("Liberation Sans"));  // the font is installed, not a stand-in
      QCOMPARE(font.pixelSize(), pixelSize);
    }
  }

  void windowAndDefaults() {
    QCOMPARE(form->objectName(), QString("Form1"));
    // The blank at the end belongs to the expected title.
    QCOMPARE(form->windowTitle(), QString("Quorvane "));
    QCOMPARE(form->pos(), QPoint(227, 183));
    QCOMPARE(form->size(), QSize(982, 491));
    // A window of fixed size would have equal minimum and maximum sizes.
    QVERIFY(form->minimumSize() != form->maximumSize());  // resizable

    QVERIFY(Control<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(!Control<QCheckBox>("CommonWordsChk")->isChecked());
    QVERIFY(Control<QRadioButton>("SortByGrpAlpha")->isChecked());
    QVERIFY(!Control<QRadioButton>("SortByGrpDescending")->isChecked());
    QVERIFY(ListLines().isEmpty());
    // Opening the form counts nothing: the tally is empty and the counts are not current until a
    // Show button is clicked. DelimsChanged is false as well, so that flag alone does not tell
    // whether a count is due.
    QCOMPARE(form->Counter().TallyOf(2).size(), size_t{0});
    QVERIFY(!form->Counter().CountsCurrent);
    QVERIFY(!form->Counter().DelimsChanged);
    QCOMPARE(QApplication::focusWidget(), Memo1());

    QCOMPARE(Memo1()->palette().color(QPalette::Base), QColor(Qt::white));
    // Wrapping at the width of the widget goes with the horizontal scroll bar being switched off
    // below: a line too wide for the pane has to fold, as it cannot be scrolled to.
    QCOMPARE(Memo1()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(Memo1()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(Memo1()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(Memo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Lets the view take the size of one row for all of them instead of measuring each, which
    // matters for lists with many phrases.
    QVERIFY(Control<QListView>("ListBox1")->uniformItemSizes());
  }

  // The introductory text has 22 lines, and none may wrap at the width and font that controls()
  // checks. A line that grew too wide would show a layout line count of 2, and the failure prints
  // its text.
  void introLinesFitMemo1() {
    const QTextDocument* document = Memo1()->document();
    QCOMPARE(document->blockCount(), 22);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
    }
  }

  void footer() {
    auto* footer = Control<QLabel>("StaticText1");
    // The footer hangs on the form itself and not on Panel1, which ends above it.
    QCOMPARE(footer->parentWidget(), form.get());
    QVERIFY(footer->text().contains("Quorvane"));
    QCOMPARE(footer->alignment(), Qt::AlignCenter);
    QCOMPARE(footer->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(footer->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(footer->palette().color(QPalette::WindowText), QColor(Qt::blue));
    const QFontInfo font(footer->font());
    QCOMPARE(font.family(), QString("Liberation Sans"));
    QCOMPARE(font.pixelSize(), 15);
    QVERIFY(font.bold());
    QVERIFY(font.underline());

    // The footer stays docked along the bottom at the window's width.
    for (const QSize size : {QSize(982, 491), QSize(1200, 700), QSize(982, 491)}) {
      form->resize(size);
      // The layout may settle only after the resize event is processed, so the check retries. At
      // 1200 by 700 the footer has to be at top 678, 1200 wide and 22 high. Returning to the first
      // size tests shrinking as well as growing.
      QTRY_COMPARE(footer->geometry(), QRect(0, size.height() - 22, size.width(), 22));
    }
  }

  void tabOrder() {
    // The radio buttons make a single stop, at the checked one, so SortByGrpDescending and
    // SortByGrpAssociation do not appear. Memo1 stands at both ends to show that the order closes
    // into a ring.
    const QStringList expected = {"Memo1",          "ListBox1",    "ListFilterEdt",  "LoadBtn",
                                  "Show2Btn",       "Show3Btn",    "Show4Btn",       "Show1Btn",
                                  "CheckBox1",      "MinCountSpn", "CommonWordsChk", "CommonWordsBtn",
                                  "SortByGrpAlpha", "DelimsEdt",   "Memo1"};
    // The first entry is the control that has the focus at the start, so the loop begins at 1 and
    // presses Tab 14 times for the 15 names.
    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
      // Entering a line edit by Tab selects its whole text, so the next key typed would replace
      // all the delimiters.
      if (visited.last() == "DelimsEdt") QCOMPARE(DelimsEdt()->selectedText(), DefaultDelimiters);
    }
    QCOMPARE(visited, expected);
    QCOMPARE(Memo1()->toPlainText(), Intro());  // Tab moved the focus and typed nothing
  }

  void introSummaries_data() {
    // The intro text has 157 different two-word phrases, of which 26 occur more than once. An
    // empty firstLines means that the row makes no claim about the top of the list; the
    // alphabetical rows use it so.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byCount");
    QTest::addColumn<bool>("onlyRepeated");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QStringList>("firstLines");
    QTest::addColumn<QStringList>("someLines");
    const QStringList named = {"of the (3)", "phrases in (3)", "There are (2)"};
    const QStringList topByCount = {"of the (3)", "phrases in (3)"};
    QTest::newRow("2 words, alpha, repeated") << "Show2Btn" << false << true << 26 << QStringList{} << named;
    QTest::newRow("3 words, alpha, repeated")
        << "Show3Btn" << false << true << 20 << QStringList{} << QStringList{"the phrases in (2)"};
    QTest::newRow("4 words, alpha, repeated")
        << "Show4Btn" << false << true << 17 << QStringList{} << QStringList{"see the phrases in (2)"};
    QTest::newRow("2 words, by count, repeated") << "Show2Btn" << true << true << 26 << topByCount << named;
    QTest::newRow("2 words, alpha, all") << "Show2Btn" << false << false << 157 << QStringList{} << named;
    QTest::newRow("2 words, by count, all") << "Show2Btn" << true << false << 157 << topByCount << named;
  }
  void introSummaries() {
    QFETCH(QString, button);
    QFETCH(bool, byCount);
    QFETCH(bool, onlyRepeated);
    QFETCH(int, lineCount);
    QFETCH(QStringList, firstLines);
    QFETCH(QStringList, someLines);
    // The options are set before the first Show click, so this test covers a list built with them
    // from the start. sortOrderAndFilterShowAtOnce() covers changing them afterwards.
    if (byCount) Click("SortByGrpDescending");
    if (!onlyRepeated) Click("CheckBox1");
    Click(qPrintable(button));
    const QStringList lines = ListLines();
    QCOMPARE(lines.size(), lineCount);
    // With an empty firstLines, mid(0, 0) is empty too and the comparison holds.
    QCOMPARE(lines.mid(0, firstLines.size()), firstLines);
    for (const QString& line : someLines) QVERIFY2(lines.contains(line), qPrintable(line));
    // A phrase that occurs once proves that the filter was really off.
    if (!onlyRepeated) QVERIFY(lines.contains("This utility (1)"));
  }

  void listRowsAreThirteenPixelsHigh() {
    Click("Show2Btn");
    const auto* list = Control<QListView>("ListBox1");
    // Row 0 is 13 pixels high and row 1 starts at 13, so there is no gap between rows. Two rows
    // are needed, which the intro text supplies.
    QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), 13);
    QCOMPARE(list->visualRect(list->model()->index(1, 0)).top(), 13);
  }

  // Which events recount and which only mark the counts or the delimiters as changed.
  void countingState_data() {
    // Each row gives the actions in order and the two flags expected after the last one. Typing in
    // the text clears CountsCurrent and leaves DelimsChanged alone; typing in DelimsEdt clears the
    // first and raises the second. A Show click that counts ends with true and false.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("countsCurrent");
    QTest::addColumn<bool>("delimsChanged");
    QTest::newRow("start") << QStringList{} << false << false;
    QTest::newRow("first show counts") << QStringList{"show2"} << true << false;
    QTest::newRow("text edit makes counts stale") << QStringList{"show2", "type text"} << false << false;
    QTest::newRow("delimiter edit makes counts stale")
        << QStringList{"show2", "type delimiters"} << false << true;
    QTest::newRow("show after a delimiter edit alone counts")
        << QStringList{"show2", "type delimiters", "show3", "show4"} << true << false;
    QTest::newRow("show after delimiter and text edits counts")
        << QStringList{"show2", "type delimiters", "type text", "show2"} << true << false;
    QTest::newRow("delimiter edit before the first show")
        << QStringList{"type delimiters", "show4"} << true << false;
    // Both actions show the list again from the counts already made, so the flags stay as the Show
    // click left them.
    QTest::newRow("sort order and filter touch no state")
        << QStringList{"show2", "sort by count", "filter off"} << true << false;
  }
  void countingState() {
    QFETCH(QStringList, actions);
    QFETCH(bool, countsCurrent);
    QFETCH(bool, delimsChanged);
    for (const QString& action : actions) Act(action);
    QCOMPARE(form->Counter().CountsCurrent, countsCurrent);
    QCOMPARE(form->Counter().DelimsChanged, delimsChanged);
  }

  // With current counts a change of the order or a filter shows the list again at once, as a
  // Show click of its length does; with stale counts the list stays and its info line says why.
  void listOptionsShowTheListAgain_data() {
    // Two buttons, five changes and two states of the counts make 20 rows. Show1Btn is included
    // because the word list has to follow the options as the phrase lists do.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stale");
    for (const char* button : {"Show2Btn", "Show1Btn"}) {
      for (const char* change : {"sort by count", "sort by association", "filter off",
                                 "raise the least count", "hide common words"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(button, change))) << button << change << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, %2, stale").arg(button, change)))
            << button << change << true;
      }
    }
  }
  void listOptionsShowTheListAgain() {
    QFETCH(QString, button);
    QFETCH(QString, change);
    QFETCH(bool, stale);
    Click(qPrintable(button));
    // Taken before the text changes, since it is the list that must survive when the counts are
    // stale.
    const QStringList before = ListLines();
    // Must come after the Show click: typed earlier, the words would simply be counted and nothing
    // would be stale.
    if (stale) TypeAtEndOfMemo(" more");
    Act(change);
    const QStringList shown = ListLines();
    const QString info = Control<QLabel>("ListInfoLbl")->text();
    if (stale) {
      QCOMPARE(shown, before);
      QVERIFY2(info.endsWith("(the text has changed: click a Show button to count again)"), qPrintable(info));
      // The checks below need current counts.
      return;
    }
    // Makes sure that the change has a visible effect on the intro text; otherwise the comparison
    // at the end would pass even if nothing had been shown again.
    QVERIFY(shown != before);
    const QString listed = button == "Show1Btn" ? QStringLiteral("Words") : QStringLiteral("2-word phrases");
    // The info line starts with the kind of list and the number of lines shown, for example
    // "2-word phrases: 26 of " for the default options.
    QVERIFY2(info.startsWith(QStringLiteral("%1: %2 of ").arg(listed).arg(shown.size())), qPrintable(info));
    QVERIFY2(!info.contains("click a Show button"), qPrintable(info));
    // Now a real Show click with the same options, whose list must equal the one that the change
    // brought up alone.
    Click(qPrintable(button));
    QCOMPARE(shown, ListLines());
  }

  void sortOrderAndFilterShowAtOnce() {
    Click("Show2Btn");
    Click("SortByGrpDescending");
    Click("CheckBox1");
    const QStringList lines = ListLines();
    // All 157 phrases and the descending order together show that the second change kept the
    // first.
    QCOMPARE(lines.size(), 157);
    QCOMPARE(lines.mid(0, 2), (QStringList{"of the (3)", "phrases in (3)"}));
  }

  // A delimiter edit makes the list stale, and the next Show click counts with the new set.
  void aDelimiterEditMakesTheNextShowCount() {
    Click("Show2Btn");
    const QStringList before = ListLines();
    // A letter as the only listed delimiter cuts through many words of the intro text, so the new
    // list is sure to differ from the old.
    const QString newDelimiters = "e";
    Retype(DelimsEdt(), newDelimiters);
    // Retype() has changed the delimiters several times by now, once per key, and none of that may
    // touch the list.
    QCOMPARE(ListLines(), before);
    // The figures come from the counter, which still holds the last count, so the line describes
    // the old list while the note in brackets says that it is out of date. Passing both values to
    // one arg() call fills both places at once.
    QCOMPARE(
        Control<QLabel>("ListInfoLbl")->text(),
        QString("2-word phrases: 26 of %1 counted \u00b7 %2 words (the delimiters have changed: click a Show "
                "button to count again)")
            .arg(GroupedNumber(size_t(form->Counter().TallyOf(2).TotalCount())),
                 GroupedNumber(size_t(form->Counter().WordsCounted()))));
    Click("Show2Btn");
    // The expected list comes from a second counter driven directly, without the window.
    // DelimsChanged is raised before the pass, as an edit of DelimsEdt does in the form.
    PhraseCounter expected;
    expected.DelimsChanged = true;
    const QByteArray text = Memo1()->toPlainText().toUtf8();
    expected.TallyPhrases(text.toStdString(), newDelimiters.toStdString());
    QStringList expectedLines;
    // Alphabetical order and repeated phrases only are the defaults of the form, which this test
    // leaves as they are.
    const SummaryLines summary = BuildSummary(expected.TallyOf(2), SortOrder::Alpha, true);
    for (size_t i = 0; i < summary.size(); ++i)
      expectedLines << QString::fromStdString(ShownLine(summary, i));
    // Without this the test could pass on delimiters that made no difference.
    QVERIFY(expectedLines != before);
    QCOMPARE(ListLines(), expectedLines);
  }

  // Select all + Delete of a long text empties the pane and the next list; Ctrl+Z undoes what
  // was typed after it, and then brings the whole text back.
  void deletingALongTextWhole_data() {
    QTest::addColumn<QString>("typedAfter");
    QTest::newRow("nothing typed after") << "";
    QTest::newRow("typed after") << "new words new words";
  }
  void deletingALongTextWhole() {
    QFETCH(QString, typedAfter);
    // A line has 21 characters with its line end, so 60000 of them make 1,260,000, above the
    // 1,048,576 that the check below asks for. Shortening the text or the repeat count may take it
    // under that limit.
    const QString text = QString("a long text of words\n").repeated(60000);
    // Setting the text from code also clears the undo history, so the only steps to undo later are
    // those the test makes itself.
    Memo1()->setPlainText(text);
    QVERIFY(Memo1()->document()->characterCount() > (1 << 20));
    Click("Show2Btn");
    QVERIFY(!ListLines().isEmpty());
    // The Show click may have moved the focus away.
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_Delete);
    QCOMPARE(Memo1()->toPlainText(), QString());
    QVERIFY(!form->Counter().CountsCurrent);
    QTest::keyClicks(Memo1(), typedAfter);
    Click("Show2Btn");
    // With nothing typed the list is empty. The typed row gives "new words (2)", while "words new"
    // occurs once and is filtered out.
    QCOMPARE(ListLines().isEmpty(), typedAfter.isEmpty());
    Memo1()->setFocus();
    // Ctrl+Z is pressed until the document itself has nothing left to undo, and the pane is then
    // still empty. The deletion of the long text is thus not among the document's own undo steps,
    // and one more Ctrl+Z has to bring it back.
    if (!typedAfter.isEmpty()) {
      while (Memo1()->document()->isUndoAvailable()) QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(Memo1()->toPlainText(), QString());
    }
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Memo1()->toPlainText(), text);
    // Bringing the text back is a change like any other: the counts made for the short text must
    // not pass for those of the long one.
    QVERIFY(!form->Counter().CountsCurrent);
    Click("Show2Btn");
    // The phrase stands once in each of the 60000 lines, so the number shows that the whole text
    // came back and was counted.
    QVERIFY(ListLines().contains("long text (60000)"));
  }

  void emptyTextGivesEmptyList_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("2 words") << "Show2Btn";
    QTest::newRow("3 words") << "Show3Btn";
    QTest::newRow("4 words") << "Show4Btn";
  }
  void emptyTextGivesEmptyList() {
    QFETCH(QString, button);
    Click(qPrintable(button));
    // The list has to hold something first, so that an empty list at the end shows that the second
    // count cleared it.
    QVERIFY(!ListLines().isEmpty());
    Retype(Memo1(), "");
    QCOMPARE(Memo1()->toPlainText(), QString());
    Click(qPrintable(button));
    QCOMPARE(ListLines(), QStringList());
  }

  void delimiters_data() {
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<QStringList>("lines");
    // The text typed in the test is "x y, x y, x y.". Here the comma and the full stop end
    // phrases, so "y x" never forms and "x y" counts 3.
    QTest::newRow("default: punctuation ends phrases") << DefaultDelimiters << QStringList{"x y (3)"};
    QTest::newRow("empty: only the blank, punctuation stays in words")
        << "" << QStringList{"x y, (2)", "y, x (2)"};
    // The comma separates but the full stop stays in its word: "x y" occurs twice and "x y." once,
    // and the filter on repeated phrases hides the latter.
    QTest::newRow("only the listed characters") << "," << QStringList{"x y (2)"};
  }
  void delimiters() {
    QFETCH(QString, delimiters);
    QFETCH(QStringList, lines);
    Retype(DelimsEdt(), delimiters);
    Retype(Memo1(), "x y, x y, x y.");
    Click("Show2Btn");
    QCOMPARE(ListLines(), lines);
  }

  // The document's own lines are counted, whole and as written, however Memo1 wraps them.
  void countsTheDocumentLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<QStringList>("lines");
    // 11 characters repeated 3000 times make 33000. "beta alpha" forms only where two repeats
    // meet, which is one time fewer: 2999.
    QTest::newRow("a line of 33000 characters") << QString("alpha beta ").repeated(3000) << true
                                                << QStringList{"alpha beta (3000)", "beta alpha (2999)"};
    // One word of 300 letters cannot fit a line of Memo1 and is broken for display, yet it must be
    // counted and listed in one piece.
    const QString longWord(300, u'x');
    QTest::newRow("a word wider than Memo1")
        << longWord + " end " + longWord + " end" << true << QStringList{longWord + " end (2)"};
    // The no-break space separates words like a blank, and the list joins them with a plain one.
    // The words run a b c a b c, so "c a" occurs once and is not listed.
    const QString noBreak = QString("a") + QChar::Nbsp + "b";
    QTest::newRow("a no-break space between words")
        << noBreak + " c " + noBreak + " c" << false << QStringList{"a b (2)", "b c (2)"};
  }
  void countsTheDocumentLines() {
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    QFETCH(QStringList, lines);
    PasteIntoMemo(text);
    // The raw text is compared because toPlainText() would turn a no-break space into a plain
    // blank and hide a loss. It would mark line ends differently, but these texts have none.
    QCOMPARE(Memo1()->document()->toRawText(), text);
    // Checks that the row really produces wrapping; the layout may come later than the paste,
    // hence the retry.
    if (wraps) QTRY_VERIFY(Memo1()->document()->firstBlock().layout()->lineCount() > 1);
    Click("Show2Btn");
    QCOMPARE(ListLines(), lines);
  }

  void blanksSeparateWords_data() {
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // The cases come from a table in WhitespaceCases.h. Their phrases and counts are turned into
    // the form the list shows, "phrase (count)", and must be in list order, since the test
    // compares whole lists. The word "default" in a case stands for the default delimiters and is
    // not used as delimiter text.
    for (const WhitespaceCase& c : WhitespaceCases()) {
      QStringList lines;
      for (const auto& [phrase, count] : c.tally2)
        lines << QString::fromStdString(phrase) + " (" + QString::number(count) + ")";
      QTest::newRow(c.name.c_str()) << (c.delimiterText == "default"
                                            ? DefaultDelimiters
                                            : QString::fromStdString(c.delimiterText))
                                    << QString::fromStdString(c.text) << lines;
    }
  }
  void blanksSeparateWords() {
    QFETCH(QString, delimiters);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    DelimsEdt()->setText(delimiters);  // pasted: a typed tab would move the focus
    PasteIntoMemo(text);
    // The cases state complete tallies, including phrases that occur once, so the filter must be
    // off. setChecked() gives that result whatever the state was.
    Control<QCheckBox>("CheckBox1")->setChecked(false);
    Click("Show2Btn");
    QCOMPARE(ListLines(), lines);
  }

  void openDialog() {
    const auto* dialog = Control<QFileDialog>("OpenDialog1");
    QCOMPARE(dialog->parent(), form.get());
    QCOMPARE(dialog->windowTitle(), QString("Select text file to scan"));
    // Qt's own dialog is needed for openDialogFilters(), which looks up its combo box and file
    // model as child objects; a native dialog would not offer them.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    // AnyFile also accepts the name of a file that does not exist.
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    // The window adds "txt" itself, and only to a typed name that does not exist.
    QCOMPARE(dialog->defaultSuffix(), QString());
    const QString documents =
        "Texts and documents (*.txt *.text *.md *.docx *.odt *.epub *.html *.htm *.xhtml *.pdf *.gz *.bz2 "
        "*.xz *.zst)";
    QCOMPARE(dialog->nameFilters(), (QStringList{documents, "Text files (*.txt)", "All files (*)"}));
    QCOMPARE(dialog->selectedNameFilter(), documents);
  }

  void openDialogFilters_data() {
    // The number of Down presses equals the index of the filter, as the dialog starts on the
    // first. The expected names are in the order of QStringList::sort(), capitals first, so README
    // leads.
    QTest::addColumn<int>("downPresses");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("texts and documents")
        << 0 << QStringList{"book.docx", "corpus.txt.zst", "notes.txt", "page.htm"};
    // The pattern has to match the end of the name, so corpus.txt.zst is not listed here although
    // it contains ".txt".
    QTest::newRow("text files") << 1 << QStringList{"notes.txt"};
    QTest::newRow("all files, names without a dot too")
        << 2 << QStringList{"README", "book.docx", "corpus.txt.zst", "notes.txt", "page.htm", "photo.png"};
  }
  // Picks a filter in OpenDialog1 from the keyboard, reads what it lists, then cancels.
  void openDialogFilters() {
    QFETCH(int, downPresses);
    QFETCH(QStringList, listed);
    QTemporaryDir folder;
    for (const char* name : {"README", "notes.txt", "book.docx", "page.htm", "corpus.txt.zst", "photo.png"}) {
      QFile file(folder.filePath(name));
      // Opening for writing creates an empty file; the names are all that matters. The folder is
      // removed with its files when the test ends.
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Control<QFileDialog>("OpenDialog1")->setDirectory(folder.path());
    Click("Show2Btn");
    const QStringList listBefore = ListLines();

    QStringList seen;
    bool opened = false;
    int filterPicked = -1;
    // A click on LoadBtn does not return while the modal dialog is open, so the work on the dialog
    // is done by this timer from inside the dialog's event loop. It is declared after the
    // variables its callback captures and is therefore destroyed before them.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The waits below process events, so the timer fires again while its callback is still
      // running. The flag makes those calls, and the ones before the dialog appears, return at
      // once.
      if (dialog == nullptr || opened) return;
      opened = true;
      // Keys reach the filter box only once the dialog is on screen, as a user's would.
      if (!QTest::qWaitForWindowExposed(dialog)) return;
      // Read from the dialog's file model rather than its view: under load, Qt's view can lose
      // its folder when the filter changes, which says nothing about what the filter lets through.
      const auto* files = dialog->findChild<QFileSystemModel*>();
      // Counts the rows the model has for the folder at this moment: 0 until it is read, then the
      // number of names the current filter lets through.
      const auto listedNow = [&] { return files->rowCount(files->index(folder.path())); };
      // A user picks a filter after seeing the folder, which is read in the background.
      if (!QTest::qWaitFor([&] { return listedNow() > 0; }, 30000)) return;
      auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
      for (int i = 0; i < downPresses; ++i) QTest::keyClick(filters, Qt::Key_Down);
      // Reported back and checked after the dialog has closed, so a key press that did not reach
      // the box shows as a wrong index and not just as a wrong list.
      filterPicked = filters->currentIndex();
      (void)QTest::qWaitFor([&] { return listedNow() == listed.size(); }, 30000);
      // Looked up again, because the rows have changed since the filter was picked.
      const QModelIndex root = files->index(folder.path());
      for (int row = 0; row < files->rowCount(root); ++row)
        seen << files->index(row, 0, root).data().toString();
      // Closes the dialog as Cancel does, which lets the click on LoadBtn return.
      dialog->reject();
    });
    // The timer must be running before the click, since the next statement blocks until the dialog
    // is closed.
    poll.start();
    Click("LoadBtn");
    QVERIFY(opened);
    QCOMPARE(filterPicked, downPresses);
    // The order of the rows in the model is not what is tested, so both sides are compared sorted.
    seen.sort();
    QCOMPARE(seen, listed);
    // Cancelling changed nothing.
    QCOMPARE(Memo1()->toPlainText(), Intro());
    QCOMPARE(ListLines(), listBefore);
    // The counts are still current, so a later change of an option could show the list again
    // without a new count.
    QVERIFY(form->Counter().CountsCurrent);
  }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
