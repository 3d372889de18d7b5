// Long work in the window: the progress dialog, Cancel, Esc, and closing the window while
// a count runs.

#include <QDir>
#include <QProgressDialog>
#include <QPushButton>

#include "LongWork.h"
#include "PhraseCounter.h"
#include "Summary.h"
#include "UiTestSupport.h"

namespace {

// About `bytes` bytes of lines of words, many phrases repeated.
QString LongText(qsizetype bytes) {
  QString text;
  text.reserve(bytes + 100);
  for (int i = 0; text.size() < bytes; ++i) {
    text += QStringLiteral("word%1 and more%2 words, ").arg(i % 997).arg(i % 13);
    if (i % 8 == 7) text += u'\n';
  }
  return text;
}

// The 2-word "Alpha" summary of `text`, filtered, counted on one thread with the default delimiters.
QStringList OneThreadSummary(const QString& text) {
  PhraseCounter counter;
  counter.Threads = 1;
  const QByteArray utf8 = text.toUtf8();
  counter.TallyPhrases({utf8.constData(), size_t(utf8.size())}, "");
  const SummaryLines lines = BuildSummary(counter.Tally2(), SortOrder::Alpha, true);
  QStringList list;
  for (size_t i = 0; i < lines.size(); ++i)
    list << QString::fromUtf8(lines[i].data(), qsizetype(lines[i].size()));
  return list;
}

int ThreadsOfProcess() {
  return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

}  // namespace

class LongWorkTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  // What a poll saw of the progress dialog while it showed.
  struct SeenDialog {
    bool shown = false;
    QString label;
    QString cancelText;
    Qt::WindowModality modality = Qt::NonModal;
    bool waitCursor = false;
  };

  // Clicks `button`; while the work it starts shows the progress dialog, reads the dialog and
  // hands it to `onDialog` once.
  SeenDialog ClickDuringWork(const char* button, const std::function<void(QProgressDialog*)>& onDialog) {
    SeenDialog seen;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("ProgressDlg"));
      if (dialog == nullptr || !dialog->isVisible() || seen.shown) return;
      const QCursor* cursor = QApplication::overrideCursor();
      seen = {true, dialog->labelText(), dialog->findChild<QPushButton*>()->text(), dialog->windowModality(),
              cursor != nullptr && cursor->shape() == Qt::WaitCursor};
      onDialog(dialog);
    });
    poll.start();
    const ShownBox box =
        RunAndCloseMessageBox([&] { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); });
    if (box.shown) qWarning("error box: %s", qPrintable(box.text));
    return seen;
  }

 private slots:
  void init() {
    QVERIFY(OpenForm());
    LongWork::DialogDelayMs = 0;  // the dialog at once, so that short work can be cancelled
  }
  void cleanup() {
    form.reset();
    LongWork::DialogDelayMs = 300;
  }

  void countCancelled_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc key") << true;
  }
  void countCancelled() {
    QFETCH(bool, byEsc);
    QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
    const QStringList lines = ListLines();
    QVERIFY(!lines.isEmpty());
    const QString text = LongText(4 << 20);
    Memo1()->setPlainText(text);
    QVERIFY(!form->Counter().CountsCurrent);

    const SeenDialog seen = ClickDuringWork("Show3Btn", [&](QProgressDialog* dialog) {
      if (byEsc) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else {
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
      }
    });
    QVERIFY(seen.shown);
    QCOMPARE(seen.label, QString::fromUtf8("Counting phrases\u2026"));
    QCOMPARE(seen.cancelText, QString("Cancel"));
    QCOMPARE(seen.modality, Qt::WindowModal);
    QVERIFY(seen.waitCursor);
    QVERIFY(!form->Counter().CountsCurrent);
    QCOMPARE(ListLines(), lines);
    QCOMPARE(Memo1()->toPlainText(), text);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(form->findChild<QProgressDialog*>() == nullptr);

    // The next click counts, on every core, as one thread would.
    QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
    QVERIFY(form->Counter().CountsCurrent);
    QCOMPARE(ListLines(), OneThreadSummary(text));
  }

  void shortWorkShowsNoDialog() {
    LongWork::DialogDelayMs = 300;
    const SeenDialog seen = ClickDuringWork("Show2Btn", [](QProgressDialog*) {});
    QVERIFY(!seen.shown);
    QVERIFY(form->Counter().CountsCurrent);
    QVERIFY(!ListLines().isEmpty());
  }

  void closingTheWindowDuringACount() {
    const int threadsBefore = ThreadsOfProcess();
    Memo1()->setPlainText(LongText(4 << 20));
    const SeenDialog seen = ClickDuringWork("Show2Btn", [&](QProgressDialog*) { form->close(); });
    QVERIFY(seen.shown);
    QVERIFY(!form->Counter().CountsCurrent);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 5000);
    QCOMPARE(ThreadsOfProcess(), threadsBefore);
  }
};

QTEST_MAIN(LongWorkTest)
#include "LongWorkTest.moc"
