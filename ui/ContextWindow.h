#pragma once

#include <QWidget>
#include <vector>

#include "ui/Occurrences.h"

class ContextRows;
class QLabel;
class QTableView;

// The occurrences of one phrase in their contexts, one row each, in text order: up to 60
// characters before (right-aligned), the occurrence (bold) and up to 60 after, line ends
// shown as blanks, in a fixed-pitch font so the occurrences line up. Rows are built only
// when the view asks for them. Double-click or Enter on a row asks for that occurrence.
class ContextWindow : public QWidget {
  Q_OBJECT

 public:
  // `text` is the text pane's lines that `occurrences` were found in.
  ContextWindow(const QString& phrase, QString text, std::vector<Occurrence> occurrences, QWidget* parent);

  const QString& Phrase() const { return phrase_; }
  const std::vector<Occurrence>& Occurrences() const;

  // The text was edited: the rows no longer tell where their occurrences are.
  void MarkStale();

  static constexpr int ContextLength = 60;

 signals:
  // The user chose the occurrence in row `index`.
  void OccurrenceChosen(int index);

 private:
  void ChooseRow(int row);

  QString phrase_;
  ContextRows* model_ = nullptr;
  bool stale_ = false;
  QLabel* info_ = nullptr;
  QTableView* rows_ = nullptr;
};
