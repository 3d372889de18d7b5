/*
 * Scores word pairs by comparing how often each was counted with how often chance would bring its
 * words together. One function works on a single 2 x 2 table. The other makes two passes over a
 * tally, first summing how often each word stands first and second, then building each entry's
 * table from those sums and keeping the one score asked for.
 */
#include "engine/Association.h"

#include <cmath>

#include "engine/internal/Tally.h"

namespace quorvane {

namespace {

// O ln(O/E), which tends to 0 with O.
double Term(double observed, double expected) {
  // The logarithm of 0 is minus infinity, and 0 times that is NaN, which would spoil the whole
  // sum.
  return observed > 0 ? observed * std::log(observed / expected) : 0;
}

}  // namespace

AssociationScores ScoreAssociation(const PairCounts& counts) {
  const auto o11 = static_cast<double>(counts.pair);
  const auto r1 = static_cast<double>(counts.first);
  const auto c1 = static_cast<double>(counts.second);
  const auto n = static_cast<double>(counts.pairs);
  const double r2 = n - r1;
  const double c2 = n - c1;
  // For pair 10, first 20, second 30 and pairs 100, chance expects 20 * 30 / 100 = 6, so dice is
  // 20 / 50 = 0.4 and tScore 4 / √10, about 1.26.
  const double e11 = r1 * c1 / n;
  const double g2 = 2 * (Term(o11, e11) + Term(r1 - o11, r1 * c2 / n) + Term(c1 - o11, r2 * c1 / n) +
                         Term(n - r1 - c1 + o11, r2 * c2 / n));
  AssociationScores scores;
  scores.logLikelihood = o11 < e11 ? -g2 : g2;
  scores.mutualInformation = std::log2(o11 / e11);
  scores.tScore = (o11 - e11) / std::sqrt(o11);
  scores.dice = 2 * o11 / (r1 + c1);
  return scores;
}

std::vector<double> AssociationScoresOf(const Tally& tally, AssociationMeasure measure, int64_t minCount) {
  const internal::Tally& counted = internal::Internal(tally);
  const internal::Lexicon& words = counted.Words();
  std::vector<int64_t> asFirst(words.FoldedCount());
  std::vector<int64_t> asSecond(words.FoldedCount());
  int64_t pairs = 0;
  // Must finish before any scoring, as a later entry can still add to a word's sums. Entries under
  // minCount are included here.
  for (uint32_t entry = 0; entry < counted.size(); ++entry) {
    const internal::PhraseWords& pair = counted.EntryWords(entry);
    const int64_t count = counted.EntryCount(entry);
    asFirst[words.Folded(pair[0])] += count;
    asSecond[words.Folded(pair[1])] += count;
    pairs += count;
  }
  std::vector<double> scores(counted.size());
  for (uint32_t entry = 0; entry < counted.size(); ++entry) {
    if (counted.EntryCount(entry) < minCount) continue;
    const internal::PhraseWords& pair = counted.EntryWords(entry);
    const AssociationScores all = ScoreAssociation(
        {counted.EntryCount(entry), asFirst[words.Folded(pair[0])], asSecond[words.Folded(pair[1])], pairs});
    switch (measure) {
      case AssociationMeasure::LogLikelihood:
        scores[entry] = all.logLikelihood;
        break;
      case AssociationMeasure::MutualInformation:
        scores[entry] = all.mutualInformation;
        break;
      case AssociationMeasure::TScore:
        scores[entry] = all.tScore;
        break;
      case AssociationMeasure::Dice:
        scores[entry] = all.dice;
        break;
    }
  }
  return scores;
}

}  // namespace quorvane
