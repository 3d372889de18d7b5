#include "Tally.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Collation.h"

Tally::Tally(int phraseLength, const Lexicon& lexicon, const Collation& collation)
    : length_(phraseLength), lexicon_(lexicon), collation_(collation) {}

inline uint64_t Tally::Hash(const PhraseWords& words) const {
  uint64_t hash = 0x9e3779b97f4a7c15ull;
  for (int k = 0; k < length_; ++k) hash = MixBits(hash ^ lexicon_.Folded(words[k]));
  return hash;
}

bool Tally::Add(const PhraseWords& words, uint64_t hash) {
  const auto newEntry = static_cast<uint32_t>(entries_.size());
  const uint32_t entry = index_.FindOrAdd(hash, newEntry, [&](uint32_t known) {
    const PhraseWords& knownWords = entries_[known].words;
    for (int k = 0; k < length_; ++k) {
      if (lexicon_.Folded(knownWords[k]) != lexicon_.Folded(words[k])) return false;
    }
    return true;
  });
  const bool isNew = entry == newEntry;
  if (isNew) entries_.push_back({words, 0});
  ++entries_[entry].count;
  return isNew;
}

// Three sweeps, so that the memory reads of one phrase overlap those of the others: the
// first starts fetching each phrase's table slot, the second the entry that slot most
// likely names, the third counts.
void Tally::TallyPhrase(const PhraseWords* phrases, size_t count, const uint64_t* positions) {
  std::array<uint64_t, MaxBatch> hashes;
  for (size_t i = 0; i < count; ++i) {
    hashes[i] = Hash(phrases[i]);
    index_.Prefetch(hashes[i]);
  }
  for (size_t i = 0; i < count; ++i) {
    if (const auto entry = index_.Candidate(hashes[i])) {
      __builtin_prefetch(&entries_[*entry]);  // a record may straddle two cache lines
      __builtin_prefetch(&entries_[*entry].count);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (Add(phrases[i], hashes[i]) && recordFirstMet_) firstMet_.push_back(positions[i]);
  }
  if (ordered_[0] || ordered_[1]) ordered_ = {};
}

void Tally::Clear() {
  entries_.clear();
  index_.Clear();
  firstMet_.clear();
  ordered_ = {};
}

std::string Tally::EntryPhrase(uint32_t entry) const {
  std::string phrase;
  AppendEntryPhrase(entry, phrase);
  return phrase;
}

void Tally::AppendEntryPhrase(uint32_t entry, std::string& out) const {
  for (int k = 0; k < length_; ++k) {
    if (k > 0) out += ' ';
    out += lexicon_.Text(entries_[entry].words[k]);
  }
}

void Tally::AppendFoldedPhrase(uint32_t entry, std::string& out) const {
  for (int k = 0; k < length_; ++k) {
    if (k > 0) out += ' ';
    out += lexicon_.FoldedText(lexicon_.Folded(entries_[entry].words[k]));
  }
}

const std::vector<uint32_t>& Tally::Ordered(bool onlyRepeated) const {
  auto& cached = ordered_[onlyRepeated];
  if (!cached) cached = BuildOrder(onlyRepeated, false, collation_).entries;
  return *cached;
}

Tally::KeyedOrder Tally::OrderedWithKeys(const Collation* collation) const {
  return BuildOrder(false, true, collation != nullptr ? *collation : collation_);
}

Tally::KeyedOrder Tally::BuildOrder(bool onlyRepeated, bool keepKeys, const Collation& collation) const {
  // Each entry's key is its collation key followed by its folded bytes: the key orders,
  // the folded bytes break ties between phrases the collation finds equal, so the order
  // is strict and agrees with phrase identity. A key prefix in an integer keeps most
  // comparisons off the key text.
  struct Keyed {
    uint64_t prefix;
    size_t start;
    size_t end;
    uint32_t entry;
  };
  std::string keys;
  std::string folded;
  std::vector<Keyed> keyed;
  for (uint32_t entry = 0; entry < entries_.size(); ++entry) {
    if (onlyRepeated && entries_[entry].count < 2) continue;
    const size_t start = keys.size();
    folded.clear();
    AppendFoldedPhrase(entry, folded);
    collation.AppendSortKey(folded, keys);
    keys += folded;
    keyed.push_back({0, start, keys.size(), entry});
  }
  for (Keyed& k : keyed) {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, keys.data() + k.start, std::min<size_t>(8, k.end - k.start));
    for (unsigned char b : bytes) k.prefix = (k.prefix << 8) | b;
  }
  const std::string_view all(keys);
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return all.substr(a.start, a.end - a.start) < all.substr(b.start, b.end - b.start);
  });

  KeyedOrder order;
  order.entries.reserve(keyed.size());
  for (const Keyed& k : keyed) order.entries.push_back(k.entry);
  if (keepKeys) {
    order.spans.reserve(keyed.size());
    for (const Keyed& k : keyed) order.spans.emplace_back(k.start, k.end);
    order.keys = std::move(keys);
  }
  return order;
}
