/*
 * Builds repeatable benchmark text. The ZipfWords constructor ranks a vocabulary and fills a table
 * of cumulative weights, and Draw turns one random number into a word by binary search in that
 * table. MakeProse and MakeDistinctPairs each seed a generator of their own and take their words
 * through Draw, so the same vocabulary and seed give the same text. The word and weight tables
 * match index for index and change only in the constructor.
 */
#include "ProseCorpus.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

#include "engine/IntroText.h"
#include "engine/internal/Lexicon.h"

using namespace quorvane;
using namespace quorvane::internal;

namespace {

// The most frequent words of written English, most frequent first.
constexpr const char* CommonWords[] = {
    "the",   "of",   "and", "to",   "a",    "in",   "is",    "that", "for", "it",   "as",  "was",   "with",
    "be",    "by",   "on",  "not",  "he",   "this", "are",   "or",   "his", "from", "at",  "which", "but",
    "have",  "an",   "had", "they", "you",  "were", "their", "one",  "all", "we",   "can", "her",   "has",
    "there", "been", "if",  "more", "when", "will", "would", "who",  "so",  "no"};

// Keeps the top 53 bits, as many as a double holds exactly, so the result runs from 0 to just
// under 1.
double Uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

std::vector<std::string> WordsOfIntroText() {
  std::vector<std::string> words;
  std::string word;
  for (const char c : IntroText) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string Capitalised(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
  return word;
}

}  // namespace

ZipfWords::ZipfWords() {
  std::vector<std::string> listed;
  std::ifstream list("/usr/share/dict/words");
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && !line.ends_with("'s")) listed.push_back(line);  // no possessives
  }
  source_ = "/usr/share/dict/words";
  if (listed.empty()) {
    listed = WordsOfIntroText();
    source_ = "the introductory text (install wamerican for a real vocabulary)";
  }

  // Common words take the top ranks; the rest follow in a fixed shuffled order.
  std::unordered_set<std::string> seen;
  for (const char* w : CommonWords) {
    words_.push_back(w);
    seen.insert(w);
  }
  std::mt19937_64 shuffle(20240601);
  std::shuffle(listed.begin(), listed.end(), shuffle);
  for (std::string& w : listed) {
    // Skips duplicates and words already ranked. The comparison is by bytes, so "The" can stand
    // beside "the"; the set holds its own copy, which leaves `w` free to be moved.
    if (seen.insert(w).second) words_.push_back(std::move(w));
  }

  double total = 0;
  for (size_t rank = 1; rank <= words_.size(); ++rank) {
    // Rank r weighs 1/r. Three words would give the sums 1, 1.5 and 1.833, scaled below to about
    // 0.545, 0.818 and 1.
    total += 1.0 / static_cast<double>(rank);
    cumulative_.push_back(total);
  }
  for (double& c : cumulative_) c /= total;
  cumulative_.back() = 1.0;
}

const std::string& ZipfWords::Draw(std::mt19937_64& random) const {
  // The first weight above the draw marks the word: with those three words, a draw of 0.6 picks
  // the second.
  const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), Uniform(random));
  return words_[std::min<size_t>(at - cumulative_.begin(), words_.size() - 1)];
}

std::string MakeProse(const ZipfWords& words, size_t bytes, uint64_t seed) {
  constexpr size_t LineWidth = 70;
  std::mt19937_64 random(seed);
  std::string text;
  text.reserve(bytes + 256);
  size_t lineStart = 0;
  while (text.size() < bytes) {
    const int sentenceWords = 6 + static_cast<int>(random() % 19);  // 6 to 24 words
    for (int i = 0; i < sentenceWords; ++i) {
      std::string word = i == 0 ? Capitalised(words.Draw(random)) : words.Draw(random);
      if (i + 1 == sentenceWords) {
        word += '.';
      } else if (Uniform(random) < 0.08) {
        word += ',';
      }
      // The 1 is the joining blank: a line of 65 columns still takes a 4-byte word (70), while a
      // 5-byte one starts the next line.
      if (text.size() > lineStart && text.size() - lineStart + 1 + word.size() > LineWidth) {
        text += '\n';
        lineStart = text.size();
      } else if (text.size() > lineStart) {
        text += ' ';
      }
      text += word;
    }
    if (Uniform(random) < 0.1) {  // a paragraph ends
      text += "\n\n";
      lineStart = text.size();
    }
  }
  return text;
}

std::string MakeDistinctPairs(const ZipfWords& words, size_t distinct, uint64_t seed) {
  // The loop below ends only when enough distinct pairs have come up, so twice as many ordered
  // pairs must exist: 1,000,000 phrases need at least 1,415 words.
  if (words.size() * words.size() < distinct * 2) throw std::runtime_error("Vocabulary too small");
  std::mt19937_64 random(seed);
  std::unordered_set<std::string> seen;
  std::string text;
  while (seen.size() < distinct) {
    const std::string& first = words.Draw(random);
    const std::string& second = words.Draw(random);
    seen.insert(CaselessForm(first) + ' ' + CaselessForm(second));
    text += Capitalised(first);
    text += ' ';
    text += second;
    text += ".\n";
  }
  return text;
}
