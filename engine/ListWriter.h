#pragma once
// One writer for every list of phrases with their counts: quorvane-count's output, and the
// window's list as it shows, copies and saves it. Which phrases a list holds, and in which
// order, is SummaryOrder's rule (Summary.h); the formats are those of ListFormats.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ByteStream.h"
#include "engine/ListFormats.h"
#include "engine/Summary.h"

namespace quorvane {

class Tally;
struct PartialEntry;

namespace internal {
class BlockOutput;
}

// Line i of `lines` as the window's list shows it: "phrase (count)".
std::string ShownLine(const SummaryLines& lines, size_t i);

// Writes the list of `tally` in `format` to `sink`, its lines made a block on each of
// `threads` threads at once.
void WriteList(const Tally& tally, SortOrder order, bool onlyRepeated, ListFormat format, int threads,
               const ByteSink& sink);

// Frequency per million words.
inline double PerMillion(int64_t count, int64_t words) { return double(count) * 1e6 / double(words); }

// The columns a list of a tally adds after the count in tsv, csv and jsonl, each where it
// is given.
struct ListStats {
  std::optional<int64_t> words;               // per_million: count × 10⁶ / words
  std::optional<std::vector<int64_t>> files;  // by entry: in how many input files it was met
  std::optional<std::vector<double>> scores;  // by entry: its association score
  ListExtras Of(uint32_t entry, int64_t count) const;
  ListExtras Columns() const { return Of(0, 0); }  // which columns there are
};

// Writes the entries `entries` of `tally`, in that order, with the columns of `stats`, as
// the WriteList above.
void WriteList(const Tally& tally, const std::vector<uint32_t>& entries, const ListStats& stats,
               ListFormat format, int threads, const ByteSink& sink);

// Writes the lines of `lines` numbered in `shown`, in that order, or every line when it holds
// nothing, in `format` to `sink`, with the columns of `stats` by the lines' entries.
void WriteList(const SummaryLines& lines, const std::optional<std::vector<uint32_t>>& shown,
               ListFormat format, const ByteSink& sink, const ListStats& stats = {});

// The list of the entries that a merge of partial tallies gives in ascending key order, as
// WriteList writes that of the tally they add up to: Take each entry, then Finish. Nothing
// reaches the sink before a large block of lines is made.
class MergedListWriter {
 public:
  MergedListWriter(SortOrder order, bool onlyRepeated, ListFormat format, ByteSink sink);
  ~MergedListWriter();
  void Take(const PartialEntry& entry);
  void Finish();

 private:
  SortOrder order_;
  bool onlyRepeated_;
  ListFormat format_;
  std::unique_ptr<internal::BlockOutput> out_;
  std::vector<std::pair<std::string, int64_t>> byCount_;  // the rows, when they go by count
};

}  // namespace quorvane
