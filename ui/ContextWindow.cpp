#include "ui/ContextWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

// The rows of a ContextWindow, each made when the view asks for it.
class ContextRows : public QAbstractTableModel {
 public:
  ContextRows(QString text, std::vector<Occurrence> occurrences, QObject* parent)
      : QAbstractTableModel(parent), text_(std::move(text)), occurrences_(std::move(occurrences)) {}

  const std::vector<Occurrence>& Occurrences() const { return occurrences_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(occurrences_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 3;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    switch (role) {
      case Qt::DisplayRole:
        return Cell(occurrences_[static_cast<size_t>(index.row())], index.column());
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (index.column() == 0 ? Qt::AlignRight : Qt::AlignLeft));
      case Qt::FontRole:
        if (index.column() == 1) {
          QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
          bold.setBold(true);
          return bold;
        }
        return {};
      default:
        return {};
    }
  }

 private:
  // Column 0 is the text before the occurrence, 1 the occurrence, 2 the text after it.
  QString Cell(const Occurrence& o, int column) const {
    constexpr int n = ContextWindow::ContextLength;
    qsizetype from = o.begin;
    qsizetype to = o.end;
    if (column == 0) {
      from = std::max(0, o.begin - n);
      to = o.begin;
      if (from > 0 && text_[from].isLowSurrogate()) ++from;  // no half of a character
    } else if (column == 2) {
      from = o.end;
      to = std::min<qsizetype>(text_.size(), o.end + n);
      if (to < text_.size() && text_[to].isLowSurrogate()) --to;
    }
    return text_.mid(from, to - from).replace(u'\n', u' ');
  }

  QString text_;
  std::vector<Occurrence> occurrences_;
};

ContextWindow::ContextWindow(const QString& phrase, QString text, std::vector<Occurrence> occurrences,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), phrase_(phrase) {
  const size_t count = occurrences.size();
  setObjectName(QStringLiteral("ContextWnd"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Contexts of ‘%1’").arg(phrase));

  info_ = new QLabel(this);
  info_->setObjectName(QStringLiteral("ContextInfoLbl"));
  info_->setText(count == 1 ? QStringLiteral("1 occurrence") : QStringLiteral("%1 occurrences").arg(count));

  rows_ = new QTableView(this);
  rows_->setObjectName(QStringLiteral("ContextRows"));
  model_ = new ContextRows(std::move(text), std::move(occurrences), rows_);
  rows_->setModel(model_);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  rows_->setFont(fixed);
  rows_->setShowGrid(false);
  rows_->setWordWrap(false);
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->horizontalHeader()->hide();
  rows_->verticalHeader()->hide();
  // Fixed row heights and column widths, so that no row is built before it is shown.
  const QFontMetrics metrics(fixed);
  rows_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  rows_->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  const int margins = 2 * (rows_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
  QFont boldFixed = fixed;
  boldFixed.setBold(true);
  rows_->setColumnWidth(0, metrics.horizontalAdvance(QString(ContextLength, u'x')) + margins);
  rows_->setColumnWidth(1, QFontMetrics(boldFixed).horizontalAdvance(phrase) + 4 * margins);
  rows_->setColumnWidth(2, metrics.horizontalAdvance(QString(ContextLength, u'x')) + margins);
  rows_->horizontalHeader()->setStretchLastSection(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(info_);
  layout->addWidget(rows_);
  resize(rows_->columnWidth(0) + rows_->columnWidth(1) + rows_->columnWidth(2) + 40, 400);

  connect(rows_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { ChooseRow(index.row()); });
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), rows_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { ChooseRow(rows_->currentIndex().row()); });
  }
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

const std::vector<Occurrence>& ContextWindow::Occurrences() const { return model_->Occurrences(); }

void ContextWindow::MarkStale() {
  if (stale_) return;
  stale_ = true;
  info_->setText(info_->text() + QStringLiteral(". The text has changed: these rows no longer lead to it."));
}

void ContextWindow::ChooseRow(int row) {
  if (row < 0) return;
  if (stale_) {
    QApplication::beep();
    return;
  }
  emit OccurrenceChosen(row);
}
