/*
 * Lists a phrase's occurrences in a table with the text around them and lets the user sort,
 * choose, copy and save them. The constructor first works out line numbers, plot and spread, then
 * moves the text and the occurrences into ContextRows, which cuts each cell from them on demand.
 * An occurrence is known by its index in text order; sorting only reorders the model's map from
 * rows to these indexes, so table, plot and the OccurrenceChosen signal meet through that map. The
 * occurrences must come in ascending order of their begin, on which the line numbers rest.
 */
#include "ui/ContextWindow.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <string>

#include "engine/Collation.h"
#include "engine/Dispersion.h"
#include "engine/ListFormats.h"
#include "engine/Parallel.h"
#include "ui/DispersionPlot.h"
#include "ui/ErrorBox.h"
#include "ui/GroupedNumber.h"
#include "ui/ListFile.h"

using namespace quorvane;

namespace {

// The order is that of the table's columns and of the fields in a copied or saved row; ColumnCount
// also sizes the arrays of titles and fields.
enum Column { LineColumn, LeftColumn, PhraseColumn, RightColumn, ColumnCount };

// The items of ContextSortCmb, in their order.
enum class ContextSort { TextOrder, FirstWordLeft, SecondWordLeft, FirstWordRight, SecondWordRight };

// The line, from 1, of each occurrence. The line ends before the occurrences of each share
// are counted on a core of their own, at least a megabyte of text to a share.
std::vector<int> LineNumbers(const QString& text, const std::vector<Occurrence>& occurrences) {
  constexpr qsizetype MinShare = qsizetype(1) << 20;
  // The division rounds down: 3,500,000 units of UTF-16 give 3 shares, if there are that many
  // threads. A text shorter than MinShare gives 0, which the clamp raises to 1.
  const int shares = static_cast<int>(std::clamp<qsizetype>(text.size() / MinShare, 1, HardwareThreads()));
  // Shares are cut by number of occurrences: 10 in 4 shares start at 0, 2, 5 and 7, and firstOf(4)
  // is 10, the end. With fewer occurrences than shares some shares are empty.
  const auto firstOf = [&](int share) { return occurrences.size() * size_t(share) / size_t(shares); };
  std::vector<int> lines(occurrences.size());  // first counted from the occurrence before each share
  ParallelFor(shares, [&](int share) {
    const size_t first = firstOf(share);
    const ushort* counted = text.utf16() + (first == 0 ? 0 : occurrences[first - 1].begin);
    int line = first == 0 ? 1 : 0;
    for (size_t i = first; i < firstOf(share + 1); ++i) {
      const ushort* begin = text.utf16() + occurrences[i].begin;
      // Counts only what lies between two neighbouring occurrences, so a share passes over its
      // text once. Two on the same line add 0. The range is valid only because the occurrences
      // ascend.
      line += static_cast<int>(std::count(counted, begin, ushort{u'\n'}));
      counted = begin;
      lines[i] = line;
    }
  });
  for (int share = 1; share < shares; ++share) {
    // Such a share is empty or holds occurrence 0, and so has final numbers already. One
    // occurrence in 3 shares falls into the last of them, whose first is still 0.
    if (firstOf(share) == 0) continue;
    const int before = lines[firstOf(share) - 1];
    for (size_t i = firstOf(share); i < firstOf(share + 1); ++i) lines[i] += before;
  }
  return lines;
}

// The character that ends before `at`, and how many units of UTF-16 it takes.
std::pair<char32_t, int> CharBefore(QStringView text, qsizetype at) {
  // `at` must be at least 1. A surrogate without its partner is returned as it is, as one unit, so
  // a caller that steps by the count always moves on.
  const QChar last = text[at - 1];
  if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
    return {QChar::surrogateToUcs4(text[at - 2], last), 2};
  return {last.unicode(), 1};
}

// The counterpart of CharBefore for the character that starts at `at`, which must lie before the
// end of the text.
std::pair<char32_t, int> CharAt(QStringView text, qsizetype at) {
  const QChar first = text[at];
  if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
    return {QChar::surrogateToUcs4(first, text[at + 1]), 2};
  return {first.unicode(), 1};
}

// Cuts a narrowed left context at its start, so that the words next to the phrase stay in view.
class LeftContextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The view has one elide mode for all its columns; setting it in the option changes it for this
  // delegate's column alone.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideLeft;
  }
};

