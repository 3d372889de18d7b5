/*
 * Checks ScoreAssociation against cases worked out by hand, comparing each of the four scores with
 * its expected value to within 1e-9.
 */
#include "engine/Association.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

struct ScoreCase {
  const char* name;
  PairCounts counts;
  AssociationScores expected;
};

// In the first case 2 pairs, word counts of 3 and 4 and 10 pairs in all give an expected count of
// 3 * 4 / 10 = 1.2. Mutual information is then log2(2 / 1.2) = 0.737, the t-score (2 - 1.2) /
// sqrt(2) = 0.566 and dice 2 * 2 / (3 + 4) = 0.571.
TEST(ScoreAssociation, GivesTheFourScoresOfTheTable) {
  // Expected values worked out from the formulas by hand, each cell of the table in turn.
  const std::vector<ScoreCase> cases = {
      {"attracted pair",
       {2, 3, 4, 10},
       {1.265374090222651, 0.7369655941662062, 0.565685424949238, 0.5714285714285714}},
      {"w1 is always followed by w2 (O11 = R1, an empty cell)",
       {3, 3, 5, 20},
       {10.17824684214707, 2.0, 1.299038105676658, 0.75}},
      {"one pair in all (N = 1)", {1, 1, 1, 1}, {0.0, 0.0, 0.0, 1.0}},
      {"rarer than chance: G² is negative",
       {1, 5, 5, 10},
       {-3.8548951404351497, -1.3219280948873622, -1.5, 0.2}},
      {"a larger table",
       {30, 40, 50, 1000},
       {157.61522539399996, 3.9068905956085187, 5.11207720338155, 0.6666666666666666}},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AssociationScores scores = ScoreAssociation(c.counts);
    EXPECT_NEAR(scores.logLikelihood, c.expected.logLikelihood, 1e-9);
    EXPECT_NEAR(scores.mutualInformation, c.expected.mutualInformation, 1e-9);
    EXPECT_NEAR(scores.tScore, c.expected.tScore, 1e-9);
    EXPECT_NEAR(scores.dice, c.expected.dice, 1e-9);
  }
}

}  // namespace
