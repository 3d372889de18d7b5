#pragma once
// A partial tally written in pieces at once, each on a thread of its own: for a count that
// reads its partials back itself, as quorvane-count merges the runs of a count over its
// memory budget, where one writer on one thread would take most of the count's time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ByteStream.h"
#include "engine/PartialTally.h"

namespace quorvane {

class Tally;

// The first-met positions of a tally's entries, by entry number, as WriteSection takes them;
// asked for each tally in turn, so that only one tally's are held.
using FirstMetOf = std::function<std::vector<TextPosition>(const Tally& tally)>;

// Writes the partial of `tallies`, one for each of `header.lengths`, as `sinks.size()`
// partials with `header`, one on each thread: piece i holds the i-th share of each section's
// entries in key order, so that the sections of the pieces read one after another give the
// entries of the one partial PartialWriter::WriteSection would write.
void WritePartialPieces(const PartialHeader& header, const std::vector<const Tally*>& tallies,
                        const FirstMetOf& firstMetOf, const std::vector<ByteSink>& sinks);

}  // namespace quorvane
