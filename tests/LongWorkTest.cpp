// Long work in the window: the progress dialog, Cancel, Esc, failures on the worker, and
// closing the window while a count runs.

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpa/qwindowsysteminterface.h>

#include "ui/ErrorBox.h"

#include "DocumentSamples.h"
#include "UiTestSupport.h"
#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "ui/GroupedNumber.h"
#include "ui/LongWork.h"
#include "ui/MemoryCheck.h"

using namespace quorvane;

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
  counter.SetThreads(1);
  const QByteArray utf8 = text.toUtf8();
  counter.TallyPhrases({utf8.constData(), size_t(utf8.size())}, "");
  const SummaryLines lines = BuildSummary(counter.TallyOf(2), SortOrder::Alpha, true);
  QStringList list;
  for (size_t i = 0; i < lines.size(); ++i) list << QString::fromStdString(ShownLine(lines, i));
  return list;
}

// Makes a FIFO at `path`. With `sending`, this process opens it for writing too, writes a
// line and keeps it open: returns the writer's descriptor, else -1.
int MakeFifo(const QString& path, bool sending) {
  const QByteArray name = QFile::encodeName(path);
  if (mkfifo(name.constData(), 0600) != 0) qFatal("cannot make the FIFO %s", name.constData());
  if (!sending) return -1;
  const int writer = ::open(name.constData(), O_RDWR | O_NONBLOCK);
  if (writer < 0 || ::write(writer, "a b c\n", 6) != 6)
    qFatal("cannot write to the FIFO %s", name.constData());
  return writer;
}

// Tells, when a message box shows, whether the window still had a progress dialog.
class BoxWatch : public QObject {
 public:
  explicit BoxWatch(const QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~BoxWatch() override { qApp->removeEventFilter(this); }
  bool seen = false;
  bool progressAtBox = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      seen = true;
      progressAtBox = window_->findChild<QProgressDialog*>() != nullptr;
    }
    return false;
  }

 private:
  const QWidget* window_;
};

