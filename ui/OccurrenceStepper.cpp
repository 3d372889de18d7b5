/*
 * Moves a text pane's selection through the occurrences of one phrase, shows the number of the one
 * reached in a label and tints the others in view. LookFor only sets the phrase; the search waits
 * for the first call of Occurrences, and its result is kept until Forget drops it or Select brings
 * a list for another phrase. Step and Select both end in SelectFound. The kept positions index the
 * pane's text as it was searched, so they hold only while that text stays the same.
 */
#include "ui/OccurrenceStepper.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>

#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "ui/GroupedNumber.h"
#include "ui/PaneText.h"

using namespace quorvane;

OccurrenceStepper::OccurrenceStepper(QPlainTextEdit* pane, QLabel* foundLabel, const PhraseCounter& counter)
    : pane_(pane), foundLabel_(foundLabel), counter_(counter) {}

void OccurrenceStepper::LookFor(const QString& phrase) {
  if (phrase != phrase_) Forget();
  phrase_ = phrase;
}

const std::vector<Occurrence>& OccurrenceStepper::Occurrences() {
  // A flag, not an empty list, tells whether the search has run, so a phrase that does not occur
  // is not searched for again at every step.
  if (!found_) {
    occurrences_ = FindOccurrences(PaneText(pane_).Lines(), phrase_, counter_.Delimiters());
    found_ = true;
  }
  return occurrences_;
}

void OccurrenceStepper::Step(SearchDirection direction) {
  if (phrase_.isEmpty()) return;
  const std::vector<Occurrence>& all = Occurrences();
  QTextCursor cursor = pane_->textCursor();
  if (all.empty()) {
    cursor.clearSelection();
    pane_->setTextCursor(cursor);
    selected_.reset();
    foundLabel_->clear();
    UpdateHighlights();
    QApplication::beep();
    return;
  }
  const auto beginsBefore = [](const Occurrence& o, int position) { return o.begin < position; };
  size_t index = 0;
  if (direction == SearchDirection::Forward) {
    // Just past the start of a selected occurrence, so that overlapping ones ("a a" in
    // "a a a") are visited too.
    const int from = cursor.hasSelection() ? cursor.selectionStart() + 1 : cursor.position();
    index = std::lower_bound(all.begin(), all.end(), from, beginsBefore) - all.begin();
    if (index == all.size()) index = 0;
  } else {
    index = std::lower_bound(all.begin(), all.end(), cursor.selectionStart(), beginsBefore) - all.begin();
    // The bound is the first occurrence at or after the selection's start, so the one before it is
    // wanted, and index 0 wraps to the last. With starts 0, 5 and 9, a selection at 5 gives index
    // 1 and steps to 0; from there it steps to 2.
    index = (index == 0 ? all.size() : index) - 1;
  }
  SelectFound(index);
}

void OccurrenceStepper::Select(const QString& phrase, const std::vector<Occurrence>& found, size_t index) {
  // A list already held for this phrase stays, which spares a copy; `index` then counts in the
  // held list, so `found` must have the same order. It must also be within the list, since
  // SelectFound does not check it.
  if (phrase != phrase_ || !found_) {
    phrase_ = phrase;
    occurrences_ = found;
    found_ = true;
  }
  SelectFound(index);
}

void OccurrenceStepper::SelectFound(size_t index) {
  const Occurrence& found = occurrences_[index];
  QTextCursor cursor = pane_->textCursor();
  cursor.setPosition(found.begin);
  pane_->setTextCursor(cursor);
  pane_->ensureCursorVisible();  // first the start, then the end, so both ends come into view
  cursor.setPosition(found.end, QTextCursor::KeepAnchor);
  pane_->setTextCursor(cursor);
  pane_->ensureCursorVisible();
  selected_ = index;
  foundLabel_->setText(QStringLiteral("Occurrence %1 of %2")
                           .arg(GroupedNumber(index + 1), GroupedNumber(occurrences_.size())));
  UpdateHighlights();
}

void OccurrenceStepper::Forget() {
  occurrences_.clear();
  found_ = false;
  selected_.reset();
  foundLabel_->clear();
  UpdateHighlights();
}

void OccurrenceStepper::UpdateHighlights() {
  if (!selected_ && highlighted_[2] == -1) return;  // none shown, none to show
  const QRect view = pane_->viewport()->rect();
  const int top = pane_->cursorForPosition(view.topLeft()).position();
  const int bottom = pane_->cursorForPosition(view.bottomRight()).position();
  const std::array<int, 3> shown = {top, bottom, selected_ ? static_cast<int>(*selected_) : -1};
  if (shown == highlighted_) return;  // the highlights themselves ask for a repaint
  highlighted_ = shown;
  QList<QTextEdit::ExtraSelection> highlights;
  if (selected_) {
    QTextCharFormat light;
    light.setBackground(QColor(255, 236, 140));
    const auto endsBefore = [](const Occurrence& o, int position) { return o.end <= position; };
    // Starts at the first occurrence that ends after the top of the view, so one that begins above
    // and reaches into it is tinted too. Only the occurrences in view get a highlight, however
    // many there are in the text.
    for (auto o = std::lower_bound(occurrences_.begin(), occurrences_.end(), top, endsBefore);
         o != occurrences_.end() && o->begin <= bottom; ++o) {
      if (static_cast<size_t>(o - occurrences_.begin()) == *selected_) continue;
      QTextCursor range(pane_->document());
      range.setPosition(o->begin);
      range.setPosition(o->end, QTextCursor::KeepAnchor);
      highlights.append({range, light});
    }
  }
  // With nothing selected the list is empty, which removes the earlier highlights.
  pane_->setExtraSelections(highlights);
}
