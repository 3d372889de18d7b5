#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HugePageAllocator.h"
#include "IdTable.h"
#include "Lexicon.h"

class Collation;

// The words of one phrase from the first on; those past the phrase's length are 0.
using PhraseWords = std::array<WordId, 4>;

// The counts of the distinct phrases of one length. Phrases whose words have the same
// CaselessForm are one entry, which keeps the spelling met first. Entries are numbered in
// the order they were first met; the ascending phrase order is built only when it is asked for.
class Tally {
 public:
  Tally(int phraseLength, const Lexicon& lexicon, const Collation& collation);

  // Read access in ascending phrase order, i counted from 0.
  size_t size() const { return entries_.size(); }
  std::string Phrase(size_t i) const { return EntryPhrase(Ordered(false)[i]); }
  int64_t Count(size_t i) const { return entries_[Ordered(false)[i]].count; }

  // The entries, by number, in ascending phrase order; only those counted more than once
  // when `onlyRepeated`. Built at the first call after a count and kept until the next.
  const std::vector<uint32_t>& Ordered(bool onlyRepeated) const;
  std::string EntryPhrase(uint32_t entry) const;
  void AppendEntryPhrase(uint32_t entry, std::string& out) const;
  int64_t EntryCount(uint32_t entry) const { return entries_[entry].count; }
  // The words of an entry as first met; those past PhraseLength() are 0.
  const PhraseWords& EntryWords(uint32_t entry) const { return entries_[entry].words; }
  // The words of the count this tally belongs to.
  const Lexicon& Words() const { return lexicon_; }

  int PhraseLength() const { return length_; }

  // Counts one occurrence of each of `count` phrases (at most MaxBatch), in turn; the memory
  // of the whole batch is fetched at once.
  void TallyPhrase(const PhraseWords* phrases, size_t count);
  static constexpr size_t MaxBatch = 64;
  void Clear();

 private:
  // The words of an entry as first met, and its count, in one cache-friendly record.
  struct Entry {
    PhraseWords words;
    int64_t count;
  };

  uint64_t Hash(const PhraseWords& words) const;
  void Add(const PhraseWords& words, uint64_t hash);
  void AppendFoldedPhrase(uint32_t entry, std::string& out) const;

  int length_;
  const Lexicon& lexicon_;
  const Collation& collation_;
  std::vector<Entry, HugePageAllocator<Entry>> entries_;
  IdTable index_;
  // Filled on demand by the const Ordered(); emptied by every change of the counts.
  mutable std::array<std::optional<std::vector<uint32_t>>, 2> ordered_;
};
