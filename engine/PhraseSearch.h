#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Delimiters.h"

namespace quorvane {

// Byte offsets into a text: the first character of an occurrence's first word up to the
// end of its last word.
struct TextRange {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

enum class SearchDirection { Forward, Backward };

// Finds an occurrence of `phrase` (words joined by single blanks) in `text` (lines
// separated by '\n'), exactly as the counting pass would count it: the same words, letter
// case and the composition of accents ignored, running on across line ends and skipped
// delimiters but never across a phrase break. Forward gives the first occurrence that
// begins at or after `from`, Backward the last one that begins before it; both wrap around
// the text.
std::optional<TextRange> FindPhrase(std::string_view text, std::string_view phrase,
                                    const DelimiterSet& delimiters, size_t from, SearchDirection direction);

// Every occurrence of `phrase` in `text`, found as FindPhrase finds one, in text order, in
// one pass over the text. Overlapping occurrences ("a a" in "a a a") are each listed.
std::vector<TextRange> FindAllOccurrences(std::string_view text, std::string_view phrase,
                                          const DelimiterSet& delimiters);

}  // namespace quorvane
