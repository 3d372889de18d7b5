#include "engine/internal/ParallelCount.h"

#include <algorithm>
#include <array>
#include <deque>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "engine/Delimiters.h"
#include "engine/Parallel.h"
#include "engine/internal/HugePageAllocator.h"
#include "engine/internal/Lexicon.h"
#include "engine/internal/PhraseWindow.h"
#include "engine/internal/Tally.h"
#include "engine/internal/WordBatches.h"

namespace quorvane::internal {

namespace {

// A word of a chunk: its WordId, with this bit set when the character after it breaks the phrase.
constexpr uint32_t BreakBit = uint32_t{1} << 31;

// How many words a thread takes between two looks at the cancel flag.
constexpr size_t WordsBetweenChecks = 4096;

struct Chunk {
  std::string_view text;
  size_t index = 0;       // in text order
  bool endsText = false;  // the last chunk of a text that another text follows
  Lexicon words;          // the chunk's own words, until merged into the count's lexicon
  // The chunk's words in order, as ids of `words`, then of the lexicon; and their folded ids.
  std::vector<uint32_t, HugePageAllocator<uint32_t>> tokens;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> folded;
  // For each token, the shards of the 2-, 3- and 4-word phrases that end with it.
  std::vector<uint8_t, HugePageAllocator<uint8_t>> shards;
  std::vector<WordId> ids;  // for each id of `words`, its id in the lexicon
  // Where first-met positions are recorded: the position of the chunk's first byte, and
  // where each token's word starts in `text`.
  uint64_t position = 0;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> offsets;
  bool readOn = false;  // the text read on after the count, whose words only complete phrases
};

class Progress {
 public:
  Progress(CountControl* control, const ParallelRun& run) : control_(control), run_(run) {}
  void Add(uint64_t bytes) const {
    if (control_ != nullptr) control_->done.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Throws CountCancelled when the user cancelled; gives up quietly when another thread failed,
  // whose failure is the one reported.
  void CheckStop() const {
    if (run_.Failed() || (control_ != nullptr && control_->cancel.load(std::memory_order_relaxed)))
      throw CountCancelled();
  }

 private:
  CountControl* control_;
  const ParallelRun& run_;
};

void ScanChunk(Chunk& chunk, const DelimiterSet& delimiters, bool withOffsets, const Progress& progress) {
  constexpr size_t BatchesBetweenChecks = WordsBetweenChecks / StringPool::MaxBatch;
  if (withOffsets && chunk.text.size() > UINT32_MAX)
    throw std::length_error("A line is too long to count with its first-met positions");
  size_t batches = 0;
  size_t reported = 0;
  InternWordBatches(chunk.text, delimiters, chunk.words, [&](auto scanned, auto ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      chunk.tokens.push_back(ids[i] | (IsPhraseBreak(scanned[i].endChar) ? BreakBit : 0));
      if (withOffsets)
        chunk.offsets.push_back(static_cast<uint32_t>(scanned[i].word.data() - chunk.text.data()));
    }
    if (++batches % BatchesBetweenChecks == 0) {
      progress.CheckStop();
      const auto at = static_cast<size_t>(scanned.back().word.data() - chunk.text.data());
      progress.Add(at - reported);
      reported = at;
    }
  });
  progress.Add(chunk.text.size() - reported);
}

// At most as many shards as a byte tells apart.
constexpr int MaxShards = 256;

// Which of `shards` shards owns the phrase of `hash`; from the hash bits the tables do not use.
inline int ShardOf(uint64_t hash, int shards) {
  return static_cast<int>((uint64_t{static_cast<uint32_t>(hash)} * static_cast<uint64_t>(shards)) >> 32);
}

}  // namespace

std::vector<std::string_view> SplitAtLineEnds(std::string_view text, size_t chunkBytes) {
  std::vector<std::string_view> chunks;
  chunkBytes = std::max<size_t>(chunkBytes, 1);
  for (size_t from = 0; from < text.size();) {
    const size_t lineEnd =
        from + chunkBytes - 1 < text.size() ? text.find('\n', from + chunkBytes - 1) : std::string_view::npos;
    const size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    chunks.push_back(text.substr(from, end - from));
    from = end;
  }
  return chunks;
}

void CountInParallel(std::span<const std::string_view> texts, const DelimiterSet& delimiters, int threads,
                     size_t chunkBytes, int onlyLength, CountControl* control, Lexicon& lexicon,
                     std::vector<int64_t>& wordCounts, Tally& tally2, Tally& tally3, Tally& tally4,
                     PhraseWindow& window, const FirstMetCount* firstMet) {
  ParallelRun run;
  const Progress progress(control, run);
  // Scanning and tallying each handle the whole text once.
  uint64_t totalBytes = 0;
  for (const std::string_view text : texts) totalBytes += text.size();
  if (control != nullptr) control->total = 2 * totalBytes;

  std::deque<Chunk> chunks;  // a deque: a Chunk holds a Lexicon, which does not move cheaply
  for (size_t t = 0; t < texts.size(); ++t) {
    for (const std::string_view piece : SplitAtLineEnds(texts[t], chunkBytes)) {
      Chunk& chunk = chunks.emplace_back();
      chunk.text = piece;
      if (firstMet != nullptr)
        chunk.position = firstMet->positions[t] + uint64_t(piece.data() - texts[t].data());
    }
    if (!chunks.empty()) chunks.back().endsText = true;
  }
  if (!chunks.empty()) chunks.back().endsText = false;  // the window runs on past the last text
  // An empty last text has no phrase to complete.
  if (firstMet != nullptr && !firstMet->readOn.empty() && !texts.empty() && !texts.back().empty()) {
    Chunk& chunk = chunks.emplace_back();
    chunk.text = firstMet->readOn;
    chunk.readOn = true;
  }
  const auto forEachChunk = [&](const auto& work) {
    std::atomic<size_t> next = 0;
    run.Run(std::min<int>(threads, static_cast<int>(chunks.size())), [&](int) {
      for (size_t i; (i = next++) < chunks.size();) work(chunks[i]);
    });
  };

  // Every thread scans chunks; the calling thread also merges each scanned chunk's words into
  // the lexicon, in text order, so that the lexicon numbers words as a one-thread pass does.
  std::atomic<size_t> nextToScan = 0;
  std::vector<std::atomic<bool>> scanned(chunks.size());
  run.Run(std::min<int>(threads, static_cast<int>(chunks.size())), [&](int index) {
    for (size_t merged = 0;;) {
      for (; index == 0 && merged < chunks.size() && scanned[merged].load(std::memory_order_acquire);
           ++merged) {
        progress.CheckStop();
        chunks[merged].ids = lexicon.Absorb(chunks[merged].words);
        chunks[merged].words = Lexicon();
      }
      if (const size_t i = nextToScan++; i < chunks.size()) {
        ScanChunk(chunks[i], delimiters, firstMet != nullptr, progress);
        scanned[i].store(true, std::memory_order_release);
      } else if (index != 0 || merged == chunks.size()) {
        return;
      } else {  // the last chunks are still being scanned
        progress.CheckStop();
        std::this_thread::yield();
      }
    }
  });
  if (lexicon.SpellingCount() >= BreakBit)
    throw std::length_error("The text has too many distinct words to count");
  // No phrase spans two texts: the last word before a text's end breaks the phrase.
  for (size_t c = 0; c < chunks.size(); ++c) {
    if (!chunks[c].endsText) continue;
    for (size_t last = c + 1; last-- > 0;) {
      if (!chunks[last].tokens.empty()) {
        chunks[last].tokens.back() |= BreakBit;
        break;
      }
    }
  }
  forEachChunk([&](Chunk& chunk) {
    chunk.folded.resize(chunk.tokens.size());
    for (size_t i = 0; i < chunk.tokens.size(); ++i) {
      const uint32_t token = chunk.tokens[i];
      const WordId word = chunk.ids[token & ~BreakBit];
      chunk.tokens[i] = word | (token & BreakBit);
      chunk.folded[i] = lexicon.Folded(word);
    }
    chunk.ids = {};
  });
  // Each phrase is hashed here once, so that a thread that tallies one shard reads which
  // phrases are its own rather than hashing every phrase of the text itself.
  threads = std::min(threads, MaxShards);
  for (size_t c = 0; c < chunks.size(); ++c) chunks[c].index = c;
  forEachChunk([&](Chunk& chunk) {
    std::array<uint64_t, 4> wordHashes{};  // of the last four words, whichever chunk they are in
    int known = 0;
    for (size_t c = chunk.index; c-- > 0 && known < 3;) {
      for (size_t i = chunks[c].folded.size(); i-- > 0 && known < 3;)
        wordHashes[3 - known++] = Tally::WordHash(chunks[c].folded[i]);
    }
    chunk.shards.resize(3 * chunk.folded.size());
    for (size_t i = 0; i < chunk.folded.size(); ++i) {
      wordHashes = {wordHashes[1], wordHashes[2], wordHashes[3], Tally::WordHash(chunk.folded[i])};
      for (int length = 2; length <= 4; ++length) {
        const uint64_t hash = Tally::PhraseHash(wordHashes.data() + 4 - length, length);
        chunk.shards[3 * i + length - 2] = static_cast<uint8_t>(ShardOf(hash, threads));
      }
    }
  });

  std::array<std::deque<Tally>, 3> shards;
  std::array<Tally*, 3> tallies{&tally2, &tally3, &tally4};
  for (int length = 2; length <= 4; ++length) shards[length - 2] = tallies[length - 2]->MakeShards(threads);
  std::vector<PhraseWindow> windows(static_cast<size_t>(threads));
  // Each thread also counts the words of one range of WordIds, so that no two threads write
  // the same count and few share a cache line.
  const uint64_t spellingCount = lexicon.SpellingCount();
  wordCounts.assign(spellingCount, 0);
  if (firstMet != nullptr) firstMet->wordFirstMet->assign(spellingCount, 0);
  // `recording` tells at compile time whether first-met positions are kept, which costs the
  // count that keeps none nothing.
  const auto tallyShard = [&](int shard, auto recording) {
    constexpr bool record = decltype(recording)::value;
    const auto wordsFrom = static_cast<WordId>(spellingCount * uint64_t(shard) / uint64_t(threads));
    const auto wordsTo = static_cast<WordId>(spellingCount * uint64_t(shard + 1) / uint64_t(threads));
    std::deque<PendingPhrases> pending;
    for (int length = 2; length <= 4; ++length) pending.emplace_back(shards[length - 2][shard]);
    PhraseWindow own;  // here, not in `windows`, where the threads' windows would share cache lines
    // Beside the window, the folded ids of its words, to hash the phrases of this shard.
    std::array<uint32_t, 4> folded{};
    const uint8_t* ownerOf = nullptr;     // the shards of the phrases ending with the current word
    std::array<uint64_t, 4> positions{};  // of the window's words, where recorded
    int shortest = 2;                     // the fewest words of a phrase counted
    const auto completed = [&](int length, const PhraseWords& phrase) {
      if (ownerOf[length - 2] != shard || (onlyLength != 0 && length != onlyLength)) return;
      if (record && length < shortest) return;
      std::array<uint64_t, 4> wordHashes;
      for (int k = 0; k < length; ++k) wordHashes[k] = Tally::WordHash(folded[4 - length + k]);
      pending[length - 2].Add(phrase, Tally::PhraseHash(wordHashes.data(), length),
                              record ? positions[4 - length] : 0);
    };
    for (const Chunk& chunk : chunks) {
      // The k-th word read on completes only the phrases of more than k words, those that
      // start before it.
      const size_t tokens =
          record && chunk.readOn ? std::min<size_t>(chunk.tokens.size(), 3) : chunk.tokens.size();
      for (size_t i = 0; i < tokens; ++i) {
        if (i % WordsBetweenChecks == 0) progress.CheckStop();
        const uint32_t token = chunk.tokens[i];
        folded = {folded[1], folded[2], folded[3], chunk.folded[i]};
        const WordId word = token & ~BreakBit;
        if constexpr (record)
          positions = {positions[1], positions[2], positions[3], chunk.position + chunk.offsets[i]};
        if (record && chunk.readOn) {
          shortest = static_cast<int>(i) + 2;
        } else if (word - wordsFrom < wordsTo - wordsFrom) {
          if (record && wordCounts[word] == 0) (*firstMet->wordFirstMet)[word] = positions[3];
          ++wordCounts[word];
        }
        ownerOf = &chunk.shards[3 * i];
        own.Take(word, (token & BreakBit) != 0, completed);
      }
      if (shard == 0) progress.Add(chunk.text.size());
    }
    for (PendingPhrases& phrases : pending) phrases.Flush();
    windows[shard] = own;
  };
  run.Run(threads, [&](int shard) {
    if (firstMet != nullptr) {
      tallyShard(shard, std::true_type());
    } else {
      tallyShard(shard, std::false_type());
    }
  });
  window = windows[0];
  chunks.clear();
  for (int length = 2; length <= 4; ++length) tallies[length - 2]->Adopt(shards[length - 2]);
}

}  // namespace quorvane::internal
