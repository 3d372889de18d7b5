/*
 * Fits each list line to its row as the view asks for it. The style option is first filled from
 * the model, then its text is swapped for a fitted one, so painting and the tooltip check share
 * one result. A tooltip request repeats that fitting and compares it with the model's full line.
 */
#include "ui/PhraseLineDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "ui/SummaryListModel.h"

QString PhraseLineDelegate::FitLine(const QString& line, qsizetype phraseLength, const QFontMetrics& metrics,
                                    int width) {
  if (metrics.horizontalAdvance(line) <= width) return line;
  // For "ab cd (12)" with a phrase length of 5 this is " (12)"; its width is set aside first and
  // the phrase gets the rest.
  const QString count = line.mid(phraseLength);
  return metrics.elidedText(line.left(phraseLength), Qt::ElideMiddle,
                            width - metrics.horizontalAdvance(count)) +
         count;
}

// The width the style draws an item's text in: its text rectangle less the text margins.
int PhraseLineDelegate::TextWidth(const QStyleOptionViewItem& option) {
  const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  // The margin lies on both sides: a metric of 2 gives 3, so 6 pixels come off.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
  return style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget).width() - 2 * margin;
}

void PhraseLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  // Must run first: it sets the text and font that the fitting below measures.
  QStyledItemDelegate::initStyleOption(option, index);
  const qsizetype phraseLength = index.data(SummaryListModel::PhraseRole).toString().size();
  option->text = FitLine(option->text, phraseLength, option->fontMetrics, TextWidth(*option));
}

bool PhraseLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QStyleOptionViewItem shown = option;
  initStyleOption(&shown, index);
  const QString line = index.data().toString();
  if (shown.text != line) {
    QToolTip::showText(event->globalPos(), line, view->viewport(), option.rect);
  } else {
    // Clears a tip still up from a cut line.
    QToolTip::hideText();
  }
  return true;
}
