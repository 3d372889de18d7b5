#include "ui/SummaryListModel.h"

#include "engine/ListWriter.h"
#include "ui/Utf8.h"

using namespace quorvane;

void SummaryListModel::SetLines(SummaryLines lines) {
  beginResetModel();
  lines_ = std::move(lines);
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
  return static_cast<int>(shown_ ? shown_->size() : lines_.size());
}

QVariant SummaryListModel::data(const QModelIndex& index, int role) const {
  if ((role != Qt::DisplayRole && role != PhraseRole) || !checkIndex(index, CheckIndexOption::IndexIsValid))
    return {};
  const size_t line = LineOfRow(index.row());
  if (role == PhraseRole) return ToQString(lines_.Phrase(line));
  return ToQString(ShownLine(lines_, line));
}

QString SummaryListModel::AllLines() const {
  std::string text;
  WriteRows(ListFormat::Text, AppendingTo(text));
  return ToQString(text);
}

void SummaryListModel::WriteRows(ListFormat format, const ByteSink& sink) const {
  WriteList(lines_, shown_, format, sink);
}