// SaveContextsClick cuts the default suffix out of the chosen filter, so each filter must name a
// single pattern and end with its closing parenthesis.
const QString SaveFilters = QStringLiteral("CSV (*.csv);;Tab-separated (*.tsv);;Text (*.txt)");

}  // namespace

// The rows of a ContextWindow, each made when the view asks for it, in text order or sorted.
class ContextRows : public QAbstractTableModel {
 public:
  // order_ takes its size from the member occurrences_, not from the parameter that was moved
  // from; this holds because occurrences_ is declared before order_.
  ContextRows(QString text, std::vector<Occurrence> occurrences, std::vector<int> lines,
              const DelimiterSet& delimiters, QObject* parent)
      : QAbstractTableModel(parent),
        text_(std::move(text)),
        occurrences_(std::move(occurrences)),
        lines_(std::move(lines)),
        delimiters_(delimiters),
        order_(occurrences_.size()) {
    std::iota(order_.begin(), order_.end(), 0);
  }

  const std::vector<Occurrence>& Occurrences() const { return occurrences_; }
  int OccurrenceOfRow(int row) const { return order_[static_cast<size_t>(row)]; }
  // A linear search, run once for a click or a sort. order_ holds every index exactly once, so a
  // valid index is always found.
  int RowOfOccurrence(int index) const {
    return static_cast<int>(std::find(order_.begin(), order_.end(), index) - order_.begin());
  }
  // The last occurrence in text order has the highest line number, so its digits set the width of
  // the line column, in the window and in saved text.
  int LastLine() const { return lines_.empty() ? 1 : lines_.back(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A table's cells have no children, so a valid parent has neither rows nor columns.
    return parent.isValid() ? 0 : static_cast<int>(occurrences_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : ColumnCount;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    switch (role) {
      case Qt::DisplayRole:
        return Cell(OccurrenceOfRow(index.row()), index.column());
      case Qt::TextAlignmentRole:
        return Alignment(index.column());
      case Qt::FontRole:
        return index.column() == PhraseColumn ? QVariant(BoldFixed()) : QVariant();
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    static const QString Titles[ColumnCount] = {QStringLiteral("Line"), QStringLiteral("Left context"),
                                                QStringLiteral("Phrase"), QStringLiteral("Right context")};
    if (role == Qt::DisplayRole) return Titles[section];
    if (role == Qt::TextAlignmentRole) return Alignment(section);
    return {};
  }

  // Sorts the rows by `key`: the words compare as phrases do, ties stay in text order.
  void SortBy(ContextSort key) {
    // The reset makes the view drop its selection and current row; ContextSortCmbChange saves and
    // restores the latter around this call.
    beginResetModel();
    // Starts again from text order, so that the stable sort leaves ties in that order and not in
    // the order of the previous sort.
    std::iota(order_.begin(), order_.end(), 0);
    if (key != ContextSort::TextOrder) {
      const bool before = key == ContextSort::FirstWordLeft || key == ContextSort::SecondWordLeft;
      const int nth = key == ContextSort::FirstWordLeft || key == ContextSort::FirstWordRight ? 1 : 2;
      const Collation collation(Collation::UserLocale());
      // The keys of all occurrences lie end to end in one string, made once each, so that the sort
      // only compares bytes. Key i runs from keyEnds[i] to keyEnds[i + 1]: keys of 5 and 7 bytes
      // give 0, 5, 12, and the second is bytes 5 to 12.
      std::string keys;
      std::vector<size_t> keyEnds{0};
      keyEnds.reserve(occurrences_.size() + 1);
      for (const Occurrence& o : occurrences_) {
        const QByteArray word = NeighbourWord(o, before, nth).toUtf8();
        collation.AppendSortKey({word.constData(), static_cast<size_t>(word.size())}, keys);
        keyEnds.push_back(keys.size());
      }
      // The views it returns point into `keys`, which must not grow any more once the sort runs.
      const auto keyOf = [&](int i) {
        return std::string_view(keys).substr(keyEnds[size_t(i)], keyEnds[size_t(i) + 1] - keyEnds[size_t(i)]);
      };
      std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return keyOf(a) < keyOf(b); });
    }
    endResetModel();
  }

  // Appends row `row`'s line, left context, phrase and right context: CSV or TSV fields, or
  // as the window shows them.
  void AppendRow(ListFormat format, int row, std::string& out) const {
    const int index = OccurrenceOfRow(row);
    const QString fields[ColumnCount] = {Cell(index, LineColumn), Cell(index, LeftColumn),
                                         Cell(index, PhraseColumn), Cell(index, RightColumn)};
    if (format == ListFormat::Text) {
      const QString gap = QStringLiteral("  ");
      // Pads the line number to the digits of the last one (37 gets two blanks beside 1204) and
      // the left context to its full length, so that the phrases start in the same place in every
      // row. Longer fields are not cut.
      const QString line = fields[LineColumn].rightJustified(QString::number(LastLine()).size()) + gap +
                           fields[LeftColumn].rightJustified(ContextWindow::ContextLength) + gap +
                           fields[PhraseColumn] + gap + fields[RightColumn] + u'\n';
      out += line.toStdString();
      return;
    }
    AppendFields(format, fields, out);
  }

  // Appends `fields` as one line of CSV or TSV (the formats a file name can ask for besides text).
  static void AppendFields(ListFormat format, const QString (&fields)[ColumnCount], std::string& out) {
    // Static and apart from AppendRow, so that SaveContextsClick can write the heading line by the
    // same rules as the rows.
    const bool csv = format == ListFormat::Csv;
    for (int column = 0; column < ColumnCount; ++column) {
      if (column > 0) out += csv ? ',' : '\t';
      const QByteArray field = fields[column].toUtf8();
      const std::string_view view(field.constData(), static_cast<size_t>(field.size()));
      csv ? AppendCsvField(view, out) : AppendTsvField(view, out);
    }
    out += csv ? "\r\n" : "\n";
  }

 private:
  static QVariant Alignment(int column) {
    // Line numbers and left contexts are set against the right edge, so that the words before the
    // phrase end right beside it.
    const bool right = column == LineColumn || column == LeftColumn;
    return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
  }

  static QFont BoldFixed() {
    QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bold.setBold(true);
    return bold;
  }

  QString Cell(int index, int column) const {
    const Occurrence& o = occurrences_[static_cast<size_t>(index)];
    if (column == LineColumn) return QString::number(lines_[static_cast<size_t>(index)]);
    constexpr int n = ContextWindow::ContextLength;
    qsizetype from = o.begin;
    qsizetype to = o.end;
    if (column == LeftColumn) {
      // An occurrence at 100 has its left context from 40 on; one at 25 has it from 0, with 25
      // units.
      from = std::max(0, o.begin - n);
      to = o.begin;
      if (from > 0 && text_[from].isLowSurrogate()) ++from;  // no half of a character
    } else if (column == RightColumn) {
      from = o.end;
      to = std::min<qsizetype>(text_.size(), o.end + n);
      // If the cut falls between the halves of a surrogate pair, the first half would be left
      // alone at the end, so the context gives up one unit. The test against the size keeps the
      // index inside the text.
      if (to < text_.size() && text_[to].isLowSurrogate()) --to;
    }
    // mid() makes a copy, so text_ keeps its line ends; they are replaced one for one, which
    // leaves the length as it was.
    return text_.mid(from, to - from).replace(u'\n', u' ');
  }

  // Blanks, control characters and line ends part words as the delimiters do; a count trims
  // them off the ends of each line.
  bool Parts(char32_t c) const { return c <= U' ' || delimiters_.Contains(c); }

  // The `nth` word before or after `o`, or nothing where the text ends first.
  QStringView NeighbourWord(const Occurrence& o, bool before, int nth) const {
    const QStringView text(text_);
    // Starts at the edge of the occurrence on the side asked for, so the occurrence itself is
    // never part of the word.
    qsizetype at = before ? o.begin : o.end;
    // Moves `at` over the characters that part words, or over those that do not.
    const auto skip = [&](bool parting) {
      // Tests the bound before reading, as CharBefore and CharAt both need a character there.
      while (before ? at > 0 : at < text.size()) {
        const auto [c, units] = before ? CharBefore(text, at) : CharAt(text, at);
        if (Parts(c) != parting) return;
        at += before ? -units : units;
      }
    };
    qsizetype wordEdge = at;
    // Each round passes the separators, notes the near edge of the next word and passes the word.
    // Left of the phrase in `one two, three PHRASE`, with the comma a delimiter, the first round
    // stops around `three` and the second around `two`. Where the text ends first, `at` stays on
    // wordEdge and the word is empty.
    for (int word = 0; word < nth; ++word) {
      skip(true);
      wordEdge = at;
      skip(false);
    }
    // Going left, `at` ends below wordEdge, going right above it; hence the minimum and the
    // absolute length. The view points into text_ and copies nothing.
    return text.sliced(std::min(wordEdge, at), std::abs(at - wordEdge));
  }

  QString text_;
  std::vector<Occurrence> occurrences_;
  std::vector<int> lines_;  // of each occurrence
  DelimiterSet delimiters_;
  std::vector<int> order_;  // the occurrence shown in each row
};

ContextWindow::ContextWindow(const QString& phrase, QString text, std::vector<Occurrence> occurrences,
                             const DelimiterSet& delimiters, QWidget* parent)
    : QWidget(parent, Qt::Window), phrase_(phrase) {
  // Taken now, because `occurrences` is moved into the model below while the info label still
  // needs the count.
  const size_t count = occurrences.size();
  setObjectName(QStringLiteral("ContextWnd"));
  // Closing the window, also by Escape, deletes it, so an owner must not keep a plain pointer to
  // it past that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Contexts of ‘%1’").arg(phrase));

  const int textLength = static_cast<int>(text.size());
  std::vector<int> lines = LineNumbers(text, occurrences);
  std::vector<int> positions(count);
  std::transform(occurrences.begin(), occurrences.end(), positions.begin(),
                 [](const Occurrence& o) { return o.begin; });
  // The plot gets a copy of the line numbers, as the model takes the vector itself later.
  // Positions and lines share the index of the occurrence.
  plot_ = new DispersionPlot(std::move(positions), lines, textLength, this);
  DispersionLbl = new QLabel(this);
  DispersionLbl->setObjectName(QStringLiteral("DispersionLbl"));
  DispersionLbl->setToolTip(QStringLiteral("Juilland's D of the occurrences in %1 equal parts of the text: 1 "
                                           "for an even spread, 0 for all in one part")
                                .arg(DispersionParts));
  // Counts the occurrences that begin in each of the equal parts, from which the spread is worked
  // out.
  std::vector<int64_t> parts(DispersionParts);
  for (const Occurrence& o : occurrences)
    ++parts[static_cast<size_t>(PartOf(o.begin, textLength, DispersionParts))];
  // The spread of fewer than two occurrences is not worked out; the label then shows a dash.
  const std::optional<double> d = count < 2 ? std::nullopt : JuillandsD(parts);
  DispersionLbl->setText(QStringLiteral("Spread over the text: D = %1")
                             .arg(d ? QString::number(*d, 'f', 2) : QStringLiteral("–")));

  info_ = new QLabel(this);
  info_->setObjectName(QStringLiteral("ContextInfoLbl"));
  info_->setText(count == 1 ? QStringLiteral("1 occurrence")
                            : QStringLiteral("%1 occurrences").arg(GroupedNumber(count)));
  auto* sortLabel = new QLabel(QStringLiteral("Sort by"), this);
  ContextSortCmb = new QComboBox(this);
  ContextSortCmb->setObjectName(QStringLiteral("ContextSortCmb"));
  // ContextSortCmbChange casts the chosen index to ContextSort, so items and enumerators must be
  // changed together.
  ContextSortCmb->addItems({QStringLiteral("Text order"), QStringLiteral("1st word left"),
                            QStringLiteral("2nd word left"), QStringLiteral("1st word right"),
                            QStringLiteral("2nd word right")});
  sortLabel->setBuddy(ContextSortCmb);

  rows_ = new QTableView(this);
  rows_->setObjectName(QStringLiteral("ContextRows"));
  // `text`, `occurrences` and `lines` are moved from here; code below must ask the model instead.
  model_ = new ContextRows(std::move(text), std::move(occurrences), std::move(lines), delimiters, rows_);
  rows_->setModel(model_);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  rows_->setFont(fixed);
  rows_->setShowGrid(false);
  rows_->setWordWrap(false);
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->setItemDelegateForColumn(LeftColumn, new LeftContextDelegate(rows_));
  rows_->verticalHeader()->hide();
  QHeaderView* header = rows_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(false);
  header->setStretchLastSection(true);
  // Fixed row heights and column widths, so that no row is built before it is shown.
  const QFontMetrics metrics(fixed);
  rows_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  rows_->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  // The room beside a cell's text: with a focus margin of 2 pixels, 2 * (2 + 1) + 2 = 8.
  const int margins = 2 * (rows_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
  // Sets a column to the width of its content, but never narrower than its title needs.
  const auto fitting = [&](int column, int contentWidth) {
    const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    rows_->setColumnWidth(
        column, std::max(contentWidth, header->fontMetrics().horizontalAdvance(title) + 4 * margins));
  };
  QFont boldFixed = fixed;
  boldFixed.setBold(true);
  fitting(LineColumn, metrics.horizontalAdvance(QString::number(model_->LastLine())) + 2 * margins);
  // In a fixed-pitch font ContextLength letters of any kind are as wide as a full context, so no
  // row has to be measured.
  fitting(LeftColumn, metrics.horizontalAdvance(QString(ContextLength, u'x')) + margins);
  // Measured in bold, as data() gives this column a bold font.
  fitting(PhraseColumn, QFontMetrics(boldFixed).horizontalAdvance(phrase) + 4 * margins);
  fitting(RightColumn, metrics.horizontalAdvance(QString(ContextLength, u'x')) + margins);

  auto* top = new QHBoxLayout;
  top->addWidget(plot_, 1);
  top->addWidget(DispersionLbl);
  auto* options = new QHBoxLayout;
  options->addWidget(info_, 1);
  options->addWidget(sortLabel);
  options->addWidget(ContextSortCmb);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(options);
  layout->addWidget(rows_);
  int width = 40;
  for (int column = 0; column < ColumnCount; ++column) width += rows_->columnWidth(column);
  resize(width, 400);

  connect(rows_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { ChooseRow(index.row()); });
  // Return and the Enter of the number pad are different keys. The shortcuts work only while the
  // table itself has the focus; without a current row they pass -1, which ChooseRow ignores.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), rows_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { ChooseRow(rows_->currentIndex().row()); });
  }
  // The selection model belongs to the model set above, so this connection must come after
  // setModel. An invalid index takes the mark off the plot.
  connect(rows_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            plot_->SetCurrent(current.isValid() ? model_->OccurrenceOfRow(current.row()) : -1);
          });
  connect(plot_, &DispersionPlot::OccurrenceClicked, this, &ContextWindow::PlotClick);
  // Connected after the items were added, so filling the box does not start a sort; the rows are
  // in text order already.
  connect(ContextSortCmb, &QComboBox::currentIndexChanged, this, &ContextWindow::ContextSortCmbChange);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  AddActions();
}

