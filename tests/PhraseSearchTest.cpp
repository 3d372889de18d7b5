/*
 * Checks that the phrase search agrees with the phrase count: what PhraseCounter tallies in a
 * text, FindPhrase can step to and FindAllOccurrences lists under the same delimiters. Expected
 * places are byte ranges into the UTF-8 text, with the end just past the last byte. Some tests
 * give fixed texts with places worked out by hand; others take their phrases from a tally of the
 * text, compare the numbers of occurrences, and compare the two searches with each other.
 */
#include "engine/PhraseSearch.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/PhraseCounter.h"

using namespace quorvane;

namespace {

// One search and its result. When `expected` is empty the search has to find nothing and
// expectedBegin is not read; otherwise the begin tells apart occurrences with the same text, such
// as the three of "a a" in "a a a a".
struct SearchCase {
  const char* name;
  std::string text;
  std::string phrase;
  size_t from;
  SearchDirection direction;
  std::optional<std::string> expected;  // the text of the range found
  size_t expectedBegin = 0;
};

constexpr auto kForward = SearchDirection::Forward;
constexpr auto kBackward = SearchDirection::Backward;

TEST(FindPhrase, FindsOccurrencesAsTheyWereCounted) {
  // The occurrences begin at bytes 2, 12 and 21. Forward takes the first begin at or after the
  // cursor, so 12 finds 12 and 13 finds 21; backward takes the last begin before it, so 21 finds
  // 12. Past the last one, 22 wraps to 2, and backward from 2 wraps to 21.
  const std::string repeats = "x of the y. Of The z of\nthe";
  const std::vector<SearchCase> cases = {
      {"first from the start", repeats, "of the", 0, kForward, "of the", 2},
      {"cursor inside the first", repeats, "of the", 3, kForward, "Of The", 12},
      {"cursor at a begin finds that one", repeats, "of the", 12, kForward, "Of The", 12},
      {"across a line end", repeats, "of the", 13, kForward, "of\nthe", 21},
      {"wraps to the first", repeats, "of the", 22, kForward, "of the", 2},
      {"backward from the end", repeats, "of the", repeats.size(), kBackward, "of\nthe", 21},
      {"backward from a begin", repeats, "of the", 21, kBackward, "Of The", 12},
      {"backward wraps to the last", repeats, "of the", 2, kBackward, "of\nthe", 21},
      {"over a skipped delimiter", "a , b", "a b", 0, kForward, "a , b", 0},
      {"over a leading delimiter", "a (b", "a b", 0, kForward, "a (b", 0},
      {"not across a phrase break", "a, b a. b", "a b", 0, kForward, std::nullopt},
      {"break after the last word is fine", "x a b. c", "a b", 0, kForward, "a b", 2},
      {"four words over blank lines", "one two\n\n  three\n-- ;\nfour", "one two three four", 0, kForward,
       "one two\n\n  three\n-- ;\nfour", 0},
      {"full case folding", "die STRASSE hier", "die stra\u00dfe", 0, kForward, "die STRASSE", 0},
      {"non-ASCII letters", "x \u00c4RGER \u00e4rger", "\u00e4rger \u00c4rger", 0, kForward,
       "\u00c4RGER \u00e4rger", 2},
      {"words must match whole", "often the then", "of the", 0, kForward, std::nullopt},
      {"overlapping occurrences", "a a a a", "a a", 1, kForward, "a a", 2},
      {"gone after an edit", "of them", "of the", 0, kForward, std::nullopt},
      {"leading control characters are not part of the word", "\tof the", "of the", 0, kForward, "of the", 1},
      {"empty text", "", "of the", 0, kForward, std::nullopt},
      {"cursor past the end", "of the", "of the", 99, kForward, "of the", 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = FindPhrase(c.text, c.phrase, DelimiterSet::Default(), c.from, c.direction);
    // An ASSERT ends the test here on a mismatch, so below this line `found` and c.expected are
    // either both set or both empty.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    EXPECT_EQ(c.text.substr(found->begin, found->end - found->begin), *c.expected);
    EXPECT_EQ(found->begin, c.expectedBegin);
  }
}

// The list shows the form met first; the search finds every canonically equivalent one.
TEST(FindPhrase, FindsCanonicallyEquivalentSpellings) {
  for (const EquivalentSpellings& pair : CanonicallyEquivalentSpellings()) {
    SCOPED_TRACE(pair.name);
    const std::string text = pair.first + " x\n" + pair.second + " x";
    const std::string phrase = pair.first + " x";
    const auto first = FindPhrase(text, phrase, DelimiterSet::Default(), 0, kForward);
    const auto second = FindPhrase(text, phrase, DelimiterSet::Default(), 1, kForward);
    EXPECT_EQ(first, (TextRange{0, phrase.size()}));
    EXPECT_EQ(second, (TextRange{phrase.size() + 1, text.size()}));
    EXPECT_EQ(FindPhrase(text, pair.second + " X", DelimiterSet::Default(), 1, kForward), second);
  }
  EXPECT_EQ(FindPhrase("cafe x", "caf\u00e9 x", DelimiterSet::Default(), 0, kForward), std::nullopt);
}

TEST(FindPhrase, UsesTheDelimitersItIsGiven) {
  const DelimiterSet onlyBlank = RebuildDelimiters("");
  // With the comma no longer a delimiter it is part of the word "a,", which the phrase "a b" does
  // not match.
  EXPECT_EQ(FindPhrase("a, b", "a, b", onlyBlank, 0, kForward), (TextRange{0, 4}));
  EXPECT_EQ(FindPhrase("a, b", "a b", onlyBlank, 0, kForward), std::nullopt);
  // The dash takes three bytes in UTF-8, so "nein" begins at 2 + 3 = 5 and the six bytes of the
  // phrase end at 11.
  EXPECT_EQ(FindPhrase("ja\u2014nein x", "nein x", RebuildDelimiters("\u2014"), 0, kForward),
            (TextRange{5, 11}));
}

// Stepping on from just past each occurrence's start visits each counted occurrence once.
TEST(FindPhrase, FindsAsManyOccurrencesAsTheCountHas) {
  for (const std::string text :
       {"The end of the day. At the end of the\nday we rest; the END of THE day, again the end of the day",
        "a a a a a. a a a a"}) {
    SCOPED_TRACE(text);
    PhraseCounter counter("");
    counter.TallyPhrases(text, "");
    const Tally& tally = counter.TallyOf(4);
    for (size_t i = 0; i < tally.size(); ++i) {
      SCOPED_TRACE(tally.Phrase(i));
      std::vector<size_t> begins;
      size_t from = 0;
      // The search wraps, so the walk ends when it meets its first begin again; the bound of 20
      // stops a search that never gets back there.
      for (int step = 0; step < 20; ++step) {
        const auto found = FindPhrase(text, tally.Phrase(i), counter.Delimiters(), from, kForward);
        ASSERT_TRUE(found.has_value());
        if (!begins.empty() && found->begin == begins.front()) break;
        begins.push_back(found->begin);
        // One byte on, not at the found end, so that overlapping occurrences are met: "a a a a" in
        // the second text begins at 0, 2 and 11, which makes 3.
        from = found->begin + 1;
      }
      EXPECT_EQ(static_cast<int64_t>(begins.size()), tally.Count(i));
    }
  }
}

// All occurrences, in one pass: as many as the count has, at the places FindPhrase steps to.
TEST(FindAllOccurrences, ListsEveryCountedOccurrenceInTextOrder) {
  for (const std::string text :
       {"The end of the day. At the end of the\nday we rest; the END of THE day, again the end of the day",
        "a a a a a. a a a a", "Stra\u00dfe und STRASSE und stra\u00dfe. und", "x, y x (y) x\n\n y"}) {
    SCOPED_TRACE(text);
    PhraseCounter counter("");
    counter.TallyPhrases(text, "");
    for (const Tally* tally : {&counter.TallyOf(2), &counter.TallyOf(3), &counter.TallyOf(4)}) {
      for (size_t i = 0; i < tally->size(); ++i) {
        SCOPED_TRACE(tally->Phrase(i));
        const std::vector<TextRange> all = FindAllOccurrences(text, tally->Phrase(i), counter.Delimiters());
        ASSERT_EQ(static_cast<int64_t>(all.size()), tally->Count(i));
        for (const TextRange& r : all) {
          EXPECT_EQ(FindPhrase(text, tally->Phrase(i), counter.Delimiters(), r.begin, kForward), r);
        }
        // Strictly ascending begins also rule out one occurrence listed twice.
        for (size_t k = 1; k < all.size(); ++k) EXPECT_LT(all[k - 1].begin, all[k].begin);
      }
    }
  }
}

TEST(FindAllOccurrences, OverlapsBreaksAndAbsentPhrases) {
  const DelimiterSet delimiters = DelimiterSet::Default();
  EXPECT_EQ(FindAllOccurrences("a a a a", "a a", delimiters),
            (std::vector<TextRange>{{0, 3}, {2, 5}, {4, 7}}));
  // The comma breaks the pair at 0 and the full stop the one at 5, which leaves the pair at 10;
  // case does not matter.
  EXPECT_EQ(FindAllOccurrences("a, b a. b a b", "A B", delimiters), (std::vector<TextRange>{{10, 13}}));
  EXPECT_EQ(FindAllOccurrences("of them", "of the", delimiters), std::vector<TextRange>{});
  EXPECT_EQ(FindAllOccurrences("a b", "", delimiters), std::vector<TextRange>{});
}

// A text long enough to be searched in parts, every occurrence running across a line end, so
// that some run across the end of a part.
TEST(FindAllOccurrences, FindsEachOccurrenceOnceInALongText) {
  // Eleven bytes, with "of" at 2 and "the" ending at 8, so occurrence i runs from 11 * i + 2 to 11
  // * i + 8. The whole text is 4.4 million bytes.
  const std::string unit = "a of\nthe b\n";
  constexpr size_t Units = 400'000;
  std::string text;
  for (size_t i = 0; i < Units; ++i) text += unit;
  const std::vector<TextRange> all = FindAllOccurrences(text, "of the", DelimiterSet::Default());
  ASSERT_EQ(all.size(), Units);
  for (size_t i = 0; i < Units; ++i) {
    ASSERT_EQ(all[i], (TextRange{i * unit.size() + 2, i * unit.size() + 8})) << i;
  }
  // "b a" is found where one unit meets the next, so there is one fewer than there are units.
  EXPECT_EQ(FindAllOccurrences(text, "b a", DelimiterSet::Default()).size(), Units - 1);
}

}  // namespace
