/*
 * Counts phrases by sliding a four-word window over the text, then orders a tally by copying it
 * into a vector and sorting that. Punctuation stays attached to its word and phrases run on across
 * sentence ends.
 */
#include "NaiveCounter.h"

#include <algorithm>
#include <cctype>

std::array<NaiveTally, 3> NaiveCount(std::string_view text) {
  std::array<NaiveTally, 3> tallies;
  std::array<std::string, 4> window;  // the last four words, window[3] the newest
  size_t taken = 0;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at == start) break;

    std::string word(text.substr(start, at - start));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::rotate(window.begin(), window.begin() + 1, window.end());
    window[3] = std::move(word);
    ++taken;

    std::string phrase = window[3];
    // `taken` keeps the still empty slots out: the second word of the text yields only a 2-word
    // phrase. With "a b c d" in the window the phrase grows leftwards, "c d", "b c d", "a b c d",
    // into tallies 0, 1 and 2.
    for (size_t length = 2; length <= 4 && length <= taken; ++length) {
      phrase = window[4 - length] + ' ' + phrase;
      ++tallies[length - 2][phrase];
    }
  }
  return tallies;
}

void SortByCount(std::vector<std::pair<std::string, int>>& entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
}

std::vector<std::pair<std::string, int>> NaiveByCount(const NaiveTally& tally) {
  std::vector<std::pair<std::string, int>> entries(tally.begin(), tally.end());
  SortByCount(entries);
  return entries;
}
