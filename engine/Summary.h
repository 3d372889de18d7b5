#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class Tally;

enum class SortOrder { Alpha, DescendingCount };

// The lines of one summary, each "phrase (count)", held in one block of text, with the tally
// entry each line was made from.
class SummaryLines {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(start, ends_[i] - start);
  }
  // The phrase and the count of line i.
  std::string_view Phrase(size_t i) const;
  int64_t Count(size_t i) const;
  // The tally entry line i was made from.
  uint32_t Entry(size_t i) const { return entries_[i]; }

  void Append(uint32_t entry, std::string_view phrase, int64_t count);

 private:
  std::string text_;
  std::vector<size_t> ends_;
  std::vector<uint32_t> entries_;
};

// The entries of `tally` as its summary lists them, by entry number.
std::vector<uint32_t> SummaryOrder(const Tally& tally, SortOrder order, bool onlyRepeated);

// The summary of `tally`: in ascending phrase order, or by descending count with ties in
// ascending phrase order; only phrases counted more than once when `onlyRepeated`; without
// the phrases whose words are all among `commonWords` (compared folded, as phrase identity
// compares words).
SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated,
                          const std::vector<std::string>& commonWords = {});

}  // namespace quorvane
