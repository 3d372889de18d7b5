#pragma once

#include <QStyledItemDelegate>

// Draws a list line "phrase (count)" too wide for the list cut in the middle of its phrase
// (SummaryListModel::PhraseRole), so that the count stays in view, and shows the whole line
// as the tooltip of such a line.
class PhraseLineDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // `line`, which starts with the phrase of `phraseLength` characters, as it fits in `width`
  // pixels of `metrics`: whole, or with the middle of its phrase left out
  // ("Donaudampf…gesellschaft (2)").
  static QString FitLine(const QString& line, qsizetype phraseLength, const QFontMetrics& metrics, int width);

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  static int TextWidth(const QStyleOptionViewItem& option);
};
