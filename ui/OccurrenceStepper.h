#pragma once
// Stepping through the occurrences of a listed phrase in the text pane: the one selected,
// "Occurrence N of M" in the found label, and a light highlight on the others in view.

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "ui/Occurrences.h"

class QLabel;
class QPlainTextEdit;

namespace quorvane {
class PhraseCounter;
enum class SearchDirection;
}  // namespace quorvane

class OccurrenceStepper {
 public:
  // Finds the phrase in `pane` with the delimiters of `counter`'s last count, so that an
  // occurrence is found exactly where it was counted.
  OccurrenceStepper(QPlainTextEdit* pane, QLabel* foundLabel, const quorvane::PhraseCounter& counter);

  // Looks for `phrase` from now on; the occurrences of another are forgotten.
  void LookFor(const QString& phrase);
  // Every occurrence of the phrase looked for, in text order; found once for each phrase
  // and text.
  const std::vector<Occurrence>& Occurrences();

  // Selects the next occurrence, on from the cursor or the selection, or the previous one,
  // back from the start of the selection, around the text; beeps when there is none.
  // Nothing before a phrase is looked for.
  void Step(quorvane::SearchDirection direction);
  // Selects occurrence `index` of `found`, the occurrences of `phrase` in the text as it is,
  // which are kept unless the phrase's own are known.
  void Select(const QString& phrase, const std::vector<Occurrence>& found, size_t index);

  // The text or the delimiters have changed: the occurrences are found again when needed.
  void Forget();
  // Follows what is in view as the pane scrolls, grows or wraps anew.
  void UpdateHighlights();

 private:
  void SelectFound(size_t index);

  QPlainTextEdit* pane_;
  QLabel* foundLabel_;
  const quorvane::PhraseCounter& counter_;
  QString phrase_;  // the phrase a double-click or Enter on the list looked for last
  // Every occurrence of phrase_, kept until the text changes, and the one selected.
  std::vector<Occurrence> occurrences_;
  bool found_ = false;
  std::optional<size_t> selected_;
  std::array<int, 3> highlighted_{-1, -1, -1};  // the visible range and occurrence last highlighted
};
