#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "IdTable.h"
#include "Lexicon.h"

class Collation;

// The counts of the distinct phrases of one length. Phrases equal under case folding are
// one entry, which keeps the spelling met first. Entries are numbered in the order they
// were first met; the ascending phrase order is built only when it is asked for.
class Tally {
 public:
  Tally(int phraseLength, const Lexicon& lexicon, const Collation& collation);

  // Read access in ascending phrase order, i counted from 0.
  size_t size() const { return counts_.size(); }
  std::string Phrase(size_t i) const { return EntryPhrase(Ordered(false)[i]); }
  int64_t Count(size_t i) const { return counts_[Ordered(false)[i]]; }

  // The entries, by number, in ascending phrase order; only those counted more than once
  // when `onlyRepeated`. Built at the first call after a count and kept until the next.
  const std::vector<uint32_t>& Ordered(bool onlyRepeated) const;
  std::string EntryPhrase(uint32_t entry) const;
  int64_t EntryCount(uint32_t entry) const { return counts_[entry]; }

  int PhraseLength() const { return length_; }

  // Counts one occurrence of the phrase made of `words` (PhraseLength() of them).
  void TallyPhrase(const WordId* words);
  void Clear();

 private:
  std::string FoldedPhrase(uint32_t entry) const;

  int length_;
  const Lexicon& lexicon_;
  const Collation& collation_;
  std::vector<WordId> words_;   // length_ words an entry, as first met
  std::vector<int64_t> counts_;
  IdTable index_;
  // Filled on demand by the const Ordered(); emptied by every change of the counts.
  mutable std::array<std::optional<std::vector<uint32_t>>, 2> ordered_;
};
