#include "SummaryListModel.h"

void SummaryListModel::SetLines(SummaryLines lines) {
  beginResetModel();
  lines_ = std::move(lines);
  endResetModel();
}

int SummaryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant SummaryListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const std::string_view line = lines_[static_cast<size_t>(index.row())];
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

QString SummaryListModel::AllLines() const {
  QString text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view line = lines_[i];
    text += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    text += u'\n';
  }
  return text;
}
