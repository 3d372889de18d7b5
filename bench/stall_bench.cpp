// How long the GUI thread stalls while the window loads 100 MB of prose and counts it, on
// the offscreen platform: the largest gap between the ticks of a 10 ms timer, from the drop
// of the file on the window until the text is shown, and from the Show click until the list
// is filled. Beside it, the same load as the window made it before it loaded off the GUI
// thread: ReadTextFile, then setPlainText. Before the load, the same for OpenDialog1 listing
// /proc, /sys and /dev: from the folder chosen until the dialog has listed it. After it,
// Select all + Delete of that text and Ctrl+Z, and a file of one line of 50 MB: its load, the
// GUI thread's CPU while the focused pane sits idle, Ctrl+End, typing a letter and a Show click.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "ProseCorpus.h"
#include "engine/Parallel.h"
#include "textfile/TextSource.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

constexpr size_t ProseBytes = size_t{100} << 20;
constexpr size_t OneLineBytes = size_t{50} << 20;

// The largest gap between ticks of a 10 ms timer while `work` runs and until `ended()`.
struct Stall {
  double seconds = 0;
  double longestGapMs = 0;
};

Stall Measure(const std::function<void()>& work, const std::function<bool()>& ended) {
  QElapsedTimer clock;
  QElapsedTimer sinceTick;
  Stall stall;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    stall.longestGapMs = std::max(stall.longestGapMs, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.restart();
  });
  clock.start();
  sinceTick.start();
  tick.start();
  QTimer::singleShot(0, work);
  while (!ended()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  stall.longestGapMs = std::max(stall.longestGapMs, sinceTick.nsecsElapsed() / 1e6);
  stall.seconds = clock.nsecsElapsed() / 1e9;
  return stall;
}

void Drop(QWidget* target, const QString& path) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// Sends a key press and its release to `widget`, as typing does.
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// Runs `step` once and reports its time and the longest stall, counting the stall of the
// step itself, until the events it leaves are handled.
void MeasureStep(const char* what, const std::function<void()>& step) {
  bool done = false;
  const Stall stall = Measure(
      [&] {
        step();
        QTimer::singleShot(0, [&] { done = true; });
      },
      [&] { return done; });
  std::printf("%s: %.2f s, longest stall %.0f ms\n", what, stall.seconds, stall.longestGapMs);
}

// The CPU time the GUI thread takes over `seconds` of its event loop, as a share of one core.
double IdleCpuShare(double seconds) {
  const auto cpu = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  QElapsedTimer clock;
  clock.start();
  const double before = cpu();
  // An event loop of its own: processEvents with a time limit ignores WaitForMoreEvents and spins.
  QEventLoop loop;
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  return (cpu() - before) / (clock.nsecsElapsed() / 1e9);  // a long layout may hold the loop past `seconds`
}

// Drops the file at `path`, of about `bytes` bytes, on `form` and waits until its text is in.
void MeasureLoad(const char* what, TForm1& form, const QString& path, size_t bytes) {
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  const Stall load = Measure([&] { Drop(&form, path); },
                             [&] { return memo->document()->characterCount() > int(bytes / 2); });
  std::printf("%s %.2f s, longest stall %.0f ms\n", what, load.seconds, load.longestGapMs);
}

// Clicks "Show 2 word  phrase summary" and waits until the list is filled.
void MeasureShow(const char* what, TForm1& form) {
  auto* list = form.findChild<QListView*>("ListBox1");
  const Stall show = Measure([&] { form.findChild<QPushButton*>("Show2Btn")->click(); },
                             [&] { return list->model()->rowCount() > 0; });
  std::printf("%s (%d lines) %.2f s, longest stall %.0f ms\n", what, list->model()->rowCount(), show.seconds,
              show.longestGapMs);
}

