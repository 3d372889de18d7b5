// The word tally, the totals, the rates per million, the number of texts holding a phrase
// and the association scores of 2-word phrases, on small texts worked out by hand.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Association.h"
#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "engine/Summary.h"
#include "engine/TextRange.h"

using namespace quorvane;

namespace {

// The expected scores of one 2-word phrase. The test finds the phrase by its spelling, so a case
// may list its pairs in an order other than the tally's.
struct PairScores {
  std::string phrase;
  // The cases fill these by position, so two of them swapped here would still compile and compare
  // the wrong measures.
  double logLikelihood, mutualInformation, tScore, dice;
};

struct WordStatsCase {
  const char* name;
  std::string text;
  // Each entry is spelled as it first occurs in the text: "The" stands for The and the. A pair has
  // a spelling of its own, so "CAT ran" keeps its capitals although the word is listed as "cat".
  Entries words;  // the word tally, ascending
  int64_t wordsCounted;
  int64_t pairsCounted;    // the 2-word tally's total
  double firstPerMillion;  // of the first word of `words`
  std::vector<PairScores> pairs;
  std::vector<std::string> byLogLikelihood;  // the 2-word phrases, all of them
};

// Finds an entry by its exact spelling, case included. A phrase that is missing is reported
// without stopping the test, and the 0 returned then only lets the caller go on: its next checks
// look at another phrase's entry.
uint32_t EntryOf(const Tally& tally, const std::string& phrase) {
  for (uint32_t entry = 0; entry < tally.size(); ++entry) {
    if (tally.EntryPhrase(entry) == phrase) return entry;
  }
  ADD_FAILURE() << "no entry " << phrase;
  return 0;
}

// Keeps the order of `entries`, so comparing the result checks the sorting as well as the choice.
std::vector<std::string> PhrasesOf(const Tally& tally, const std::vector<uint32_t>& entries) {
  std::vector<std::string> phrases;
  for (const uint32_t entry : entries) phrases.push_back(tally.EntryPhrase(entry));
  return phrases;
}

TEST(WordStats, CountsWordsTotalsRatesAndScores) {
  const std::vector<WordStatsCase> cases = {
      {"a phrase break, case variants, a pair whose first word is always followed by its second",
       "The cat\nsat. the\nCAT ran",
       {{"cat", 2}, {"ran", 1}, {"sat", 1}, {"The", 2}},
       6,
       4,
       333333.3333333333,
       // The cat: O11 = R1 = C1 = 2, N = 4; cat sat and CAT ran: O11 1, R1 2, C1 1.
       {{"The cat", 5.545177444479562, 1.0, 0.7071067811865475, 1.0},
        {"cat sat", 1.7260924347106852, 1.0, 0.5, 0.6666666666666666},
        {"CAT ran", 1.7260924347106852, 1.0, 0.5, 0.6666666666666666}},
       {"The cat", "CAT ran", "cat sat"}},
      {"a pair rarer than chance",
       "x y.\nx z.\nw y",
       {{"w", 1}, {"x", 2}, {"y", 2}, {"z", 1}},
       6,
       3,
       166666.66666666666,
       {{"x y", -1.0464962875290957, -0.4150374992788438, -0.33333333333333326, 0.5},
        {"x z", 1.0464962875290957, 0.5849625007211562, 0.33333333333333337, 0.6666666666666666},
        {"w y", 1.0464962875290957, 0.5849625007211562, 0.33333333333333337, 0.6666666666666666}},
       {"w y", "x z", "x y"}},
      {"one pair in all (N = 1)",
       "Hello\nworld",
       {{"Hello", 1}, {"world", 1}},
       2,
       1,
       500000.0,
       {{"Hello world", 0.0, 0.0, 0.0, 1.0}},
       {"Hello world"}},
  };
  for (const WordStatsCase& c : cases) {
    // The same numbers must come out on one thread and on three. "cat sat" spans a line end, so
    // with a chunk a line its two words also lie in different chunks.
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      PhraseCounter counter("");
      counter.SetThreads(threads);
      counter.SetChunkBytes(4);  // a chunk a line, on several threads
      counter.TallyPhrases(c.text, "");
      const Tally& words = counter.TallyOf(1);
      EXPECT_EQ(EntriesOf(words), c.words);
      // The list's tools find each word as often as it was counted.
      for (const auto& [word, count] : c.words)
        EXPECT_EQ(FindAllOccurrences(c.text, word, counter.Delimiters()).size(), size_t(count)) << word;
      EXPECT_EQ(counter.WordsCounted(), c.wordsCounted);
      EXPECT_EQ(words.TotalCount(), c.wordsCounted);
      const Tally& pairs = counter.TallyOf(2);
      // A run of n words gives n - 1 pairs: the first case has two runs of 3 words, so 6 words but
      // 4 pairs.
      EXPECT_EQ(pairs.TotalCount(), c.pairsCounted);
      // The rate is taken over the words, not the pairs: cat is counted 2 times in 6 words,
      // 333333.33 per million.
      EXPECT_NEAR(PerMillion(words.Count(0), counter.WordsCounted()), c.firstPerMillion, 1e-9);

      const std::vector<double> ll = AssociationScoresOf(pairs, AssociationMeasure::LogLikelihood);
      const std::vector<double> mi = AssociationScoresOf(pairs, AssociationMeasure::MutualInformation);
      const std::vector<double> t = AssociationScoresOf(pairs, AssociationMeasure::TScore);
      const std::vector<double> dice = AssociationScoresOf(pairs, AssociationMeasure::Dice);
      for (const PairScores& pair : c.pairs) {
        SCOPED_TRACE(pair.phrase);
        const uint32_t entry = EntryOf(pairs, pair.phrase);
        // The sign tells the direction: x y occurs once where R1 * C1 / N = 2 * 2 / 3 = 1.33 is
        // expected, so its score is negative, though the sum itself is 1.046.
        EXPECT_NEAR(ll[entry], pair.logLikelihood, 1e-9);
        // The base-2 logarithm of observed over expected: The cat has 2 against 2 * 2 / 4 = 1,
        // which gives 1.
        EXPECT_NEAR(mi[entry], pair.mutualInformation, 1e-9);
        // Observed less expected, over the root of observed: (2 - 1) / 1.414 = 0.707 for The cat.
        EXPECT_NEAR(t[entry], pair.tScore, 1e-9);
        // 2 * O11 / (R1 + C1), without N: cat sat has 2 * 1 / (2 + 1) = 0.667. So a lone pair
        // still scores 1 here while the other three measures are 0.
        EXPECT_NEAR(dice[entry], pair.dice, 1e-9);
      }
      const ListChoice byAssociation{.order = SortOrder::Association, .minCount = 1};
      // Equal scores fall back to phrase order without regard to case, so CAT ran precedes cat
      // sat; a negative score goes last.
      EXPECT_EQ(PhrasesOf(pairs, ListEntries(pairs, byAssociation)), c.byLogLikelihood);
    }
  }
}

