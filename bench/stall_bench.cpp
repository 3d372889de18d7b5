// How long the GUI thread stalls while the window loads 100 MB of prose and counts it, on
// the offscreen platform: the largest gap between the ticks of a 10 ms timer, from the drop
// of the file on the window until the text is shown, and from the Show click until the list
// is filled. Beside it, the same load as the window made it before it loaded off the GUI
// thread: ReadTextFile, then setPlainText. Before the load, the same for OpenDialog1 listing
// /proc, /sys and /dev: from the folder chosen until the dialog has listed it.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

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

  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  auto* list = form.findChild<QListView*>("ListBox1");
  const Stall load = Measure([&] { Drop(&form, path); },
                             [&] { return memo->document()->characterCount() > int(ProseBytes / 2); });
  std::printf("the window: drop to text shown %.2f s, longest stall %.0f ms\n", load.seconds,
              load.longestGapMs);
  const Stall show = Measure([&] { form.findChild<QPushButton*>("Show2Btn")->click(); },
                             [&] { return list->model()->rowCount() > 0; });
  std::printf("the window: Show click to filled list (%d lines) %.2f s, longest stall %.0f ms\n",
              list->model()->rowCount(), show.seconds, show.longestGapMs);
  std::printf(
      "Targets: each folder listed in at most 1 s; longest stall at most 100 ms; the load at most 1.2 "
      "times the one before\n");
  return 0;
}
