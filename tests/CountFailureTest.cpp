// A count that runs out of memory, made by a global operator new that can be armed to fail once.

#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <cstdlib>
#include <new>

#include "UiTestSupport.h"
#include "engine/PhraseCounter.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// While armed, the first allocation of at least this size fails. The window's own text buffers
// are Qt's and come from malloc, so the first one that fails is the counting pass's.
constexpr std::size_t FailingSize = 256 * 1024;
std::atomic<bool> armed = false;
std::atomic<bool> waitCursorAtFailure = false;

}  // namespace

void* operator new(std::size_t size) {
  if (size >= FailingSize && armed.exchange(false)) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    waitCursorAtFailure = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

class CountFailureTest : public QObject {
  Q_OBJECT

 private slots:
  void outOfMemoryDuringACountShowsTheBoxAndRestoresTheCursor() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    auto* show2 = form.findChild<QPushButton*>("Show2Btn");
    const QAbstractItemModel* list = form.findChild<QListView*>("ListBox1")->model();

    QStringList words;
    for (int i = 0; i < 20000; ++i) words << QString("w%1").arg(i);
    const QString text = words.join(' ') + '\n' + words.join(' ');  // every phrase twice
    memo->setPlainText(text);

    armed = true;
    const ShownBox box = RunAndCloseMessageBox([&] { QTest::mouseClick(show2, Qt::LeftButton); });
    QVERIFY(!armed);  // the failure happened
    QVERIFY(waitCursorAtFailure);
    QVERIFY(box.shown);
    QCOMPARE(box.text, QString("Out of memory."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!box.overrideCursor);  // restored before the box showed
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!form.Counter().CountsCurrent);
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(memo->toPlainText(), text);

    // The window goes on working: the next click counts.
    QTest::mouseClick(show2, Qt::LeftButton);
    QVERIFY(form.Counter().CountsCurrent);
    QCOMPARE(list->rowCount(), 19999);
    QCOMPARE(list->index(0, 0).data().toString(), QString("w0 w1 (2)"));
  }
};

QTEST_MAIN(CountFailureTest)
#include "CountFailureTest.moc"
