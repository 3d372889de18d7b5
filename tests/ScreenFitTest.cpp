// The window on screens of several sizes and scale factors: it opens at 227, 183 where all
// of it fits there, moved in just enough where it does not, and its controls lay out as at
// a scale factor of 1. CMake runs this program once for each screen.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QtTest>
#include <algorithm>

#include "UiTestSupport.h"
#include "ui/TForm1.h"

using namespace quorvane;

class ScreenFitTest : public QObject, FormUnderTest {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(OpenForm()); }
  void cleanup() { form.reset(); }

  void opensWithinTheScreen() {
    const QRect available = form->screen()->availableGeometry();
    QCOMPARE(form->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
    // The window's outer size is 998 × 529 with the frame its design has.
    struct Case {
      QSize screen;  // available, in device-independent pixels
      QPoint place;
    };
    const Case cases[] = {
        {{2400, 1400}, {227, 183}},  // fits at its place
        {{1200, 700}, {202, 171}},   // 2400 × 1400 at a scale factor of 2: moved left and up
        {{800, 600}, {0, 71}},       // narrower than the window: its left edge stays on screen
    };
    const auto found = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& c) { return c.screen == available.size(); });
    QVERIFY2(found != std::end(cases), "a screen size without a case");
    QCOMPARE(form->pos(), found->place);
    if (available.width() >= 998) QVERIFY(available.contains(form->frameGeometry()));
  }

  // Every line of the introductory text is one display line, and all of them are in view.
  void introLinesFitMemo1() {
    QPlainTextEdit* memo = Memo1();
    const QTextDocument* document = memo->document();
    QCOMPARE(document->blockCount(), 22);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
    }
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(memo->cursorRect(end).bottom() < memo->viewport()->height());
  }

  // Every control's text fits it: a button's or a check box's size hint holds its text and
  // the style's margins; for the other controls, the text itself has to fit.
  void controlTextsFit() {
    QStringList checked;
    for (const QWidget* control : form->findChildren<QWidget*>()) {
      if (!control->isVisible()) continue;  // also the dialogs' controls
      const QString name = control->objectName();
      const QFontMetrics metrics = control->fontMetrics();
      int needed = 0;  // the width the text needs
      int room = 0;
      if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        needed = button->sizeHint().width();
        room = button->width();
      } else if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        needed = group->minimumSizeHint().width();
        room = group->width();
      } else if (const auto* label = qobject_cast<const QLabel*>(control);
                 label && !label->text().isEmpty()) {
        needed = metrics.horizontalAdvance(label->text());
        room = label->contentsRect().width();
      } else if (const auto* edit = qobject_cast<const QLineEdit*>(control);
                 edit && !edit->text().isEmpty()) {
        needed = metrics.horizontalAdvance(edit->text()) + 1;
        room = edit->contentsRect().width();
      } else {
        continue;
      }
      QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1: %2 > %3").arg(name).arg(needed).arg(room)));
      QVERIFY2(metrics.height() <= control->height(), qPrintable(name));
      checked << name;
    }
    for (const char* name : {"LoadBtn", "Show2Btn", "Show3Btn", "Show4Btn", "CheckBox1", "SortByGrp",
                             "SortByGrpAlpha", "SortByGrpDescending", "Label1", "DelimsEdt", "StaticText1"}) {
      QVERIFY2(checked.contains(QLatin1String(name)), name);
    }
  }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
