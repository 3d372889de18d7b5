/*
 * Checks two calculations on a text cut into equal parts: JuillandsD, which rates how evenly
 * counts spread over the parts, and PartOf, which gives the part a position falls in.
 */
#include "engine/Dispersion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

struct SpreadCase {
  const char* name;
  std::vector<int64_t> partCounts;
  std::optional<double> d;
};

TEST(Dispersion, JuillandsDOfPartCounts) {
  // D is 1 - V / sqrt(n - 1), with V the standard deviation over the mean. Counts {1, 1} and eight
  // zeros have mean 0.2 and deviation 0.4, so V = 2 and D = 1 - 2/3. A zero mean or fewer than two
  // parts leaves nothing to divide by, hence no value.
  const std::vector<SpreadCase> cases = {
      {"all in one part", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      {"all in the last part", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0.0},
      {"even spread", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 1.0},
      {"two of ten parts", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1 - 2 / 3.0},       // V = 0.4 / 0.2
      {"half of the parts", {0, 5, 0, 5, 0, 5, 0, 5, 0, 5}, 1 - 1 / 3.0},      // V = 2.5 / 2.5
      {"uneven, in every part", {2, 4, 2, 4, 2, 4, 2, 4, 2, 4}, 1 - 1 / 9.0},  // V = 1 / 3
      {"two parts", {3, 1}, 0.5},                                              // V = 1 / 2
      {"no occurrence", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
      {"one part", {5}, std::nullopt},
      {"no parts", {}, std::nullopt},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> d = JuillandsD(c.partCounts);
    ASSERT_EQ(d.has_value(), c.d.has_value());
    if (d) EXPECT_NEAR(*d, *c.d, 1e-12);
  }
}

// The parts are equal and cover every position, the last included.
TEST(Dispersion, PartOfPosition) {
  struct PartCase {
    int64_t position, length, parts, part;
  };
  // The part is position * parts / length, rounded down: 2 * 10 / 3 gives 6. The last case has a
  // product near 3 * 10^11, beyond 32 bits.
  const std::vector<PartCase> cases = {
      {0, 100, 10, 0},
      {9, 100, 10, 0},
      {10, 100, 10, 1},
      {99, 100, 10, 9},
      {0, 3, 10, 0},
      {1, 3, 10, 3},
      {2, 3, 10, 6},
      {999, 1000, 7, 6},
      {99'999'999, 100'000'000, 3000, 2999},  // no overflow on a long text at a wide plot
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " of " << c.length << " in " << c.parts << " parts");
    EXPECT_EQ(PartOf(c.position, c.length, c.parts), c.part);
  }
}

}  // namespace