const std::vector<Occurrence>& ContextWindow::Occurrences() const { return model_->Occurrences(); }

// The actions belong to the table, so one QAction serves both the context menu and the shortcut.
// Copy answers its keys only while the table has the focus, Save anywhere in the window.
void ContextWindow::AddActions() {
  auto* copy = new QAction(QStringLiteral("Copy"), rows_);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  auto* save = new QAction(QStringLiteral("Save contexts as…"), rows_);
  save->setShortcut(QKeySequence::Save);
  save->setShortcutContext(Qt::WindowShortcut);
  rows_->addActions({copy, save});
  rows_->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(copy, &QAction::triggered, this, [this] { RunHandler([this] { CopyRows(); }); });
  connect(save, &QAction::triggered, this, [this] { RunHandler([this] { SaveContextsClick(); }); });
}

void ContextWindow::MarkStale() {
  // A second call would add the sentence to the label again. Nothing sets stale_ back, but
  // sorting, copying and saving go on working from the model's own text.
  if (stale_) return;
  stale_ = true;
  info_->setText(info_->text() + QStringLiteral(". The text has changed: these rows no longer lead to it."));
}

void ContextWindow::ChooseRow(int row) {
  // Enter pressed without a current row arrives here as -1.
  if (row < 0) return;
  if (stale_) {
    QApplication::beep();
    return;
  }
  // The signal carries the index in text order, not the row, which depends on the sorting.
  emit OccurrenceChosen(model_->OccurrenceOfRow(row));
}

