// The count on every core against the count on one thread: the same entries, counts,
// first-met forms, summaries and phrase window, wherever the chunks are cut.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/IntroText.h"
#include "engine/Parallel.h"
#include "engine/PhraseCounter.h"
#include "engine/internal/ParallelCount.h"
#include "engine/internal/Tally.h"

using namespace quorvane;
using namespace quorvane::internal;

namespace {

// Everything a count leaves that a reader can see.
struct Counted {
  // Filled in the order 2-, 3- and 4-word, so tallies[0] holds the 2-word entries and tallies[1]
  // the 3-word ones; tests below index it by that order.
  std::vector<Entries> tallies;
  // Four summaries for each tally, both sort orders with and without the filter for repeated
  // phrases, so twelve in all.
  std::vector<std::vector<std::string>> summaries;
  int64_t wordCount;
  std::vector<std::string> window;
  // The defaulted comparison takes in every member, so a field added here joins the comparison of
  // thread counts by itself.
  bool operator==(const Counted&) const = default;
};

// Counts with a fresh counter, so nothing carries over from one call to the next, and copies the
// results out before that counter goes.
Counted Count(const std::string& text, int threads, size_t chunkBytes) {
  PhraseCounter counter("en_US");
  counter.SetThreads(threads);
  counter.SetChunkBytes(chunkBytes);
  counter.DelimsChanged = true;
  counter.TallyPhrases(text, DefaultDelimiterText);
  Counted counted;
  for (const quorvane::Tally* tally : {&counter.TallyOf(2), &counter.TallyOf(3), &counter.TallyOf(4)}) {
    counted.tallies.push_back(EntriesOf(*tally));
    for (const SortOrder order : {SortOrder::Alpha, SortOrder::DescendingCount}) {
      for (const bool onlyRepeated : {false, true})
        counted.summaries.push_back(LinesOf(BuildSummary(*tally, order, onlyRepeated)));
    }
  }
  counted.wordCount = counter.WordCount();
  // Words() is read at 1 to 4; what the window holds at the end shows whether the last chunk's
  // words were carried over correctly.
  for (int i = 1; i <= 4; ++i) counted.window.emplace_back(counter.Words(i));
  return counted;
}

// Takes the generator's raw output modulo the table size instead of a standard distribution, whose
// results differ between libraries; mt19937_64 itself is fixed by the standard, so a seed gives
// the same text everywhere.
std::string RandomText(size_t words, uint64_t seed) {
  // Mixes case variants, among them sharp s against SS, words with punctuation attached, a bare
  // tab, and a word ending in a byte that is not valid UTF-8.
  static const char* const vocabulary[] = {"the", "The", "THE",        "cat",        "Cat",         "sat",
                                           "on",  "mat", "\u00c4rger", "\u00e4RGER", "Stra\u00dfe", "STRASSE",
                                           "a.",  "b,",  "(c",         "d)",         "\t",          "x\xff"};
  // Four of the nine separators hold a line end, so lines are short and many 3- and 4-word phrases
  // run over the places where chunks may be cut.
  static const char* const separators[] = {" ", " ", " ", "  ", "\n", "\n\n", " - ", "\n--\n", " \t\n"};
  std::mt19937_64 random(seed);
  std::string text;
  for (size_t i = 0; i < words; ++i) {
    text += vocabulary[random() % std::size(vocabulary)];
    text += separators[random() % std::size(separators)];
  }
  return text;
}

TEST(ParallelCount, AgreesWithTheOneThreadCount) {
  struct Case {
    const char* name;
    std::string text;
    // A minimum: a chunk runs on to the end of the line that reaches this size. In the first case,
    // 8 is just the length of "one two" with its line end, so the phrase "two three" spans two
    // chunks.
    size_t chunkBytes;
  };
  const Case cases[] = {
      {"phrases across chunk boundaries", "one two\nthree four\nfive six\nseven eight\n", 8},
      {"case variants first met in a later chunk", "a b\nc d\nBig Dog ran\nbig dog\nBIG DOG\n", 4},
      {"a word first met in a later chunk, then in an earlier one's spelling",
       "x y\nSTRASSE ist\nStra\u00dfe ist\nstrasse IST\n", 5},
      {"phrase breaks at chunk ends", "a b.\nc d,\ne f\ng h.\n", 5},
      {"empty lines at chunk ends", "a b\n\n\n\nc d\n\n\ne f\n\n", 4},
      {"lines of delimiters at chunk ends", "a b\n---\nc d\n;;;\ne f", 4},
      {"a line longer than a chunk", "w1 w2 w3 w4 w5 w6 w7 w8 w9\nw10 w11\nw1 w2 w3\n", 3},
      {"text shorter than a chunk", "a b c d a b c d", 1000},
      {"no line end at the end", "a b\nc d", 2},
      {"one chunk per line", "a\nb\nc\nd\ne\nA\nB\nC\nD\n", 1},
      {"introductory text", std::string(IntroText), 40},
      {"random text, small chunks", RandomText(3000, 1), 16},
      {"random text, larger chunks", RandomText(20000, 2), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Counted expected = Count(c.text, 1, 0);
    // Two empty counts would agree and prove nothing, so a text of more than 20 bytes must yield
    // 2-word phrases. The shorter samples are exempt.
    ASSERT_FALSE(c.text.size() > 20 && expected.tallies[0].empty());
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(Count(c.text, threads, c.chunkBytes), expected);
    }
  }
}

// Texts counted as one, as quorvane-count counts its files: the same tallies on every number
// of threads as counting each text in turn with the phrase window reset between them; and
// the one tally asked for alone.
TEST(ParallelCount, SeveralTextsAsOneSpanNoPhrase) {
  struct Case {
    const char* name;
    std::vector<std::string_view> texts;
    size_t chunkBytes;
  };
  const Case cases[] = {
      {"a text ending in a blank, without a line end", {"a b c ", "d e f\n", "a b c d"}, 4},
      {"texts of one chunk each", {"x y z\n", "x y z\n", "Z X y"}, 1000},
      {"an empty text and a text of delimiters between", {"p q r", "", " - ;\n", "s t u\n"}, 2},
      {"empty texts last", {"m n o p", "", ""}, 3},
      {"a long text then a short one", {"w1 w2 w3 w4\nw5 w6 w7\nw8 w9\n", "w9 w1"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is built step by step through BeginCount, CountLines and EndCount, not through
    // CountPhrases, which is what is being tested. That is why the loop below also tries one
    // thread.
    PhraseCounter inTurn("en_US");
    inTurn.BeginCount(DelimiterSet::Default());
    for (const std::string_view text : c.texts) {
      // Without the reset the last words of one text would join the first of the next: "a b c "
      // followed by "d e f" would add "c d" and "b c d".
      inTurn.ResetPhraseWindow();
      inTurn.CountLines(text);
    }
    inTurn.EndCount();
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      PhraseCounter counter("en_US");
      counter.SetThreads(threads);
      counter.SetChunkBytes(c.chunkBytes);
      counter.CountPhrases(c.texts, DelimiterSet::Default());
      EXPECT_EQ(EntriesOf(counter.TallyOf(2)), EntriesOf(inTurn.TallyOf(2)));
      EXPECT_EQ(EntriesOf(counter.TallyOf(3)), EntriesOf(inTurn.TallyOf(3)));
      EXPECT_EQ(EntriesOf(counter.TallyOf(4)), EntriesOf(inTurn.TallyOf(4)));
      PhraseCounter onlyThree("en_US");
      onlyThree.SetThreads(threads);
      onlyThree.SetChunkBytes(c.chunkBytes);
      // The last argument limits the count to one phrase length; the 2- and 4-word tallies must
      // then stay empty.
      onlyThree.CountPhrases(c.texts, DelimiterSet::Default(), nullptr, 3);
      EXPECT_EQ(EntriesOf(onlyThree.TallyOf(3)), EntriesOf(inTurn.TallyOf(3)));
      EXPECT_EQ(onlyThree.TallyOf(2).size() + onlyThree.TallyOf(4).size(), 0u);
    }
  }
}

// Each entry in ascending phrase order: its form, count and first-met position.
std::vector<std::tuple<std::string, int64_t, uint64_t>> Recorded(const quorvane::Tally& tally) {
  std::vector<std::tuple<std::string, int64_t, uint64_t>> recorded;
  for (const uint32_t entry : tally.Ordered(false)) {
    // Declared inside the loop because AppendEntryPhrase adds to the string; one shared string
    // would gather all the phrases so far.
    std::string form;
    tally.AppendEntryPhrase(entry, form);
    // The entry number itself is left out, since it depends on the number of threads; form, count
    // and position must not.
    recorded.emplace_back(form, tally.EntryCount(entry), tally.FirstMet(entry));
  }
  return recorded;
}

// Texts counted with their first-met positions and the text read on after them, as
// quorvane-count counts a segment: on every number of threads, the forms, counts and
// positions of the count on one thread, which reads on as FinishPhrases does.
TEST(ParallelCount, RecordsFirstMetAndReadsOnAsOneThread) {
  struct Case {
    const char* name;
    std::vector<std::string_view> texts;
    // One position for each text, in the same order. They need not follow on from each other: 100
    // and 200 stand for two short texts with a gap between.
    std::vector<uint64_t> positions;
    // Words after the last text that complete phrases begun in it. A 4-word phrase starting at the
    // last word needs three more: after "d e", the words "f g h" complete "e f g h", across a line
    // end.
    std::string readOn;
    size_t chunkBytes;
  };
  // Must be declared before the cases and outlive them, as the last case holds only a view into
  // the first string.
  const std::string random = RandomText(5000, 3), randomReadOn = RandomText(40, 4);
  const Case cases[] = {
      {"phrases completed by the words read on", {"a b c\nd e"}, {0}, "f g\nh i j", 3},
      {"a phrase break in the words read on", {"a b c\nd e f"}, {7}, "g. h i j", 4},
      {"a phrase break at the text's end", {"a b c d."}, {0}, "e f g h", 2},
      {"fewer than three words read on", {"a b c d"}, {0}, "e", 2},
      {"nothing to read on", {"a b c d\n"}, {0}, "", 2},
      {"an empty last text, no phrase to complete", {"a b c", ""}, {0, 6}, "d e f", 2},
      {"several texts at their positions", {"x y z\n", "Z X y\nx Y"}, {100, 200}, "z z z", 4},
      {"case variants first met in later chunks",
       {"the cat\nThe Cat sat\nTHE CAT sat on"},
       {5},
       "ON THE Mat",
       4},
      {"random text, small chunks", {random}, {1000}, randomReadOn, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto count = [&](int threads) {
      PhraseCounter counter("en_US");
      counter.SetThreads(threads);
      counter.SetChunkBytes(c.chunkBytes);
      counter.CountPhrasesAt(c.texts, c.positions, c.readOn, DelimiterSet::Default());
      std::vector<std::vector<std::tuple<std::string, int64_t, uint64_t>>> tallies;
      // Starts at single words, so index 1 is the 2-word tally here, unlike in Counted, where it
      // is the 3-word one.
      for (int length = 1; length <= 4; ++length) tallies.push_back(Recorded(counter.TallyOf(length)));
      return tallies;
    };
    const auto expected = count(1);
    // Guards against empty results that would agree on every number of threads.
    ASSERT_FALSE(expected[1].empty());
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(count(threads), expected);
    }
  }
}

// Enough entries that the order is keyed, sorted and merged on every thread, in ranges of
// keys cut from all the shares: the same order, keys and all, as one thread builds.
TEST(ParallelCount, OrderBuiltOnManyThreadsAgrees) {
  std::mt19937_64 random(7);
  std::string text;
  static const char* const forms[] = {"w", "W", "\u00e4", "\u00c4", "a-", "z"};
  // With tens of thousands of numbers after each form, few of the roughly 300,000 word pairs
  // repeat, so nearly every pair becomes an entry of its own.
  for (int i = 0; i < 300000; ++i) {
    text += forms[random() % std::size(forms)] + std::to_string(random() % 40000);
    text += random() % 8 == 0 ? "\n" : " ";
  }
  const auto orders = [&](int threads) {
    PhraseCounter counter("de_DE");
    counter.SetThreads(threads);
    counter.CountPhrases({{std::string_view(text)}}, DelimiterSet::Default());
    const internal::Tally& tally = Internal(counter.TallyOf(2));
    // Entries are numbered differently by a count on several threads: compare the phrases.
    const auto phrases = [&](const std::vector<uint32_t>& entries) {
      std::vector<std::string> listed;
      for (const uint32_t entry : entries) listed.push_back(tally.EntryPhrase(entry));
      return listed;
    };
    const internal::Tally::KeyedOrder keyed = tally.OrderedWithKeys();
    // Keys and phrases are copied into strings, because the counter and the keyed order end with
    // this call.
    std::vector<std::string> keys;
    for (size_t i = 0; i < keyed.entries.size(); ++i) keys.emplace_back(keyed.Key(i));
    return std::tuple(phrases(tally.Ordered(false)), phrases(tally.Ordered(true)), phrases(keyed.entries),
                      keys);
  };
  const auto expected = orders(1);
  // Requires more than 131,072 entries, so a smaller text fails here instead of quietly leaving
  // the large order untried.
  ASSERT_GT(std::get<0>(expected).size(), size_t(16384) * 8);
  for (const int threads : {2, 8, 15}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(orders(threads), expected);
  }
}

TEST(ParallelCount, SplitsAtLineEndsOnly) {
  // An empty text gives no chunk at all, not one empty chunk.
  EXPECT_EQ(SplitAtLineEnds("", 4), std::vector<std::string_view>{});
  EXPECT_EQ(SplitAtLineEnds("ab\ncd\nef", 1), (std::vector<std::string_view>{"ab\n", "cd\n", "ef"}));
  // The fourth byte falls inside the second line, so the first chunk runs to that line's end and
  // takes 6 bytes.
  EXPECT_EQ(SplitAtLineEnds("ab\ncd\nef\n", 4), (std::vector<std::string_view>{"ab\ncd\n", "ef\n"}));
  // With no line end to cut at, the whole text stays one chunk, four times the size asked for.
  EXPECT_EQ(SplitAtLineEnds("abcdefgh", 2), (std::vector<std::string_view>{"abcdefgh"}));
  // A line end that falls exactly on the asked size closes the chunk there; the last chunk may be
  // shorter.
  EXPECT_EQ(SplitAtLineEnds("\n\n\n", 2), (std::vector<std::string_view>{"\n\n", "\n"}));
}

// A cancelled pass throws, leaves the counts stale and keeps the delimiter set it had.
TEST(ParallelCount, CancelledBeforeItStarts) {
  const std::string text = RandomText(5000, 3);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    PhraseCounter counter("");
    counter.SetThreads(threads);
    counter.SetChunkBytes(256);
    counter.DelimsChanged = true;
    CountControl control;
    // Set before the pass starts, so the result does not depend on timing.
    control.cancel = true;
    EXPECT_THROW(counter.TallyPhrases(text, "!", &control), CountCancelled);
    EXPECT_FALSE(counter.CountsCurrent);
    // The flag has to stay set, or the next pass would not know that the new delimiter text is
    // still to be taken in.
    EXPECT_TRUE(counter.DelimsChanged);
    EXPECT_FALSE(counter.Delimiters().Contains(U'!'));
    // The comma comes from the set the counter had before the cancelled pass.
    EXPECT_TRUE(counter.Delimiters().Contains(U','));

    // The same counter and control are used again, so this also checks that a cancelled pass
    // leaves both fit for another.
    control.cancel = false;  // the next pass counts
    counter.TallyPhrases(text, "!", &control);
    EXPECT_TRUE(counter.CountsCurrent);
    EXPECT_TRUE(counter.Delimiters().Contains(U'!'));
    EXPECT_EQ(control.done.load(), control.total.load());
    // The total is only bounded from below: it may count more than the bytes of the text.
    EXPECT_GE(control.total.load(), text.size());
  }
}

TEST(ParallelCount, CancelledWhileItRuns) {
  // Long enough that the other thread can step in between the first progress and the end of the
  // pass.
  const std::string text = RandomText(2'000'000, 4);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    PhraseCounter counter("");
    counter.SetThreads(threads);
    CountControl control;
    // Waits for the first reported progress, so the cancel arrives in a pass that is already
    // running.
    std::thread canceller([&] {
      while (control.done.load() == 0) std::this_thread::yield();
      control.cancel = true;
    });
    // EXPECT and not ASSERT: an early return would destroy a thread not yet joined, which ends the
    // program.
    EXPECT_THROW(counter.TallyPhrases(text, "", &control), CountCancelled);
    canceller.join();
    EXPECT_FALSE(counter.CountsCurrent);
    // Progress short of the total shows that the pass stopped early instead of finishing and then
    // throwing.
    EXPECT_LT(control.done.load(), control.total.load());
  }
}

