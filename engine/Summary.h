#pragma once

#include <string>
#include <string_view>
#include <vector>

class Tally;

enum class SortOrder { Alpha, DescendingCount };

// The lines of one summary, each "phrase (count)", held in one block of text.
class SummaryLines {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(start, ends_[i] - start);
  }
  void Append(std::string_view phrase, int64_t count);

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

// Appends the line of one phrase: "phrase (count)".
void AppendSummaryLine(std::string& out, std::string_view phrase, int64_t count);

// The entries of `tally` as its summary lists them, by entry number.
std::vector<uint32_t> SummaryOrder(const Tally& tally, SortOrder order, bool onlyRepeated);

// The summary of `tally`: in ascending phrase order, or by descending count with ties in
// ascending phrase order; only phrases counted more than once when `onlyRepeated`.
SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated);
