#pragma once
// Counting on every core. The text is cut at line ends into chunks; each chunk's words are
// scanned and interned on a thread of their own, and the chunks' words are then merged in
// text order into the one lexicon, so every word gets the id a one-thread pass would give
// it. Each phrase's hash then picks its shard, worked out a chunk on each thread; each thread
// walks all words in text order with its own phrase window and tallies only the phrases of
// its shard: every phrase is met by one thread, in text order, so its count and its
// first-met form are those of a one-thread pass. The shards of a tally are joined at the end.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

class Collation;
class DelimiterSet;
class Lexicon;
class Tally;
struct PhraseWindow;

// Lets another thread follow a count and stop it.
struct CountControl {
  std::atomic<bool> cancel = false;  // set to stop the count, which then throws CountCancelled
  std::atomic<uint64_t> done = 0;    // the work done so far, in bytes of text handled
  std::atomic<uint64_t> total = 0;   // the work of the whole count, set when it starts
};

// Thrown by a count whose CountControl asked it to stop.
class CountCancelled : public std::runtime_error {
 public:
  CountCancelled() : std::runtime_error("The count was cancelled") {}
};

// The number of threads this machine runs at once; at least 1.
int HardwareThreads();

// Splits `text` into chunks of at least `chunkBytes` bytes, each ending just after a line
// end (the last one at the end of the text). A line longer than that makes a longer chunk.
std::vector<std::string_view> SplitAtLineEnds(std::string_view text, size_t chunkBytes);

// The counting pass of PhraseCounter on `threads` threads, with the text cut into chunks of
// `chunkBytes`. Fills the empty `lexicon` and tallies and leaves `window` as a one-thread
// pass would.
void CountInParallel(std::string_view text, const DelimiterSet& delimiters, int threads, size_t chunkBytes,
                     CountControl* control, Lexicon& lexicon, Tally& tally2, Tally& tally3, Tally& tally4,
                     PhraseWindow& window);