TEST(WordStats, CountsTheTextsThatHoldEachPhrase) {
  const std::vector<std::string_view> texts = {"a b. A B", "x a b", "b a"};
  PhraseCounter counter("");
  counter.CountPhrases(texts, DelimiterSet::Default());
  EXPECT_EQ(counter.WordsCounted(), 9);
  const Tally& pairs = counter.TallyOf(2);
  // "a b" occurs three times but in two texts: the first holds it twice and counts once.
  const std::vector<int64_t> holding = TextsHolding(pairs, texts, DelimiterSet::Default(), 1);
  const std::vector<std::pair<std::string, int64_t>> expected = {{"a b", 2}, {"b a", 1}, {"x a", 1}};
  // Three entries also show that no phrase runs from one text into the next: "B x" would be a
  // fourth.
  ASSERT_EQ(pairs.size(), expected.size());
  for (const auto& [phrase, files] : expected) {
    SCOPED_TRACE(phrase);
    EXPECT_EQ(holding[EntryOf(pairs, phrase)], files);
  }
}

// A case that leaves out `top` expects every line that passes the threshold.
struct ChoiceCase {
  const char* name;
  ListChoice choice;
  std::vector<std::string> expected;
};

TEST(WordStats, KeepsTheCountsAtTheThresholdAndTheFirstLinesOrdered) {
  // Counts: a 4, b 3, c 3, d 2, e 1.
  PhraseCounter counter("");
  counter.TallyPhrases("a a a a b b b c c c d d e", "");
  const Tally& words = counter.TallyOf(1);
  const std::vector<ChoiceCase> cases = {
      {"threshold at a count keeps it", {.order = SortOrder::Alpha, .minCount = 3}, {"a", "b", "c"}},
      {"threshold 1 keeps all", {.order = SortOrder::Alpha, .minCount = 1}, {"a", "b", "c", "d", "e"}},
      {"threshold above every count", {.order = SortOrder::Alpha, .minCount = 5}, {}},
      {"top 1 by count", {.order = SortOrder::DescendingCount, .minCount = 1, .top = 1}, {"a"}},
      {"top cuts between equal counts, alphabetical",
       {.order = SortOrder::DescendingCount, .minCount = 1, .top = 2},
       {"a", "b"}},
      {"top after the threshold",
       {.order = SortOrder::Alpha, .minCount = 2, .top = 10},
       {"a", "b", "c", "d"}},
      {"top as long as the list",
       {.order = SortOrder::DescendingCount, .minCount = 2, .top = 4},
       {"a", "b", "c", "d"}},
      {"association on words goes by count",
       {.order = SortOrder::Association, .minCount = 2},
       {"a", "b", "c", "d"}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With `top` 2, b and c tie at 3 and b is kept as the first in phrase order. A `top` of 10
    // over four remaining words gives just those four.
    EXPECT_EQ(PhrasesOf(words, ListEntries(words, c.choice)), c.expected);
  }
}

}  // namespace
