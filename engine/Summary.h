#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Association.h"

namespace quorvane {

class Tally;

// Association orders a list of 2-word phrases by descending score, ties in ascending phrase
// order; a list of other phrases by descending count.
enum class SortOrder { Alpha, DescendingCount, Association };

// Which entries of a tally a list holds, and in which order.
struct ListChoice {
  SortOrder order = SortOrder::Alpha;
  int64_t minCount = 1;  // only the phrases counted at least this often
  size_t top = 0;        // when above 0, only the first `top` entries once ordered
  AssociationMeasure measure = AssociationMeasure::LogLikelihood;  // for SortOrder::Association
};

// The lines of one summary, each with its phrase, its count and the tally entry it was made
// from, held in one block of text: each line its count, in as few bytes as it needs (one for
// most), then its phrase. How a line reads is ListWriter.h's affair.
class SummaryLines {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view Phrase(size_t i) const;
  int64_t Count(size_t i) const;
  uint32_t Entry(size_t i) const { return entries_[i]; }

  void Append(uint32_t entry, std::string_view phrase, int64_t count);

 private:
  std::string_view Line(size_t i) const {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(start, ends_[i] - start);
  }

  std::string text_;
  std::vector<size_t> ends_;
  std::vector<uint32_t> entries_;
};

// The entries of `tally` in the order a list of it holds them: ascending phrase order, or
// descending count with ties in ascending phrase order; only phrases counted more than once
// when `onlyRepeated`.
std::vector<uint32_t> SummaryOrder(const Tally& tally, SortOrder order, bool onlyRepeated);

// The entries of `tally` that `choice` lists, in its order. `scores`, by entry, are those of
// choice.measure when the caller has them already; made here when the order needs them.
std::vector<uint32_t> ListEntries(const Tally& tally, const ListChoice& choice,
                                  const std::vector<double>& scores = {});

// The summary of `tally` in the order and with the phrases SummaryOrder gives, without the
// phrases whose words are all among `commonWords` (compared folded, as phrase identity
// compares words).
SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated,
                          const std::vector<std::string>& commonWords = {});

// The summary of the entries `entries` of `tally`, in that order, without the phrases whose
// words are all among `commonWords`.
SummaryLines BuildSummary(const Tally& tally, const std::vector<uint32_t>& entries,
                          const std::vector<std::string>& commonWords = {});

}  // namespace quorvane
