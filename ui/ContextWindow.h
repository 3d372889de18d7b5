#pragma once

#include <QWidget>
#include <vector>

#include "engine/Delimiters.h"
#include "ui/Occurrences.h"

class ContextRows;
class DispersionPlot;
class QComboBox;
class QLabel;
class QTableView;

// The occurrences of one phrase in their contexts, one row each: its line, up to 60
// characters before it (right-aligned), the occurrence (bold) and up to 60 after it, line
// ends shown as blanks, in a fixed-pitch font so the occurrences line up. Rows are built
// only when the view asks for them. Above them a plot shows where in the text the
// occurrences lie, with Juilland's D of their spread. The rows are in text order or sorted by
// a neighbouring word, and can be copied or saved. Double-click or Enter on a row, or a
// click on the plot, asks for that occurrence.
class ContextWindow : public QWidget {
  Q_OBJECT

 public:
  // `text` is the text pane's lines that `occurrences` were found in, with `delimiters`.
  ContextWindow(const QString& phrase, QString text, std::vector<Occurrence> occurrences,
                const quorvane::DelimiterSet& delimiters, QWidget* parent);

  const QString& Phrase() const { return phrase_; }
  const std::vector<Occurrence>& Occurrences() const;

  // The text was edited: the rows no longer tell where their occurrences are.
  void MarkStale();

  static constexpr int ContextLength = 60;
  static constexpr int DispersionParts = 10;

 signals:
  // The user chose the occurrence `index`, in text order.
  void OccurrenceChosen(int index);

 private:
  void AddPlot(const std::vector<Occurrence>& occurrences, int textLength);
  void AddRows(QString text, std::vector<Occurrence> occurrences, const quorvane::DelimiterSet& delimiters);
  void AddActions();
  void ChooseRow(int row);
  void PlotClick(int index);
  void ContextSortCmbChange(int key);
  void CopyRows();
  void SaveContextsClick();

  QString phrase_;
  ContextRows* model_ = nullptr;
  bool stale_ = false;
  DispersionPlot* plot_ = nullptr;
  QLabel* DispersionLbl = nullptr;
  QLabel* info_ = nullptr;
  QComboBox* ContextSortCmb = nullptr;
  QTableView* rows_ = nullptr;
};
