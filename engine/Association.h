#pragma once
// How strongly the two words of a 2-word phrase attract each other, from the 2 x 2 table of
// the phrases counted: the pair (w1 w2), w1 followed by another word, another word followed
// by w2, and neither.

#include <cstdint>
#include <vector>

namespace quorvane {

struct PairCounts {
  int64_t pair = 0;    // O11: how often the phrase w1 w2 was counted
  int64_t first = 0;   // R1: how often w1 was the first word of a counted 2-word phrase
  int64_t second = 0;  // C1: how often w2 was the second word
  int64_t pairs = 0;   // N: the 2-word phrases counted
};

struct AssociationScores {
  // G² = 2 Σ O ln(O/E) over the four cells (a cell of 0 adds 0), negative when the pair is
  // rarer than chance (O11 < E11).
  double logLikelihood = 0;
  double mutualInformation = 0;  // log2(O11 / E11)
  double tScore = 0;             // (O11 − E11) / √O11
  double dice = 0;               // 2 O11 / (R1 + C1)
};

// The scores of a pair met at least once (pair ≥ 1, first and second ≥ pair, pairs ≥
// first + second − pair).
AssociationScores ScoreAssociation(const PairCounts& counts);

class Tally;

enum class AssociationMeasure { LogLikelihood, MutualInformation, TScore, Dice };

// The score by `measure` of every entry of the 2-word `tally` counted at least `minCount`
// times, by entry number (0 for the others), over all the 2-word phrases it counted: the
// first and second words compared caseless, as in the tally.
std::vector<double> AssociationScoresOf(const Tally& tally, AssociationMeasure measure, int64_t minCount = 1);

}  // namespace quorvane
