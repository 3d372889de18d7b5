#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/internal/IdTable.h"

namespace quorvane::internal {

using WordId = uint32_t;

// The canonical caseless form of UTF-8 text, NFD(fold(NFD(text))): two texts are one word
// when their forms are equal, whatever their case and however their accents are composed.
// Bytes of ill-formed UTF-8 are kept as they are.
std::string CaselessForm(std::string_view text);

// Distinct strings, each stored once and known by a dense id.
class StringPool {
 public:
  uint32_t Intern(std::string_view text);
  // Interns `count` texts into `ids`, fetching the memory of all of them at once.
  void InternBatch(const std::string_view* texts, size_t count, uint32_t* ids);
  static constexpr size_t MaxBatch = 64;
  // The id of `text`, if it was interned.
  std::optional<uint32_t> Find(std::string_view text) const;
  std::string_view Text(uint32_t id) const {
    return std::string_view(text_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  size_t size() const { return starts_.size() - 1; }
  void Clear();

 private:
  uint32_t Intern(std::string_view text, uint64_t hash);

  std::string text_;
  std::vector<size_t> starts_{0};  // string id runs from starts_[id] to starts_[id + 1]
  IdTable index_;
};

// The words of one count. Each distinct spelling gets a WordId; spellings with the same
// CaselessForm ("Straße" and "STRASSE", "café" precomposed and decomposed) share one folded
// id, which is what phrase identity is built on. The form is made once per spelling.
class Lexicon {
 public:
  // Gives each of `count` words its WordId in `ids`; at most StringPool::MaxBatch words.
  void InternBatch(const std::string_view* words, size_t count, WordId* ids);
  std::string_view Text(WordId word) const { return spellings_.Text(word); }
  uint32_t Folded(WordId word) const { return foldedOf_[word]; }
  std::string_view FoldedText(uint32_t folded) const { return folded_.Text(folded); }
  // The folded id that `word` would get, if a word of the count has its CaselessForm.
  std::optional<uint32_t> FindFolded(std::string_view word) const { return folded_.Find(CaselessForm(word)); }
  // The number of distinct spellings: WordIds run from 0 to SpellingCount() - 1.
  size_t SpellingCount() const { return foldedOf_.size(); }
  // The number of distinct folded words: folded ids run from 0 to FoldedCount() - 1.
  size_t FoldedCount() const { return folded_.size(); }
  // Adds the spellings of `other` that are new here, in the order of their WordIds there;
  // returns, for each WordId of `other`, the word's WordId here.
  std::vector<WordId> Absorb(const Lexicon& other);
  void Clear();

 private:
  StringPool spellings_;
  StringPool folded_;
  std::vector<uint32_t> foldedOf_;  // folded id of each spelling
};

// ASCII text is its own decomposition: its caseless form is its lower case.
inline bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (c & 0x80) return false;
  }
  return true;
}
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace quorvane::internal
