#pragma once
// Deterministic English-like text for the engine benchmark: words drawn from a real word
// list with a Zipf distribution (the most common English words first), set in sentences
// with commas and periods, capitalised sentence starts and lines of about 70 columns.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class ZipfWords {
 public:
  // Loads /usr/share/dict/words (package wamerican); without it, the introductory text's words.
  ZipfWords();

  const std::string& Draw(std::mt19937_64& random) const;
  size_t size() const { return words_.size(); }
  const std::string& Source() const { return source_; }

 private:
  std::vector<std::string> words_;  // by rank, the most frequent first
  std::vector<double> cumulative_;  // cumulative Zipf weight of ranks 0..i, the last is 1
  std::string source_;
};

// About `bytes` bytes of prose (never less).
std::string MakeProse(const ZipfWords& words, size_t bytes, uint64_t seed);

// Lines of two-word sentences ("Word word.") holding exactly `distinct` distinct phrases
// under case folding, common pairs repeated as often as the Zipf draws make them.
std::string MakeDistinctPairs(const ZipfWords& words, size_t distinct, uint64_t seed);
