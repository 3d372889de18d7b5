/*
 * Splits each tally's key-ordered entries among one PartialWriter per sink; tallies go one after
 * another, the pieces of each in parallel.
 */
#include "engine/PartialPieces.h"

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Parallel.h"
#include "engine/internal/Tally.h"

namespace quorvane {

void WritePartialPieces(const PartialHeader& header, const std::vector<const Tally*>& tallies,
                        const FirstMetOf& firstMetOf, const std::vector<ByteSink>& sinks) {
  if (tallies.size() != header.lengths.size())
    throw std::logic_error("A partial has a tally for each length");
  const int pieces = static_cast<int>(sinks.size());
  std::deque<PartialWriter> writers;
  for (const ByteSink& sink : sinks) writers.emplace_back(header, sink);
  for (const Tally* tally : tallies) {
    const internal::Tally& counted = internal::Internal(*tally);
    const std::vector<TextPosition> firstMet = firstMetOf(*tally);
    const internal::Tally::KeyedOrder order = counted.OrderedWithKeys();  // on the tally's threads
    const size_t entries = order.entries.size();
    ParallelFor(pieces, [&](int piece) {
      std::string form;
      // Neighbouring pieces compute the same bound, so shares meet without gap or overlap: 10
      // entries in 4 pieces split at 2, 5 and 7.
      for (size_t i = entries * size_t(piece) / size_t(pieces);
           i < entries * size_t(piece + 1) / size_t(pieces); ++i) {
        const uint32_t entry = order.entries[i];
        form.clear();
        counted.AppendEntryPhrase(entry, form);
        // The key goes by place in the order, the rest by entry number.
        writers[size_t(piece)].Add(order.Key(i), form, firstMet[entry], counted.EntryCount(entry));
      }
      // A piece with an empty share still ends its section, as Finish throws unless each length
      // has one.
      writers[size_t(piece)].EndSection();
    });
  }
  ParallelFor(pieces, [&](int piece) { writers[size_t(piece)].Finish(); });
}

}  // namespace quorvane