// Select all + Delete on the loaded text, then Ctrl+Z.
void MeasureDeleteAll(QPlainTextEdit* memo) {
  memo->setFocus();
  const int characters = memo->document()->characterCount();
  MeasureStep("Select all + Delete", [&] {
    Key(memo, Qt::Key_A, Qt::ControlModifier);
    Key(memo, Qt::Key_Delete);
  });
  MeasureStep("Ctrl+Z after it", [&] { Key(memo, Qt::Key_Z, Qt::ControlModifier); });
  std::printf("  the text back whole: %s\n", memo->document()->characterCount() == characters ? "yes" : "no");
}

// One line of 50 MB: the words of prose with blanks for line ends.
void MeasureOneLongLine(const QString& path) {
  {
    std::string line = MakeProse(ZipfWords(), OneLineBytes, 2);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::ofstream(path.toStdString(), std::ios::binary) << line;
  }
  TForm1 form;
  form.show();
  QApplication::processEvents();
  bool dialogShown = false;  // the load can be cancelled once it shows
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const auto* dialog = form.findChild<QWidget*>("ProgressDlg");
    dialogShown = dialogShown || (dialog != nullptr && dialog->isVisible());
  });
  watch.start();
  MeasureLoad("one line of 50 MB: drop to text shown", form, path, OneLineBytes);
  watch.stop();
  std::printf("  the progress dialog showed: %s\n", dialogShown ? "yes" : "no");
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  std::printf("  the pane's lines: %d\n", memo->document()->blockCount());
  memo->setFocus();
  std::printf("  the focused pane idle: %.1f %% of a core\n", 100 * IdleCpuShare(3));
  MeasureStep("  Ctrl+End", [&] { Key(memo, Qt::Key_End, Qt::ControlModifier); });
  MeasureStep("  typing a letter", [&] { Key(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); });
  MeasureShow("  Show click to filled list", form);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("prose.txt"));
  {
    const std::string prose = MakeProse(ZipfWords(), ProseBytes, 1);
    std::ofstream(path.toStdString(), std::ios::binary) << prose;
  }
  std::printf("%.0f MB of prose, %d hardware threads\n", ProseBytes / 1048576.0, HardwareThreads());

  {
    QPlainTextEdit edit;
    edit.show();
    bool done = false;
    const Stall before = Measure(
        [&] {
          edit.setPlainText(ReadTextFile(path));
          done = true;
        },
        [&] { return done; });
    std::printf("ReadTextFile + setPlainText, all on the GUI thread: %.2f s, longest stall %.0f ms\n",
                before.seconds, before.longestGapMs);
  }

  TForm1 form;
  form.show();
  QApplication::processEvents();
  auto* open = form.findChild<QFileDialog*>("OpenDialog1");
  auto* files = open->findChild<QFileSystemModel*>();
  files->setNameFilters({QStringLiteral("*")});  // every file, as "All files" lists them
  open->show();
  for (const QString folder : {"/proc", "/sys", "/dev"}) {
    bool listed = false;
    const auto connection = QObject::connect(files, &QFileSystemModel::directoryLoaded,
                                             [&](const QString& path) { listed = listed || path == folder; });
    const Stall listing = Measure([&] { open->setDirectory(folder); }, [&] { return listed; });
    QObject::disconnect(connection);
    const qsizetype entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size();
    // The dialog shows no device, pipe or socket, but it still looks at each entry to tell.
    std::printf("OpenDialog1 lists %s (%d of %d entries shown): %.2f s, longest stall %.0f ms\n",
                qPrintable(folder), files->rowCount(files->index(folder)), int(entries), listing.seconds,
                listing.longestGapMs);
  }
  open->hide();

  MeasureLoad("the window: drop to text shown", form, path, ProseBytes);
  MeasureShow("the window: Show click to filled list", form);
  MeasureDeleteAll(form.findChild<QPlainTextEdit*>("Memo1"));
  MeasureOneLongLine(folder.filePath(QStringLiteral("one-line.txt")));
  std::printf(
      "Targets: each folder listed in at most 1 s; longest stall at most 100 ms; the load at most 1.2 "
      "times the one before; Select all + Delete at most 100 ms; one long line: load at most 100 ms, "
      "idle under 5 %%, Ctrl+End, a letter and a Show click at most 200 ms\n");
  return 0;
}
