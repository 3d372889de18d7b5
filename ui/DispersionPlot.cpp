/*
 * Draws where in a text a phrase occurs, as a strip of upright ticks, and turns pointer positions
 * back into line numbers and occurrences. positions_ and lines_ share one index, and positions_
 * must ascend, since tooltips and clicks find their place in it by binary search. A click only
 * emits the occurrence's index; the mark moves when SetCurrent is called.
 */
#include "ui/DispersionPlot.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "engine/Dispersion.h"
#include "ui/GroupedNumber.h"

using namespace quorvane;

namespace {

constexpr int MostLinesNamed = 10;
constexpr int HoverReach = 2;  // pixels either side of the pointer, so that a thin tick is easy to hit

}  // namespace

DispersionPlot::DispersionPlot(std::vector<int> positions, std::vector<int> lines, int textLength,
                               QWidget* parent)
    : QWidget(parent), positions_(std::move(positions)), lines_(std::move(lines)), textLength_(textLength) {
  setObjectName(QStringLiteral("DispersionPlot"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DispersionPlot::SetCurrent(int index) {
  if (index == current_) return;
  current_ = index;
  update();
}

QSize DispersionPlot::sizeHint() const { return {200, 2 * fontMetrics().height()}; }

void DispersionPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The widget is set to WA_OpaquePaintEvent, so Qt clears nothing beforehand and this must cover
  // all of it, even with no ticks to draw.
  painter.fillRect(rect(), palette().base());
  // Drawn in device pixels, so that each tick is one pixel wide and no edge is blurred.
  const qreal scale = painter.deviceTransform().m11();
  // A width of 200 at a scale of 1.5 gives 300 columns. After the inverse scaling below,
  // coordinates count device pixels.
  const auto columns = static_cast<int>(std::lround(width() * scale));
  if (positions_.empty() || columns == 0) return;
  painter.scale(1 / scale, 1 / scale);
  const auto height = static_cast<int>(std::lround(this->height() * scale));
  std::vector<int> counts(static_cast<size_t>(columns));
  for (const int position : positions_) ++counts[static_cast<size_t>(PartOf(position, textLength_, columns))];
  const int most = *std::max_element(counts.begin(), counts.end());
  // Above DenseCount the ticks are shaded by their number: beside a fullest column of 10, one with
  // 5 gets an opacity of 0.2 + 0.8 * 0.5 = 0.6.
  const bool dense = positions_.size() > DenseCount;
  QColor ink = palette().color(QPalette::WindowText);
  for (int x = 0; x < columns; ++x) {
    const int count = counts[static_cast<size_t>(x)];
    if (count == 0) continue;
    // A single occurrence stays visible beside a column of thousands.
    if (dense) ink.setAlphaF(0.2f + 0.8f * static_cast<float>(count) / static_cast<float>(most));
    painter.fillRect(x, 0, 1, height, ink);
  }
  if (current_ >= 0) {
    const auto x = static_cast<int>(PartOf(positions_[static_cast<size_t>(current_)], textLength_, columns));
    const int wide = std::max(1, static_cast<int>(std::lround(2 * scale)));
    // Drawn last, over the ticks, and held inside the right edge: 3 wide in 300 columns, a mark
    // for column 299 starts at 297.
    painter.fillRect(std::min(x, columns - wide), 0, wide, height, palette().highlight());
  }
}

// Rounds up to the column's first position: 1000 units in 300 columns start column 1 at (1000 +
// 299) / 300 = 4. A column past the last gives the end of the list.
size_t DispersionPlot::FirstInColumn(int64_t column, int64_t columns) const {
  // The least position p with PartOf(p, textLength_, columns) >= column.
  const int64_t position = (column * textLength_ + columns - 1) / columns;
  return static_cast<size_t>(std::lower_bound(positions_.begin(), positions_.end(), position) -
                             positions_.begin());
}

QString DispersionPlot::LinesNear(int x) const {
  // Columns here are logical pixels, unlike in paintEvent. Pointer 50 covers 48 to 52, so `end` is
  // the first occurrence of column 53.
  const size_t first = FirstInColumn(std::max(0, x - HoverReach), width());
  const size_t end = FirstInColumn(x + HoverReach + 1, width());
  QStringList named;
  int lines = 0;
  for (size_t i = first; i < end; ++i) {
    if (i > first && lines_[i] == lines_[i - 1]) continue;  // several occurrences on one line
    // Counts on past the lines it names: 13 lines give ten numbers and `and 3 more`.
    if (++lines <= MostLinesNamed) named << QString::number(lines_[i]);
  }
  if (lines == 0) return {};
  if (lines == 1) return QStringLiteral("Line %1").arg(named.constFirst());
  QString text = QStringLiteral("Lines ") + named.join(QStringLiteral(", "));
  if (lines > MostLinesNamed)
    text += QStringLiteral(" and %1 more").arg(GroupedNumber(size_t(lines - MostLinesNamed)));
  return text;
}

bool DispersionPlot::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString lines = LinesNear(help->pos().x());
  if (lines.isEmpty()) {
    // Takes away a tooltip still shown from a place that had lines.
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), lines, this);
  }
  return true;
}

void DispersionPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || positions_.empty()) return QWidget::mousePressEvent(event);
  const double position = event->position().x() * textLength_ / width();
  const auto after = std::lower_bound(positions_.begin(), positions_.end(), position);
  auto nearest = after;
  // The nearest is the first occurrence at or after the click or the one before it, and a tie goes
  // to the earlier: between 100 and 200, a click at 150 picks 100. Past the last one, the last is
  // taken.
  if (after == positions_.end() ||
      (after != positions_.begin() && position - *(after - 1) <= *after - position))
    nearest = after - 1;
  emit OccurrenceClicked(static_cast<int>(nearest - positions_.begin()));
}
