/*
 * Checks which lines of a phrase summary stay when words are typed into the filter, and in what
 * order. The tests count a text, build a summary from the tally, filter it and compare the lines
 * as shown. The filter gets the delimiters of the counter that made the tally, so typed text is
 * split like the counted text. Its result holds indexes into the summary, so summary, tally and
 * indexes must come from the same count.
 */
#include "engine/ListFilter.h"

#include <gtest/gtest.h>

#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"

using namespace quorvane;

namespace {

using Lines = std::vector<std::string>;

struct FilterCase {
  const char* name;
  std::string text;
  int phraseLength;
  std::string typed;
  Lines expected;  // the lines kept, in the summary's order
};

// The lines of the unfiltered "Alpha" summary that the filter keeps.
Lines Filtered(const FilterCase& c, const std::string& delimiterText = " , .") {
  PhraseCounter counter("en_US");
  counter.DelimsChanged = true;
  counter.TallyPhrases(c.text, delimiterText);
  // Any length but 2 takes the 3-word tally, so a case may ask for 2 or 3 only.
  const Tally& tally = c.phraseLength == 2 ? counter.TallyOf(2) : counter.TallyOf(3);
  const SummaryLines summary = BuildSummary(tally, SortOrder::Alpha, false);
  const auto kept = FilterSummary(summary, tally, c.typed, counter.Delimiters());
  Lines lines;
  // No result stands for the whole summary, while a present but empty one stands for no line; the
  // cases that expect nothing rely on that difference.
  if (!kept) {
    for (size_t i = 0; i < summary.size(); ++i) lines.push_back(ShownLine(summary, i));
    return lines;
  }
  for (const uint32_t line : *kept) lines.push_back(ShownLine(summary, line));
  return lines;
}

TEST(FilterSummary, KeepsPhrasesHoldingTheTypedWordsInOrder) {
  // Full stops break phrases. "THE end" comes from the last three sentences, hence its count of 3
  // under the spelling met first.
  const std::string text = "out of the way. OF THE end. often the end. in the end.";
  const std::vector<FilterCase> cases = {
      {"two words, whole and in order",
       text,
       3,
       "of the",
       {"OF THE end (1)", "of the way (1)", "out of the (1)"}},
      {"case folded", text, 3, "Of tHe", {"OF THE end (1)", "of the way (1)", "out of the (1)"}},
      {"one word anywhere",
       text,
       2,
       "the",
       {"in the (1)", "of the (2)", "often the (1)", "THE end (3)", "the way (1)"}},
      {"a part of a word is no word", text, 2, "oft", {}},
      {"the wrong order", text, 2, "the of", {}},
      {"a word the text lacks", text, 2, "zebra", {}},
      {"more words than the phrase", text, 2, "out of the", {}},
      {"as many words as the phrase", text, 2, "the END", {"THE end (3)"}},
      {"blanks and delimiters between typed words",
       text,
       3,
       "  of,the.  ",
       {"OF THE end (1)", "of the way (1)", "out of the (1)"}},
      {"only delimiters keep every line", "a b. a b", 2, " ,. ", {"a b (2)"}},
      {"an empty field keeps every line", "a b. b c", 2, "", {"a b (1)", "b c (1)"}},
      {"non-ASCII letters fold", "Straße und Weg. STRASSE und Haus.", 2, "strasse UND", {"Straße und (2)"}},
      {"Greek capitals", "ΣΟΦΊΑ και. σοφία και.", 2, "Σοφία", {"ΣΟΦΊΑ και (2)"}},
      {"accents composed or not", "cafe\u0301 noir. caf\u00e9 noir", 2, "CAF\u00c9", {"cafe\u0301 noir (2)"}},
      {"the same word twice in a row", "a a a b", 3, "a a", {"a a a (1)", "a a b (1)"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Filtered(c), c.expected);
  }
}

TEST(FilterSummary, SplitsTheTypedTextWithTheDelimitersOfTheCount) {
  // With only the blank a delimiter, "of,the" is one word, which no phrase holds.
  const FilterCase c{"", "of,the end of the end", 2, "of,the", {"of,the end (1)"}};
  EXPECT_EQ(Filtered(c, ""), c.expected);
}

TEST(FilterSummary, KeepsTheSummaryOrder) {
  PhraseCounter counter("en_US");
  // Counts are c x 3, b x 2, a x 1 and x d 1. All four hold the typed word, but the summary built
  // here leaves out the single ones.
  counter.TallyPhrases("b x. b x. a x. c x. c x. c x. x d", "");
  const SummaryLines summary = BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, true);
  const auto kept = FilterSummary(summary, counter.TallyOf(2), "x", counter.Delimiters());
  // Must stop the test on failure, since the loop below dereferences the result.
  ASSERT_TRUE(kept);
  Lines lines;
  for (const uint32_t line : *kept) lines.push_back(ShownLine(summary, line));
  EXPECT_EQ(lines, (Lines{"c x (3)", "b x (2)"}));
}

}  // namespace
