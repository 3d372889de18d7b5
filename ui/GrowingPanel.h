#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Keeps the controls of a panel exactly where they were placed while the panel has its first
// size, and shares out what it grows beyond that between a left and a right column.
class GrowingPanel : public QObject {
  Q_OBJECT

 public:
  // How a control follows the panel's growth.
  enum Follow : unsigned {
    MoveRight = 1,      // moves right by the left column's extra width
    GrowWithLeft = 2,   // grows by the left column's extra width
    GrowWithRight = 4,  // grows by the right column's extra width
    MoveDown = 8,       // moves down by the extra height
    GrowDown = 16,      // grows by the extra height
  };

  // `panel`'s present size is its first size.
  explicit GrowingPanel(QWidget* panel);

  // `control`, a child of the panel, keeps its present rectangle at the first size.
  void Add(QWidget* control, unsigned follow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Placed {
    QWidget* control;
    QRect first;
    unsigned follow;
  };
  void Place(QSize size) const;

  QSize firstSize_;
  std::vector<Placed> controls_;
};
