#pragma once
// The machinery of a tally: counting in batches, the hashes that pick shards, the shards
// themselves and the order of the entries.

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Tally.h"
#include "engine/internal/HugePageAllocator.h"
#include "engine/internal/IdTable.h"
#include "engine/internal/Lexicon.h"

namespace quorvane {
class Collation;
}

namespace quorvane::internal {

// The words of one phrase from the first on; those past the phrase's length are 0.
using PhraseWords = std::array<WordId, 4>;

class Tally final : public quorvane::Tally {
 public:
  Tally(int phraseLength, const Lexicon& lexicon, const Collation& collation);

  size_t size() const override { return entries_.size(); }
  int PhraseLength() const override { return length_; }
  const std::vector<uint32_t>& Ordered(bool onlyRepeated) const override;
  void BuildOrder(bool onlyRepeated, const CountControl* control) const override;
  void AppendEntryPhrase(uint32_t entry, std::string& out) const override;
  int64_t EntryCount(uint32_t entry) const override { return entries_[entry].count; }
  // While RecordFirstMet is on.
  uint64_t FirstMet(uint32_t entry) const override { return firstMet_[entry]; }

  // Every entry in ascending phrase order with its order key, which sorts bytewise: the
  // collation key of the folded phrase, ending in a zero byte, then the folded phrase.
  struct KeyedOrder {
    std::vector<uint32_t> entries;
    std::string keys;                              // every key, in the order of the entries' numbers
    std::vector<std::pair<size_t, size_t>> spans;  // where the key of entries[i] lies in keys
    std::string_view Key(size_t i) const {
      return std::string_view(keys).substr(spans[i].first, spans[i].second - spans[i].first);
    }
  };
  // Made on the threads SetOrderThreads gives.
  KeyedOrder OrderedWithKeys() const;
  // The words of an entry as first met; those past PhraseLength() are 0.
  const PhraseWords& EntryWords(uint32_t entry) const { return entries_[entry].words; }
  // The words of the count this tally belongs to.
  const Lexicon& Words() const { return lexicon_; }

  // Counts one occurrence of each of `count` phrases (at most MaxBatch), in turn; the memory
  // of the whole batch is fetched at once. `positions` are those of the phrases' first
  // words, kept for new entries while RecordFirstMet is on.
  void TallyPhrase(const PhraseWords* phrases, size_t count, const uint64_t* positions);

  // Whether new entries keep the position of their first occurrence. Off by default, so
  // that a count that never asks costs no memory for it.
  void RecordFirstMet(bool record) { recordFirstMet_ = record; }
  static constexpr size_t MaxBatch = 64;
  // Empties the tally and gives its memory back.
  void Clear();

  // Counts one occurrence of each of `count` phrases whose Hash is already known; as
  // TallyPhrase otherwise.
  void TallyHashed(const PhraseWords* phrases, const uint64_t* hashes, const uint64_t* positions,
                   size_t count);

  // The hash that identifies a phrase of this tally: equal for phrases equal under case folding.
  uint64_t Hash(const PhraseWords& words) const {
    std::array<uint64_t, 4> wordHashes;
    for (int k = 0; k < length_; ++k) wordHashes[k] = WordHash(lexicon_.Folded(words[k]));
    return PhraseHash(wordHashes.data(), length_);
  }
  // A phrase's hash is made of the hashes of its words' folded ids, so that a pass can
  // hash each word once and each phrase from the words' hashes.
  static uint64_t WordHash(uint32_t folded) { return MixBits(folded + 0x9e3779b97f4a7c15ull); }
  static uint64_t PhraseHash(const uint64_t* wordHashes, int length) {
    uint64_t hash = 0;
    for (int k = 0; k < length; ++k) hash ^= std::rotl(wordHashes[k], 17 * k);
    return MixBits(hash);
  }

  // `count` empty tallies like this one, recording first-met positions as it does, to be
  // filled apart, each with phrases none of the others holds, and then adopted.
  std::deque<Tally> MakeShards(int count) const;
  // Replaces the entries by those of `shards`, which it empties, one shard after another:
  // the entries are in the order met within each shard only.
  void Adopt(std::deque<Tally>& shards);

  // Replaces the entries of this tally of single words by the words counted `byFolded[f]`
  // times, f their folded id, each as its spelling met first; `firstMetByFolded` gives the
  // first-met positions while RecordFirstMet is on.
  void AdoptWordCounts(const std::vector<int64_t>& byFolded, const std::vector<uint64_t>& firstMetByFolded);

  // How many threads build the ascending order.
  void SetOrderThreads(int threads) { orderThreads_ = threads; }

 private:
  // The words of an entry as first met, and its count, in one cache-friendly record.
  struct Entry {
    PhraseWords words;
    int64_t count;
  };

  struct SortKeys;

  // Returns whether the phrase made a new entry.
  bool Add(const PhraseWords& words, uint64_t hash);
  void RebuildIndex();
  void AppendFoldedPhrase(uint32_t entry, std::string& out) const;
  void AddSortKeys(uint32_t begin, uint32_t end, bool onlyRepeated, const Collation& collation,
                   const CountControl* control, SortKeys& keys) const;
  struct SortedKeys;
  // The order keys of the entries (only those counted more than once when `onlyRepeated`),
  // made and sorted on `threads` threads.
  SortedKeys Sorted(bool onlyRepeated, const Collation& collation, int threads,
                    const CountControl* control) const;

  int length_;
  const Lexicon& lexicon_;
  const Collation& collation_;
  std::vector<Entry, HugePageAllocator<Entry>> entries_;
  IdTable index_;  // empty after Adopt until the next TallyPhrase
  int orderThreads_ = 1;
  bool recordFirstMet_ = false;
  std::vector<uint64_t> firstMet_;  // by entry, while recordFirstMet_
  // Filled on demand by the const Ordered(); emptied by every change of the counts.
  mutable std::array<std::optional<std::vector<uint32_t>>, 2> ordered_;
};

// The engine's own tally behind the face its front ends see.
inline const Tally& Internal(const quorvane::Tally& tally) { return static_cast<const Tally&>(tally); }

}  // namespace quorvane::internal
