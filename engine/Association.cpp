#include "engine/Association.h"

#include <cmath>

namespace quorvane {

namespace {

// O ln(O/E), which tends to 0 with O.
double Term(double observed, double expected) {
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

}  // namespace quorvane
