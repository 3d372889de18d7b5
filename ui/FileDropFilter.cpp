/*
 * Sorts the drag events of each watched widget three ways. URLs that amount to one local file are
 * accepted and, at the drop, emitted as FileDropped; other URLs are ignored but still consumed, so
 * the widget never sees them; a drag without URLs goes on to the widget.
 */
#include "ui/FileDropFilter.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// The path of the one local file that `mime` carries; empty for anything else.
QString SingleLocalFile(const QMimeData& mime) {
  const QList<QUrl> urls = mime.urls();
  return (urls.size() == 1 && urls.front().isLocalFile()) ? urls.front().toLocalFile() : QString();
}

}  // namespace

void FileDropFilter::Watch(QWidget* widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return QObject::eventFilter(watched, event);
  }
  // QDragEnterEvent and QDragMoveEvent derive from QDropEvent, so one cast serves all three types.
  auto* drop = static_cast<QDropEvent*>(event);
  if (!drop->mimeData()->hasUrls()) return false;

  const QString path = SingleLocalFile(*drop->mimeData());
  if (path.isEmpty()) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) emit FileDropped(path);
  return true;
}
