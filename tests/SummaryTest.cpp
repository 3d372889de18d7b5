/*
 * Checks how a tally of phrases becomes the lines of the list: their order, the filter on repeated
 * phrases and the "phrase (count)" form. The tests fill a PhraseCounter from a text and pass one
 * of its tallies to BuildSummary; the last one checks that this leaves the tally unchanged. Order
 * by phrase ignores case, and order by count falls back on it for ties.
 */
#include "engine/Summary.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/IntroText.h"
#include "engine/PhraseCounter.h"
#include "engine/internal/Lexicon.h"

using namespace quorvane;
using namespace quorvane::internal;

namespace {

using Lines = std::vector<std::string>;

struct SummaryCase {
  const char* name;
  std::string text;
  SortOrder order;
  bool onlyRepeated;
  Lines expected;
};

TEST(BuildSummary, OrdersFiltersAndFormats) {
  // Each sentence is a single pair, as a full stop ends a phrase. "apple tart" occurs three times;
  // a line shows the spelling met first, hence "Apple pie" although APPLE PIE follows.
  const std::string fruit =
      "apple tart. Apple pie. Banana split. apple TART. banana split. apple tart. APPLE PIE. "
      "cherry cake.";
  // Overlapping pairs count: "d d d" holds "d d" twice, and "c c c" with "c c" makes three. "b b"
  // occurs once and drops out under the filter.
  const std::string counts = "d d d. c c c. c c. b b. a a. a a. z z. z z.";
  const std::vector<SummaryCase> cases = {
      {"empty tally", "", SortOrder::Alpha, true, {}},
      {"empty tally by count", "", SortOrder::DescendingCount, false, {}},
      {"all single, filter on", "a b c d", SortOrder::Alpha, true, {}},
      {"all single, filter off", "b c a", SortOrder::Alpha, false, {"b c (1)", "c a (1)"}},
      {"alpha ignores case",
       fruit,
       SortOrder::Alpha,
       true,
       {"Apple pie (2)", "apple tart (3)", "Banana split (2)"}},
      {"alpha unfiltered keeps singles",
       fruit,
       SortOrder::Alpha,
       false,
       {"Apple pie (2)", "apple tart (3)", "Banana split (2)", "cherry cake (1)"}},
      {"descending count, ties alphabetical",
       fruit,
       SortOrder::DescendingCount,
       false,
       {"apple tart (3)", "Apple pie (2)", "Banana split (2)", "cherry cake (1)"}},
      {"descending filtered",
       counts,
       SortOrder::DescendingCount,
       true,
       {"c c (3)", "a a (2)", "d d (2)", "z z (2)"}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    PhraseCounter counter("");
    counter.TallyPhrases(c.text, "");
    EXPECT_EQ(LinesOf(BuildSummary(counter.TallyOf(2), c.order, c.onlyRepeated)), c.expected);
  }
}

TEST(BuildSummary, TiesByCountAreInPhraseOrderWhateverTheFirstMetOrder) {
  PhraseCounter counter("");
  // The order met is z, m, b, y, a. Among equal counts b comes before m and a before y, so the
  // order met plays no part.
  counter.TallyPhrases("z z. z z. z z. m m. b b. m m. b b. y y. a a.", "");
  EXPECT_EQ(LinesOf(BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, false)),
            (Lines{"z z (3)", "b b (2)", "m m (2)", "a a (1)", "y y (1)"}));
}

TEST(BuildSummary, CountsAreFormattedInPlainDigits) {
  std::string text;
  // The full stop keeps "the of" from being counted between repeats, so one line is expected.
  for (int i = 0; i < 12345; ++i) text += "of the. ";
  PhraseCounter counter("");
  counter.TallyPhrases(text, "");
  EXPECT_EQ(LinesOf(BuildSummary(counter.TallyOf(2), SortOrder::Alpha, true)), (Lines{"of the (12345)"}));
}

TEST(BuildSummary, IntroductoryText) {
  PhraseCounter counter("");
  counter.TallyPhrases(IntroText, "");
  const Lines alpha2 = LinesOf(BuildSummary(counter.TallyOf(2), SortOrder::Alpha, true));
  EXPECT_EQ(alpha2.size(), 26u);
  for (const char* line : {"of the (3)", "phrases in (3)", "There are (2)"}) {
    EXPECT_NE(std::find(alpha2.begin(), alpha2.end(), line), alpha2.end()) << line;
  }
  EXPECT_TRUE(std::is_sorted(alpha2.begin(), alpha2.end(), [](const std::string& a, const std::string& b) {
    // Compared without case, as a plain byte comparison would put "There are" before "of the".
    return CaselessForm(a) < CaselessForm(b);
  }));
  EXPECT_EQ(BuildSummary(counter.TallyOf(3), SortOrder::Alpha, true).size(), 20u);
  EXPECT_EQ(BuildSummary(counter.TallyOf(4), SortOrder::Alpha, true).size(), 17u);

  const Lines byCount = LinesOf(BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, true));
  ASSERT_GE(byCount.size(), 2u);
  EXPECT_EQ(byCount[0], "of the (3)");
  // Both have a count of 3, so the phrase decides.
  EXPECT_EQ(byCount[1], "phrases in (3)");
  EXPECT_EQ(BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, false).size(), 157u);
}

TEST(BuildSummary, LeavesTheTallyAsItWas) {
  PhraseCounter counter("");
  counter.TallyPhrases("b b. b b. a a. c c. c c. c c.", "");
  const Entries before = EntriesOf(counter.TallyOf(2));
  // The returned lines are not needed; what counts is that neither order changes the tally.
  BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, true);
  BuildSummary(counter.TallyOf(2), SortOrder::Alpha, true);
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)), before);
  EXPECT_EQ(before, (Entries{{"a a", 1}, {"b b", 2}, {"c c", 3}}));
}

}  // namespace
