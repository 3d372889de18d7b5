#include "engine/PhraseSearch.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/Parallel.h"
#include "engine/internal/Lexicon.h"

namespace quorvane {

using namespace internal;

namespace {

// The words of a phrase in their caseless form, and which of them a word of the text equals.
class PhraseMatcher {
 public:
  explicit PhraseMatcher(std::string_view phrase) {
    const std::string folded = CaselessForm(phrase);
    for (size_t start = 0; start <= folded.size();) {
      const size_t blank = std::min(folded.find(' ', start), folded.size());
      if (blank > start) folded_.push_back(folded.substr(start, blank - start));
      start = blank + 1;
    }
  }

  size_t size() const { return folded_.size(); }

  // Bit k is set when `word` has the caseless form of phrase word k.
  unsigned Matches(std::string_view word) const {
    unsigned mask = 0;
    if (IsAscii(word)) {  // compared by lower-casing, with no allocation
      for (size_t k = 0; k < folded_.size(); ++k) {
        const std::string& target = folded_[k];
        if (target.size() != word.size()) continue;
        size_t i = 0;
        while (i < word.size() && AsciiLower(word[i]) == target[i]) ++i;
        if (i == word.size()) mask |= 1u << k;
      }
      return mask;
    }
    const std::string folded = CaselessForm(word);
    for (size_t k = 0; k < folded_.size(); ++k) {
      if (folded_[k] == folded) mask |= 1u << k;
    }
    return mask;
  }

 private:
  std::vector<std::string> folded_;
};

// Calls `found(range)` for each occurrence that begins in text[start, stop), in order,
// until it returns true. `start` is a line start: an occurrence depends only on its own
// words and what ends them.
template <class Found>
void ForEachOccurrence(std::string_view text, const PhraseMatcher& phrase, const DelimiterSet& delimiters,
                       size_t start, size_t stop, Found found) {
  const size_t n = phrase.size();
  unsigned partial = 0;            // bit k: the last k + 1 words match phrase words 0..k
  std::array<size_t, 4> begins{};  // where the last words began, by word number mod 4
  size_t wordNumber = 0;
  WordStream words(text.substr(start), delimiters);
  for (ScannedWord scanned; words.Next(scanned);) {
    const size_t begin = static_cast<size_t>(scanned.word.data() - text.data());
    if (begin >= stop && partial == 0) return;  // nothing begun before `stop` is still open
    begins[wordNumber++ % 4] = begin;
    partial = ((partial << 1) | 1u) & phrase.Matches(scanned.word);
    if (partial & (1u << (n - 1))) {
      const size_t first = begins[(wordNumber - n) % 4];
      if (first >= stop) return;
      if (found(TextRange{first, begin + scanned.word.size()})) return;
    }
    if (IsPhraseBreak(scanned.endChar)) partial = 0;
  }
}

size_t LineStartOf(std::string_view text, size_t at) {
  const size_t newline = text.rfind('\n', at == 0 ? 0 : at - 1);
  return (at == 0 || newline == std::string_view::npos) ? 0 : newline + 1;
}

}  // namespace

std::optional<TextRange> FindPhrase(std::string_view text, std::string_view phrase,
                                    const DelimiterSet& delimiters, size_t from, SearchDirection direction) {
  const PhraseMatcher words(phrase);
  if (words.size() == 0 || words.size() > 4) return std::nullopt;
  from = std::min(from, text.size());
  std::optional<TextRange> result;
  if (direction == SearchDirection::Forward) {
    ForEachOccurrence(text, words, delimiters, LineStartOf(text, from), text.size(), [&](TextRange r) {
      if (r.begin < from) return false;
      result = r;
      return true;
    });
    if (!result) {
      ForEachOccurrence(text, words, delimiters, 0, from, [&](TextRange r) {
        result = r;
        return true;
      });
    }
    return result;
  }
  std::optional<TextRange> last;
  ForEachOccurrence(text, words, delimiters, 0, text.size(), [&](TextRange r) {
    if (r.begin < from) result = r;
    last = r;
    return false;
  });
  return result ? result : last;
}

// Parts of the text are searched at the same time, each from a line start; an occurrence
// belongs to the part it begins in. A part is large enough to be worth a thread.
std::vector<TextRange> FindAllOccurrences(std::string_view text, std::string_view phrase,
                                          const DelimiterSet& delimiters) {
  const PhraseMatcher words(phrase);
  if (words.size() == 0 || words.size() > 4) return {};
  constexpr size_t MinPartBytes = 1 << 20;
  const size_t parts =
      std::clamp<size_t>(text.size() / MinPartBytes, 1, static_cast<size_t>(HardwareThreads()));
  std::vector<size_t> starts = {0};
  for (size_t p = 1; p < parts; ++p) {
    const size_t newline = text.find('\n', p * (text.size() / parts));
    if (newline == std::string_view::npos) break;
    if (newline + 1 > starts.back()) starts.push_back(newline + 1);
  }
  starts.push_back(text.size());

  std::vector<std::vector<TextRange>> found(starts.size() - 1);
  ParallelFor(static_cast<int>(found.size()), [&](int part) {
    ForEachOccurrence(text, words, delimiters, starts[part], starts[part + 1], [&](TextRange r) {
      found[part].push_back(r);
      return false;
    });
  });
  std::vector<TextRange> all = std::move(found[0]);
  for (size_t part = 1; part < found.size(); ++part)
    all.insert(all.end(), found[part].begin(), found[part].end());
  return all;
}

}  // namespace quorvane
