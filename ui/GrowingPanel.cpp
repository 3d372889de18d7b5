/*
 * Lays a panel's controls out anew at each resize, starting from the rectangles recorded in Add
 * and the size recorded at construction, so rounding does not build up over many resizes. Add must
 * therefore run while the panel still has its first size.
 */
#include "ui/GrowingPanel.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

GrowingPanel::GrowingPanel(QWidget* panel) : QObject(panel), firstSize_(panel->size()) {
  panel->installEventFilter(this);
}

void GrowingPanel::Add(QWidget* control, unsigned follow) {
  controls_.push_back({control, control->geometry(), follow});
}

bool GrowingPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) Place(static_cast<QResizeEvent*>(event)->size());
  return QObject::eventFilter(watched, event);
}

void GrowingPanel::Place(QSize size) const {
  const int extraWidth = std::max(0, size.width() - firstSize_.width());
  const int extraHeight = std::max(0, size.height() - firstSize_.height());
  const int left = extraWidth / 2;
  // The odd pixel goes to the right column: 101 extra pixels split into 50 and 51.
  const int right = extraWidth - left;
  for (const Placed& placed : controls_) {
    QRect r = placed.first;
    if (placed.follow & MoveRight) r.translate(left, 0);
    if (placed.follow & MoveDown) r.translate(0, extraHeight);
    if (placed.follow & GrowWithLeft) r.setWidth(r.width() + left);
    if (placed.follow & GrowWithRight) r.setWidth(r.width() + right);
    if (placed.follow & GrowDown) r.setHeight(r.height() + extraHeight);
    placed.control->setGeometry(r);
  }
}
