#pragma once

#include <QWidget>
#include <vector>

// Where a phrase occurs over a whole text, its start at the left and its end at the right: a
// thin tick at each occurrence's place, one device pixel wide at any scale. With more than
// DenseCount occurrences, ticks that share a pixel column are drawn the darker the more of
// them there are. Hovering names the lines under the pointer; a click picks the nearest
// occurrence.
class DispersionPlot : public QWidget {
  Q_OBJECT

 public:
  // `positions` are the occurrences' first characters in a text of `textLength` characters,
  // in text order, and `lines` their line numbers.
  DispersionPlot(std::vector<int> positions, std::vector<int> lines, int textLength, QWidget* parent);

  // Marks the occurrence `index`, in text order; -1 marks none.
  void SetCurrent(int index);

  QSize sizeHint() const override;

  static constexpr size_t DenseCount = 2000;

 signals:
  // A click nearest to the occurrence `index`, in text order.
  void OccurrenceClicked(int index);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The first occurrence whose tick lies in pixel column `column` of `columns`, or after it.
  size_t FirstInColumn(int64_t column, int64_t columns) const;
  QString LinesNear(int x) const;

  std::vector<int> positions_;
  std::vector<int> lines_;
  int textLength_ = 0;
  int current_ = -1;
};
