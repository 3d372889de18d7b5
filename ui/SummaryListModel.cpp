/*
 * Serves one summary to the list view and to the writers of copied or saved lists. Rows are
 * positions in the optional filter, which holds line numbers; without a filter, row and line
 * number are the same. Each replacement of lines or filter is a full model reset, so views drop
 * their old indexes.
 */
#include "ui/SummaryListModel.h"

#include "engine/ListWriter.h"
#include "ui/Utf8.h"

using namespace quorvane;

void SummaryListModel::SetLines(SummaryLines lines, ListStats stats) {
  beginResetModel();
  lines_ = std::move(lines);
  stats_ = std::move(stats);
  // The old filter's numbers refer to the lines just replaced.
  shown_.reset();
  endResetModel();
}

void SummaryListModel::ShowLines(std::optional<std::vector<uint32_t>> shown) {
  beginResetModel();
  shown_ = std::move(shown);
  endResetModel();
}

int SummaryListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A filter holding an empty vector gives no rows, while no filter gives them all.
  return static_cast<int>(shown_ ? shown_->size() : lines_.size());
}

QVariant SummaryListModel::data(const QModelIndex& index, int role) const {
  // The index check bounds the row by rowCount(), which LineOfRow relies on.
  if ((role != Qt::DisplayRole && role != PhraseRole && role != Qt::ToolTipRole) ||
      !checkIndex(index, CheckIndexOption::IndexIsValid))
    return {};
  const size_t line = LineOfRow(index.row());
  if (role == PhraseRole) return ToQString(lines_.Phrase(line));
  if (role == Qt::ToolTipRole) return ToolTip(line);
  return ToQString(ShownLine(lines_, line));
}

QString SummaryListModel::AllLines() const {
  std::string text;
  WriteRows(ListFormat::Text, AppendingTo(text));
  return ToQString(text);
}

void SummaryListModel::WriteRows(ListFormat format, const ByteSink& sink, bool withStats) const {
  // Default stats stand in when the extra columns are not wanted.
  WriteList(lines_, shown_, format, sink, withStats ? stats_ : ListStats());
}

// "count 12 · 34.56 per million words", then the log-likelihood where the list has scores.
QString SummaryListModel::ToolTip(size_t line) const {
  const ListExtras extras = stats_.Of(lines_.Entry(line), lines_.Count(line));
  QString tip = QStringLiteral("count %1").arg(lines_.Count(line));
  if (extras.perMillion)
    tip += QStringLiteral(" \u00b7 %1 per million words").arg(*extras.perMillion, 0, 'f', 2);
  if (extras.score) tip += QStringLiteral(" \u00b7 log-likelihood %1").arg(*extras.score, 0, 'f', 2);
  return tip;
}
