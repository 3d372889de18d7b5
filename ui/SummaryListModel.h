#pragma once

#include <QAbstractListModel>

#include "Summary.h"

// The rows of ListBox1: the lines of one summary, kept as the engine built them and turned
// into display text only for the rows the view asks for.
class SummaryListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces every row by the lines of `lines`, in their order.
  void SetLines(SummaryLines lines);

  // Every line, each followed by a line end.
  QString AllLines() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  SummaryLines lines_;
};