void ContextWindow::PlotClick(int index) {
  const int row = model_->RowOfOccurrence(index);
  // Selecting the row also makes it current, which moves the mark on the plot through
  // currentRowChanged. In a stale window the row is still selected, and ChooseRow then only beeps.
  rows_->selectRow(row);
  rows_->scrollTo(model_->index(row, 0));
  ChooseRow(row);
}

// The row that was current stays current, and in view.
void ContextWindow::ContextSortCmbChange(int key) {
  const QModelIndex current = rows_->currentIndex();
  // Kept as an occurrence and read before SortBy, as the row means another occurrence afterwards.
  const int occurrence = current.isValid() ? model_->OccurrenceOfRow(current.row()) : -1;
  model_->SortBy(static_cast<ContextSort>(key));
  if (occurrence < 0) return;
  const int row = model_->RowOfOccurrence(occurrence);
  rows_->selectRow(row);
  rows_->scrollTo(model_->index(row, 0));
}

// The selected rows, in the order shown, as tab-separated lines.
void ContextWindow::CopyRows() {
  QModelIndexList selected = rows_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  // selectedRows() promises no order by row.
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::string tsv;
  for (const QModelIndex& index : selected) model_->AppendRow(ListFormat::Tsv, index.row(), tsv);
  QApplication::clipboard()->setText(QString::fromStdString(tsv));
}

