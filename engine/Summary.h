#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class Tally;

enum class SortOrder { Alpha, DescendingCount };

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

// The summary of `tally` in the order and with the phrases SummaryOrder gives, without the
// phrases whose words are all among `commonWords` (compared folded, as phrase identity
// compares words).
SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated,
                          const std::vector<std::string>& commonWords = {});

}  // namespace quorvane