// A cancelled order leaves none built; the next summary builds it whole.
TEST(ParallelCount, CancelledOrderIsBuiltAtTheNextSummary) {
  const std::string text = RandomText(20000, 5);
  PhraseCounter counter("en_US");  // as Count() counts
  counter.TallyPhrases(text, "");
  CountControl control;
  control.cancel = true;
  EXPECT_THROW(counter.TallyOf(3).BuildOrder(false, &control), CountCancelled);
  // Index 1 is the 3-word tally, compared with that of a fresh counter that was not cancelled.
  EXPECT_EQ(EntriesOf(counter.TallyOf(3)), Count(text, 1, 0).tallies[1]);
}

// After its shards are adopted, a tally goes on counting into the same entries.
TEST(ParallelCount, AdoptedShardsKeepCounting) {
  Lexicon lexicon;
  const Collation collation("");
  const std::string_view words[] = {"a", "B", "c", "b"};
  WordId ids[4];
  lexicon.InternBatch(words, 4, ids);
  internal::Tally tally(2, lexicon, collation);
  std::deque<internal::Tally> shards = tally.MakeShards(2);
  // ab2 is "a b", a case variant of the "a B" in ab, so the two must share one entry.
  const PhraseWords ab{ids[0], ids[1]}, bc{ids[1], ids[2]}, ab2{ids[0], ids[3]};
  shards[0].TallyPhrase(&ab, 1, nullptr);
  shards[1].TallyPhrase(&bc, 1, nullptr);
  tally.Adopt(shards);
  // Adopting moves the entries out and leaves the shards empty.
  EXPECT_EQ(shards[0].size() + shards[1].size(), 0u);
  // Must find the entry that came from the first shard: its count goes from 1 to 2 and it keeps
  // the form first met, "a B".
  tally.TallyPhrase(&ab2, 1, nullptr);
  EXPECT_EQ(EntriesOf(tally), (Entries{{"a B", 2}, {"B c", 1}}));
}

}  // namespace

TEST(HardwareThreads, FollowsTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one CPU only";
  std::vector<int> cpus;
  // Picks the first two CPUs this thread may use, as their numbers need not start at 0: a mask of
  // 2, 3 and 5 gives 2 and 3.
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &before)) cpus.push_back(cpu);
  }
  for (const size_t allowed : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(allowed);
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &mask);
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(HardwareThreads(), static_cast<int>(allowed));
  }
  // The mask stays with the thread after the test, so it is put back for the tests that run later
  // in this process.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_LE(HardwareThreads(), CPU_COUNT(&before));
}
