// The count on every core against the count on one thread: the same entries, counts,
// first-met forms, summaries and phrase window, wherever the chunks are cut.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "IntroText.h"
#include "ParallelCount.h"
#include "PhraseCounter.h"

namespace {

constexpr std::string_view DefaultDelimiters = " . , ? : - = { } [ ] ( ) > < ;";

// Everything a count leaves that a reader can see.
struct Counted {
  std::vector<Entries> tallies;
  std::vector<std::vector<std::string>> summaries;
  int64_t wordCount;
  std::vector<std::string> window;
  bool operator==(const Counted&) const = default;
};

Counted Count(const std::string& text, int threads, size_t chunkBytes) {
  PhraseCounter counter("en_US");
  counter.Threads = threads;
  counter.ChunkBytes = chunkBytes;
  counter.DelimsChanged = true;
  counter.TallyPhrases(text, DefaultDelimiters);
  Counted counted;
  for (const Tally* tally : {&counter.Tally2(), &counter.Tally3(), &counter.Tally4()}) {
    counted.tallies.push_back(EntriesOf(*tally));
    for (const SortOrder order : {SortOrder::Alpha, SortOrder::DescendingCount}) {
      for (const bool onlyRepeated : {false, true})
        counted.summaries.push_back(LinesOf(BuildSummary(*tally, order, onlyRepeated)));
    }
  }
  counted.wordCount = counter.WordCount();
  for (int i = 1; i <= 4; ++i) counted.window.emplace_back(counter.Words(i));
  return counted;
}

std::string RandomText(size_t words, uint64_t seed) {
  static const char* const vocabulary[] = {"the", "The", "THE",        "cat",        "Cat",         "sat",
                                           "on",  "mat", "\u00c4rger", "\u00e4RGER", "Stra\u00dfe", "STRASSE",
                                           "a.",  "b,",  "(c",         "d)",         "\t",          "x\xff"};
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
    ASSERT_FALSE(c.text.size() > 20 && expected.tallies[0].empty());
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(Count(c.text, threads, c.chunkBytes), expected);
    }
  }
}

TEST(ParallelCount, SplitsAtLineEndsOnly) {
  EXPECT_EQ(SplitAtLineEnds("", 4), std::vector<std::string_view>{});
  EXPECT_EQ(SplitAtLineEnds("ab\ncd\nef", 1), (std::vector<std::string_view>{"ab\n", "cd\n", "ef"}));
  EXPECT_EQ(SplitAtLineEnds("ab\ncd\nef\n", 4), (std::vector<std::string_view>{"ab\ncd\n", "ef\n"}));
  EXPECT_EQ(SplitAtLineEnds("abcdefgh", 2), (std::vector<std::string_view>{"abcdefgh"}));
  EXPECT_EQ(SplitAtLineEnds("\n\n\n", 2), (std::vector<std::string_view>{"\n\n", "\n"}));
}

// A cancelled pass throws, leaves the counts stale and keeps the delimiter set it had.
TEST(ParallelCount, CancelledBeforeItStarts) {
  const std::string text = RandomText(5000, 3);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    PhraseCounter counter("");
    counter.Threads = threads;
    counter.ChunkBytes = 256;
    counter.DelimsChanged = true;
    CountControl control;
    control.cancel = true;
    EXPECT_THROW(counter.TallyPhrases(text, "!", &control), CountCancelled);
    EXPECT_FALSE(counter.CountsCurrent);
    EXPECT_TRUE(counter.DelimsChanged);
    EXPECT_FALSE(counter.Delimiters().Contains(U'!'));
    EXPECT_TRUE(counter.Delimiters().Contains(U','));

    control.cancel = false;  // the next pass counts
    counter.TallyPhrases(text, "!", &control);
    EXPECT_TRUE(counter.CountsCurrent);
    EXPECT_TRUE(counter.Delimiters().Contains(U'!'));
    EXPECT_EQ(control.done.load(), control.total.load());
    EXPECT_GE(control.total.load(), text.size());
  }
}

TEST(ParallelCount, CancelledWhileItRuns) {
  const std::string text = RandomText(2'000'000, 4);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    PhraseCounter counter("");
    counter.Threads = threads;
    CountControl control;
    std::thread canceller([&] {
      while (control.done.load() == 0) std::this_thread::yield();
      control.cancel = true;
    });
    EXPECT_THROW(counter.TallyPhrases(text, "", &control), CountCancelled);
    canceller.join();
    EXPECT_FALSE(counter.CountsCurrent);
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
  EXPECT_THROW(counter.Tally3().BuildOrder(false, &control), CountCancelled);
  EXPECT_EQ(EntriesOf(counter.Tally3()), Count(text, 1, 0).tallies[1]);
}

// After its shards are adopted, a tally goes on counting into the same entries.
TEST(ParallelCount, AdoptedShardsKeepCounting) {
  Lexicon lexicon;
  const Collation collation("");
  const std::string_view words[] = {"a", "B", "c", "b"};
  WordId ids[4];
  lexicon.InternBatch(words, 4, ids);
  Tally tally(2, lexicon, collation);
  std::deque<Tally> shards = tally.MakeShards(2);
  const PhraseWords ab{ids[0], ids[1]}, bc{ids[1], ids[2]}, ab2{ids[0], ids[3]};
  shards[0].TallyPhrase(&ab, 1, nullptr);
  shards[1].TallyPhrase(&bc, 1, nullptr);
  tally.Adopt(shards);
  EXPECT_EQ(shards[0].size() + shards[1].size(), 0u);
  tally.TallyPhrase(&ab2, 1, nullptr);
  EXPECT_EQ(EntriesOf(tally), (Entries{{"a B", 2}, {"B c", 1}}));
}

}  // namespace
