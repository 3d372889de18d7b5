#pragma once

#include <QAbstractListModel>
#include <optional>
#include <vector>

#include "engine/ByteStream.h"
#include "engine/ListFormats.h"
#include "engine/ListWriter.h"
#include "engine/Summary.h"

// The rows of ListBox1: the lines of one summary, kept as the engine built them and turned
// into display text only for the rows the view asks for. A filter may narrow the rows to
// some of the lines, in their order.
class SummaryListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces every row by the lines of `lines`, in their order, all shown; `stats` give
  // their tooltips and the columns saved with them.
  void SetLines(quorvane::SummaryLines lines, quorvane::ListStats stats = {});
  const quorvane::SummaryLines& Lines() const { return lines_; }

  // Shows only the lines numbered in `shown`, or every line when it holds nothing.
  void ShowLines(std::optional<std::vector<uint32_t>> shown);

  // The number of the line shown in `row`.
  size_t LineOfRow(int row) const {
    return shown_ ? (*shown_)[static_cast<size_t>(row)] : static_cast<size_t>(row);
  }

  // The phrase of a row, without its count (a QString).
  static constexpr int PhraseRole = Qt::UserRole;

  // Every row's text, each followed by a line end.
  QString AllLines() const;
  // Every row in `format` (ListWriter.h), into `sink`, with the columns of the stats when
  // `withStats`.
  void WriteRows(quorvane::ListFormat format, const quorvane::ByteSink& sink, bool withStats = false) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  QString ToolTip(size_t line) const;

  quorvane::SummaryLines lines_;
  quorvane::ListStats stats_;
  std::optional<std::vector<uint32_t>> shown_;
};