// Every row, in the order shown, in the format the file name's suffix asks for, as the list is saved.
void ContextWindow::SaveContextsClick() {
  QFileDialog dialog(this, QStringLiteral("Save contexts as"));
  dialog.setObjectName(QStringLiteral("SaveContextsDlg"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(SaveFilters);
  // Goes with the first filter, which is the one chosen when the dialog opens; it is added to a
  // name typed without a suffix.
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  // Takes what follows the last `*.` without the closing parenthesis: `Tab-separated (*.tsv)`
  // gives `tsv)` and then `tsv`.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    dialog.setDefaultSuffix(filter.mid(filter.lastIndexOf(u"*.") + 2).chopped(1));
  });
  if (dialog.exec() != QDialog::Accepted) return;
  const QString path = dialog.selectedFiles().constFirst();
  // The name decides, not the filter, so a suffix typed by hand wins over the filter chosen.
  const ListFormat format = ListFormatOfFileName(path.toStdString());
  std::string bytes;
  if (format != ListFormat::Text) {
    if (format == ListFormat::Csv) bytes += "\xEF\xBB\xBF";  // as in a saved list, for spreadsheet programs
    // Only CSV and TSV get a line of headings; text starts with the first row.
    ContextRows::AppendFields(format, {"line", "left", "phrase", "right"}, bytes);
  }
  for (int row = 0; row < model_->rowCount(); ++row) model_->AppendRow(format, row, bytes);
  SaveFileWhole(path, bytes);
}
