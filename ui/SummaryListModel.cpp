#include "ui/SummaryListModel.h"

using namespace quorvane;

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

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
  if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  return ToQString(lines_[LineOfRow(index.row())]);
}

QString SummaryListModel::AllLines() const {
  QString text;
  for (int row = 0; row < rowCount(); ++row) {
    text += ToQString(lines_[LineOfRow(row)]);
    text += u'\n';
  }
  return text;
}