// The threads of this process that carry its own name: those it starts itself. Qt names the
// threads it starts for itself, such as the file dialog's file system watcher.
int ThreadsOfProcess() {
  const auto name = [](const QString& task) {
    QFile comm(task + QStringLiteral("/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
  };
  const QString tasks = QStringLiteral("/proc/self/task/");
  const QByteArray own = name(tasks + QString::number(getpid()));
  int count = 0;
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    count += name(tasks + task) == own;
  return count;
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
    bool windowEnabled = true;  // the window took input while the dialog showed
    bool waitCursor = false;
  };

  std::unique_ptr<QTemporaryDir> folder;

  // Runs `action`; while the work it starts shows the progress dialog, reads the dialog and
  // hands it to `onDialog` once `ready(dialog)`. `box` gets what an error box showed;
  // `discard` answers the question before edits are lost.
  SeenDialog DuringWork(
      const std::function<void()>& action, const std::function<void(QProgressDialog*)>& onDialog,
      ShownBox* box = nullptr, bool discard = false,
      const std::function<bool(QProgressDialog*)>& ready = [](QProgressDialog*) { return true; }) {
    SeenDialog seen;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("ProgressDlg"));
      if (dialog == nullptr || !dialog->isVisible() || seen.shown || !ready(dialog)) return;
      const QCursor* cursor = QApplication::overrideCursor();
      seen = {true, dialog->labelText(), dialog->findChild<QPushButton*>()->text(), form->isEnabled(),
              cursor != nullptr && cursor->shape() == Qt::WaitCursor};
      onDialog(dialog);
    });
    poll.start();
    const ShownBox shown = RunAndCloseMessageBox(action, discard);
    if (box != nullptr) {
      *box = shown;
    } else if (shown.shown) {
      qWarning("error box: %s", qPrintable(shown.text));
    }
    return seen;
  }

  SeenDialog ClickDuringWork(const char* button, const std::function<void(QProgressDialog*)>& onDialog) {
    return DuringWork([&] { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }, onDialog);
  }

  // Drops `path` on the text pane and waits until the load it starts has ended.
  void DropAndWait(const QString& path) {
    QVERIFY(SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(path)}));
    // The drop is taken at the next turn of the event loop; the load ends with the dialog.
    QTest::qWait(0);
    QVERIFY(QTest::qWaitFor([&] { return form->findChild<QProgressDialog*>() == nullptr; }, 20000));
  }

  static void CancelByButton(QProgressDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
  }

 private slots:
  void init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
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
    QVERIFY(!seen.windowEnabled);
    QVERIFY(form->isEnabled());
    QCOMPARE(form->focusWidget(), Control<QPushButton>("Show3Btn"));  // given back
    QVERIFY(seen.waitCursor);
    QVERIFY(!form->Counter().CountsCurrent);
    QCOMPARE(ListLines(), lines);
    QCOMPARE(Memo1()->toPlainText(), text);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(form->findChild<QProgressDialog*>() == nullptr);
    // The list shown is described, stale, and its filter still narrows it.
    auto* info = Control<QLabel>("ListInfoLbl");
    // The counter kept the tallies the list was made from.
    QCOMPARE(info->text(),
             QStringLiteral("2-word phrases: %1 of %2 counted \u00b7 %3 words (the text has changed: "
                            "click a Show button to count again)")
                 .arg(GroupedNumber(size_t(lines.size())),
                      GroupedNumber(size_t(form->Counter().TallyOf(2).TotalCount())),
                      GroupedNumber(size_t(form->Counter().WordsCounted()))));
    Control<QLineEdit>("ListFilterEdt")->setText("phrases");
    QVERIFY(ListLines().size() < lines.size() && !ListLines().isEmpty());
    QVERIFY(info->text().startsWith(
        QStringLiteral("2-word phrases: %1 of %2 (").arg(ListLines().size()).arg(lines.size())));
    Control<QLineEdit>("ListFilterEdt")->clear();

    // The next click counts, on every core, as one thread would.
    QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
    QVERIFY(form->Counter().CountsCurrent);
    QCOMPARE(ListLines(), OneThreadSummary(text));
  }

  void loadCancelled_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("FIFO that no program writes to") << "fifo";
    QTest::newRow("FIFO that never closes") << "open fifo";
    QTest::newRow("endless device") << "/dev/zero";
    QTest::newRow("large file, while it fills the pane") << "large";
    QTest::newRow("one very long line, while it fills the pane") << "long line";
    QTest::newRow("large compressed file, while it is unpacked") << "large.txt.xz";
  }
  void loadCancelled() {
    QFETCH(QString, input);
    QString path = input;
    int writer = -1;
    if (input.endsWith("fifo")) {
      path = folder->filePath("fifo");
      writer = MakeFifo(path, input == "open fifo");
    }
    if (input == "large" || input == "long line") {
      path = folder->filePath("large.txt");
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // A long line fills the pane more quickly, once broken, and in one step if not.
      QString text = LongText(input == "large" ? 8 << 20 : 32 << 20);
      if (input == "long line") text.replace(u'\n', u' ');
      QVERIFY(file.write(text.toUtf8()) > 0);
    }
    if (input == "large.txt.xz") {
      path = folder->filePath(input);
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write(QByteArray::fromStdString(
                  Compressed(std::string(size_t(256) << 20, 'a'), Compression::Xz))) > 0);
    }
    QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
    const QString text = Memo1()->toPlainText();
    const QStringList lines = ListLines();

    // In the fill, only once the bar has passed the reading; in the unpacking, before.
    const auto ready = [&](QProgressDialog* dialog) {
      return input == "large" || input == "long line" ? dialog->value() > 200
                                                      : input != "large.txt.xz" || dialog->value() < 100;
    };
    ShownBox box;
    const SeenDialog seen = DuringWork([&] { DropAndWait(path); }, CancelByButton, &box, false, ready);
    if (writer >= 0) ::close(writer);
    QVERIFY(seen.shown);
    QCOMPARE(seen.label, QString::fromUtf8("Loading %1\u2026").arg(QFileInfo(path).fileName()));
    QVERIFY(!box.shown);
    QCOMPARE(Memo1()->toPlainText(), text);
    QCOMPARE(ListLines(), lines);
    QVERIFY(form->Counter().CountsCurrent);
    QCOMPARE(Control<QFileDialog>("OpenDialog1")->selectedFiles(), QStringList{path});
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void failedLoadShowsTheBoxAfterTheDialog_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("a folder") << "folder"
                              << "I/O error 21.";
    QTest::newRow("a FIFO that stops sending") << "fifo"
                                               << "I/O error 110.";
    QTest::newRow("a file too large for the memory") << "huge"
                                                     << "Not enough memory to load this file: it needs about";
  }
  void failedLoadShowsTheBoxAfterTheDialog() {
    QFETCH(QString, input);
    QFETCH(QString, message);
    QString path = folder->filePath(input);
    int writer = -1;
    if (input == "folder") QVERIFY(QDir(folder->path()).mkdir(input));
    if (input == "fifo") writer = MakeFifo(path, true);
    if (input == "huge") {  // sparse: a terabyte that takes no room
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.resize(qint64(1) << 40));
    }
    const QString text = Memo1()->toPlainText();
    const BoxWatch watch(form.get());
    ShownBox box;
    DuringWork([&] { DropAndWait(path); }, [](QProgressDialog*) {}, &box);
    if (writer >= 0) ::close(writer);
    QVERIFY(box.shown);
    QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
    QVERIFY2(box.detail.startsWith(path + u'\n'), qPrintable(box.detail));  // the file is named
    QCOMPARE(box.title, ErrorBoxTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(watch.seen);
    QVERIFY(!watch.progressAtBox);
    QCOMPARE(Memo1()->toPlainText(), text);
  }

  void shortWorkShowsNoDialog() {
    LongWork::DialogDelayMs = 300;
    const SeenDialog seen = ClickDuringWork("Show2Btn", [](QProgressDialog*) {});
    QVERIFY(!seen.shown);
    QVERIFY(form->Counter().CountsCurrent);
    QVERIFY(!ListLines().isEmpty());
  }

  // The title bar's close, as the window system asks it, cancels the work and closes the
  // window; over an edited text the question comes first, and Cancel keeps the work going.
  void closingTheWindowDuringWork_data() {
    QTest::addColumn<bool>("load");
    QTest::addColumn<int>("answer");  // to the question over an edited text; none when unedited
    QTest::newRow("a count") << false << int(QMessageBox::NoButton);
    QTest::newRow("a load") << true << int(QMessageBox::NoButton);
    QTest::newRow("an edited text's count, Discard") << false << int(QMessageBox::Discard);
    QTest::newRow("an edited text's load, Discard") << true << int(QMessageBox::Discard);
    QTest::newRow("an edited text's count, Cancel") << false << int(QMessageBox::Cancel);
  }
  void closingTheWindowDuringWork() {
    QFETCH(bool, load);
    QFETCH(int, answer);
    const int threadsBefore = ThreadsOfProcess();
    QString text = LongText(4 << 20);
    Memo1()->setPlainText(text);
    if (answer != QMessageBox::NoButton) {
      QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
      QTest::keyClicks(Memo1(), " x");
      text += " x";
    }
    const auto close = [&](QProgressDialog*) {
      QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
          form->windowHandle());
    };
    const QString fifo = folder->filePath("fifo");
    if (load) MakeFifo(fifo, false);
    ShownBox box;
    const SeenDialog seen = DuringWork(
        [&] {
          if (load) {
            DropAndWait(fifo);
          } else {
            QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton);
          }
        },
        close, &box, answer == QMessageBox::Discard);
    QVERIFY(seen.shown);
    const QStringList questions = box.questions;
    if (answer != QMessageBox::NoButton) {
      QCOMPARE(questions.size(), load ? 2 : 1);  // a load asks before it starts as well
      QCOMPARE(questions.constLast(),
               QString("The text has been edited. Discard the edits and close the window?"));
    } else {
      QCOMPARE(questions, QStringList());
    }
    QCOMPARE(Memo1()->toPlainText(), text);
    if (answer == QMessageBox::Cancel) {
      QVERIFY(form->isVisible());
      QVERIFY(form->Counter().CountsCurrent);  // the count went on to its end
      return;
    }
    QVERIFY(!form->Counter().CountsCurrent);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 5000);
    QCOMPARE(ThreadsOfProcess(), threadsBefore);
  }

  void memoryBeyondWhatIsFreeIsRefused() {
    QVERIFY(AvailableMemory().has_value());
    RequireMemory(1, "Not enough memory to count this text");
    try {
      RequireMemory(uint64_t(1) << 62, "Not enough memory to count this text");
      QFAIL("no refusal");
    } catch (const std::runtime_error& e) {
      const QString message = QString::fromUtf8(e.what());
      QVERIFY2(message.contains(QRegularExpression("^Not enough memory to count this text: it needs about "
                                                   "4398046511104 MB, and \\d+ MB are free$")),
               qPrintable(message));
    }
  }
};

QTEST_MAIN(LongWorkTest)
#include "LongWorkTest.moc"
