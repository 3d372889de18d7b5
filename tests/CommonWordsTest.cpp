/*
 * Checks that BuildSummary leaves out a phrase when every word of it is in the list of common
 * words, and that SplitCommonWords cuts such a list into words. The summary tests count a short
 * text and compare the finished lines, each a phrase with its count.
 */
#include "engine/CommonWords.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "engine/PhraseCounter.h"

using namespace quorvane;

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

struct HideCase {
  const char* name;
  std::string text;
  int phraseLength;
  Words commonWords;
  Lines expected;
};

TEST(BuildSummary, HidesPhrasesOfCommonWordsOnly) {
  const Words defaults = SplitCommonWords(DefaultCommonWords);
  const std::vector<HideCase> cases = {
      {"function words go, others stay",
       "of the Ring. It was a day. the stock market",
       2,
       defaults,
       {"a day (1)", "stock market (1)", "the Ring (1)", "the stock (1)"}},
      {"three words, all common",
       "of the Ring. It was a day. It WAS A",
       3,
       defaults,
       {"of the Ring (1)", "was a day (1)"}},
      {"case variants of a listed word",
       "OF THE Ring. Of The end",
       2,
       Words{"of", "THE"},
       {"The end (1)", "THE Ring (1)"}},
      {"one common word repeated", "the the the. the x", 2, Words{"the"}, {"the x (1)"}},
      {"non-ASCII common words fold",
       "\u00fcber die Stra\u00dfe. \u00dcBER DIE STRASSE",
       2,
       Words{"\u00fcber", "die", "strasse"},
       {}},
      {"a common word the text lacks", "x y", 2, Words{"zebra"}, {"x y (1)"}},
      {"an empty list hides nothing", "of the", 2, Words{}, {"of the (1)"}},
  };
  for (const HideCase& c : cases) {
    SCOPED_TRACE(c.name);
    PhraseCounter counter("en_US");
    counter.TallyPhrases(c.text, " .");
    const Tally& tally = c.phraseLength == 2 ? counter.TallyOf(2) : counter.TallyOf(3);
    EXPECT_EQ(LinesOf(BuildSummary(tally, SortOrder::Alpha, false, c.commonWords)), c.expected);
  }
}

TEST(BuildSummary, HidingKeepsTheOrderAndTheRepeatedFilter) {
  PhraseCounter counter("en_US");
  // "of the" is counted twice but is hidden as common; "c d" and "in a" are dropped because they
  // occur once, which leaves "a b" with 3.
  counter.TallyPhrases("of the. a b. of the. a b. a b. c d. in a", " .");
  EXPECT_EQ(LinesOf(BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, true, {"of", "the", "in"})),
            (Lines{"a b (3)"}));
}

TEST(CommonWords, SplitsOnBlanksAndLineEnds) {
  EXPECT_EQ(SplitCommonWords("  of the\n\nIt\twas\r\na  "), (Words{"of", "the", "It", "was", "a"}));
  EXPECT_EQ(SplitCommonWords(" \n "), Words{});
  const Words defaults = SplitCommonWords(DefaultCommonWords);
  // A range lets the default list change a little without breaking the test.
  EXPECT_GE(defaults.size(), 150u);
  EXPECT_LE(defaults.size(), 250u);
  for (const char* word : {"the", "of", "it", "was", "a", "and", "would", "very"}) {
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), word), defaults.end()) << word;
  }
  // The first summary case relies on these being absent: with "stock" in the list, "the stock"
  // would be hidden.
  for (const char* word : {"ring", "stock", "market"}) {
    EXPECT_EQ(std::find(defaults.begin(), defaults.end(), word), defaults.end()) << word;
  }
}

}  // namespace
