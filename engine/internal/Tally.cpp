#include "engine/internal/Tally.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/Collation.h"
#include "engine/CountControl.h"
#include "engine/Parallel.h"
#include "engine/internal/ListRules.h"

namespace quorvane::internal {

Tally::Tally(int phraseLength, const Lexicon& lexicon, const Collation& collation)
    : length_(phraseLength), lexicon_(lexicon), collation_(collation) {}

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

void Tally::TallyPhrase(const PhraseWords* phrases, size_t count, const uint64_t* positions) {
  std::array<uint64_t, MaxBatch> hashes;
  for (size_t i = 0; i < count; ++i) hashes[i] = Hash(phrases[i]);
  TallyHashed(phrases, hashes.data(), positions, count);
}

// Three sweeps, so that the memory reads of one phrase overlap those of the others: the
// first starts fetching each phrase's table slot, the second the entry that slot most
// likely names, the third counts.
void Tally::TallyHashed(const PhraseWords* phrases, const uint64_t* hashes, const uint64_t* positions,
                        size_t count) {
  if (index_.empty() && !entries_.empty()) RebuildIndex();
  for (size_t i = 0; i < count; ++i) index_.Prefetch(hashes[i]);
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

// The entries are distinct, so each one only needs its slot.
void Tally::RebuildIndex() {
  for (uint32_t entry = 0; entry < entries_.size(); ++entry)
    index_.FindOrAdd(Hash(entries_[entry].words), entry, [](uint32_t) { return false; });
}

void Tally::Clear() {
  entries_ = {};
  index_ = {};
  firstMet_ = {};
  ordered_ = {};
}

std::deque<Tally> Tally::MakeShards(int count) const {
  std::deque<Tally> shards;
  for (int i = 0; i < count; ++i)
    shards.emplace_back(length_, lexicon_, collation_).recordFirstMet_ = recordFirstMet_;
  return shards;
}

void Tally::Adopt(std::deque<Tally>& shards) {
  Clear();
  std::vector<size_t> starts{0};
  for (Tally& shard : shards) {
    shard.index_ = {};  // before the entries grow, so that the peak stays that of the count
    starts.push_back(starts.back() + shard.entries_.size());
  }
  entries_.resize(starts.back());  // uninitialised: each shard's thread writes its own part
  if (recordFirstMet_) firstMet_.resize(starts.back());
  ParallelRun run;
  run.Run(static_cast<int>(shards.size()), [&](int i) {
    Tally& shard = shards[i];
    std::copy(shard.entries_.begin(), shard.entries_.end(), entries_.begin() + starts[i]);
    if (recordFirstMet_)
      std::copy(shard.firstMet_.begin(), shard.firstMet_.end(), firstMet_.begin() + starts[i]);
    shard.Clear();
  });
}

// The lexicon numbers spellings in the order they were met, so a word's first spelling is the
// first of its folded id.
void Tally::AdoptWordCounts(const std::vector<int64_t>& byFolded,
                            const std::vector<uint64_t>& firstMetByFolded) {
  Clear();
  std::vector<bool> taken(byFolded.size());
  for (WordId spelling = 0; spelling < lexicon_.SpellingCount(); ++spelling) {
    const uint32_t folded = lexicon_.Folded(spelling);
    if (folded >= byFolded.size() || byFolded[folded] == 0 || taken[folded]) continue;
    taken[folded] = true;
    entries_.push_back({{spelling, 0, 0, 0}, byFolded[folded]});
    if (recordFirstMet_) firstMet_.push_back(firstMetByFolded[folded]);
  }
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

// Each entry's key is its collation key followed by its folded bytes: the key orders, the
// folded bytes break ties between phrases the collation finds equal, so the order is strict
// and agrees with phrase identity, whichever thread made the key. A key prefix in an integer
// keeps most comparisons off the key text.
struct Tally::SortKeys {
  struct Keyed {
    uint64_t prefix;
    const char* key;
    size_t size;
    uint32_t entry;
    uint32_t share;  // whose bytes hold the key
  };
  static bool Less(const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::string_view(a.key, a.size) < std::string_view(b.key, b.size);
  }
  std::string bytes;  // every key of the share, in the order of the entries' numbers
  std::vector<Keyed> keyed;
};

struct Tally::SortedKeys {
  std::vector<SortKeys> shares;         // the bytes of the keys, a share of the entries each
  std::vector<SortKeys::Keyed> sorted;  // every key, in ascending order
};

// Adds the keys of entries `begin` to `end`, sorted.
void Tally::AddSortKeys(uint32_t begin, uint32_t end, bool onlyRepeated, const Collation& collation,
                        const CountControl* control, SortKeys& keys) const {
  constexpr uint32_t EntriesBetweenChecks = 4096;
  std::string folded;
  std::vector<size_t> starts;
  for (uint32_t entry = begin; entry < end; ++entry) {
    if ((entry - begin) % EntriesBetweenChecks == 0 && control != nullptr &&
        control->cancel.load(std::memory_order_relaxed))
      throw CountCancelled();
    if (!IsListed(entries_[entry].count, onlyRepeated)) continue;
    starts.push_back(keys.bytes.size());
    folded.clear();
    AppendFoldedPhrase(entry, folded);
    collation.AppendSortKey(folded, keys.bytes);
    keys.bytes += folded;
    keys.keyed.push_back({0, nullptr, 0, entry, 0});
  }
  starts.push_back(keys.bytes.size());
  for (size_t i = 0; i < keys.keyed.size(); ++i) {  // now that the bytes no longer move
    SortKeys::Keyed& k = keys.keyed[i];
    k.key = keys.bytes.data() + starts[i];
    k.size = starts[i + 1] - starts[i];
    unsigned char bytes[8] = {};
    std::memcpy(bytes, k.key, std::min<size_t>(8, k.size));
    for (unsigned char b : bytes) k.prefix = (k.prefix << 8) | b;
  }
  std::sort(keys.keyed.begin(), keys.keyed.end(), SortKeys::Less);
}

// Each thread keys and sorts a share of the entries with a collator of its own, since an
// ICU collator is not to be shared; each thread then merges one range of keys of all the
// sorted shares.
Tally::SortedKeys Tally::Sorted(bool onlyRepeated, const Collation& collation, int threads,
                                const CountControl* control) const {
  constexpr size_t EntriesPerThread = 16384;
  threads = static_cast<int>(
      std::clamp<size_t>(entries_.size() / EntriesPerThread, 1, static_cast<size_t>(threads)));
  SortedKeys sorted;
  sorted.shares.resize(static_cast<size_t>(threads));
  std::deque<Collation> collations;
  for (int i = 1; i < threads; ++i) collations.emplace_back(collation);
  ParallelRun run;
  const auto share = [&](size_t i) { return static_cast<uint32_t>(entries_.size() * i / threads); };
  run.Run(threads, [&](int i) {
    SortKeys& keys = sorted.shares[i];
    AddSortKeys(share(i), share(i + 1), onlyRepeated, i == 0 ? collation : collations[i - 1], control, keys);
    for (SortKeys::Keyed& k : keys.keyed) k.share = static_cast<uint32_t>(i);
  });
  std::vector<std::vector<SortKeys::Keyed>> runs;
  for (SortKeys& keys : sorted.shares) runs.push_back(std::move(keys.keyed));
  // Splitters taken from samples of every share cut each share into ranges of keys; each
  // thread merges one range of all the shares, so that no merge runs on one thread alone.
  std::vector<SortKeys::Keyed> samples;
  for (const auto& keyed : runs) {
    for (int j = 1; j < threads && !keyed.empty(); ++j) samples.push_back(keyed[keyed.size() * j / threads]);
  }
  std::sort(samples.begin(), samples.end(), SortKeys::Less);
  const int ranges = samples.empty() ? 1 : threads;
  // starts[t][r]: where range t begins in share r.
  std::vector<std::vector<size_t>> starts(static_cast<size_t>(ranges) + 1, std::vector<size_t>(runs.size()));
  std::vector<size_t> offsets(static_cast<size_t>(ranges) + 1);  // where range t begins in the whole
  for (size_t r = 0; r < runs.size(); ++r) {
    for (int t = 1; t < ranges; ++t) {
      const SortKeys::Keyed& splitter = samples[samples.size() * t / ranges];
      starts[t][r] = static_cast<size_t>(
          std::lower_bound(runs[r].begin(), runs[r].end(), splitter, SortKeys::Less) - runs[r].begin());
    }
    starts[ranges][r] = runs[r].size();
    for (int t = 1; t <= ranges; ++t) offsets[t] += starts[t][r];
  }
  sorted.sorted.resize(offsets[ranges]);
  run.Run(ranges, [&](int t) {
    SortKeys::Keyed* const out = sorted.sorted.data() + offsets[t];
    std::vector<size_t> bounds{0};  // of the sorted pieces in `out`
    for (size_t r = 0; r < runs.size(); ++r) {
      std::copy(runs[r].begin() + starts[t][r], runs[r].begin() + starts[t + 1][r], out + bounds.back());
      bounds.push_back(bounds.back() + starts[t + 1][r] - starts[t][r]);
    }
    while (bounds.size() > 2) {
      std::vector<size_t> merged{0};
      for (size_t i = 0; i + 2 < bounds.size(); i += 2) {
        std::inplace_merge(out + bounds[i], out + bounds[i + 1], out + bounds[i + 2], SortKeys::Less);
        merged.push_back(bounds[i + 2]);
      }
      if (bounds.size() % 2 == 0) merged.push_back(bounds.back());  // an odd piece out waits a round
      bounds = std::move(merged);
    }
  });
  return sorted;
}

const std::vector<uint32_t>& Tally::Ordered(bool onlyRepeated) const {
  BuildOrder(onlyRepeated, nullptr);
  return *ordered_[onlyRepeated];
}

void Tally::BuildOrder(bool onlyRepeated, const CountControl* control) const {
  auto& cached = ordered_[onlyRepeated];
  if (cached) return;
  const SortedKeys keys = Sorted(onlyRepeated, collation_, orderThreads_, control);
  std::vector<uint32_t> order;
  order.reserve(keys.sorted.size());
  for (const SortKeys::Keyed& k : keys.sorted) order.push_back(k.entry);
  cached = std::move(order);
}

Tally::KeyedOrder Tally::OrderedWithKeys() const {
  SortedKeys keys = Sorted(false, collation_, orderThreads_, nullptr);
  // The shares' bytes one after another, which keeps the keys in the order of the entries.
  KeyedOrder order;
  std::vector<size_t> shareStarts{0};
  for (const SortKeys& share : keys.shares) shareStarts.push_back(shareStarts.back() + share.bytes.size());
  order.entries.reserve(keys.sorted.size());
  order.spans.reserve(keys.sorted.size());
  for (const SortKeys::Keyed& k : keys.sorted) {
    order.entries.push_back(k.entry);
    const size_t start =
        shareStarts[k.share] + static_cast<size_t>(k.key - keys.shares[k.share].bytes.data());
    order.spans.emplace_back(start, start + k.size);
  }
  if (keys.shares.size() == 1) {
    order.keys = std::move(keys.shares[0].bytes);
    return order;
  }
  order.keys.reserve(shareStarts.back());
  for (SortKeys& share : keys.shares) {
    order.keys += share.bytes;
    share.bytes = {};
  }
  return order;
}

}  // namespace quorvane::internal
