/*
 * Writes lists of phrases with their counts to a byte sink, from a tally, from summary lines or
 * from a merge of partial tallies. Each way puts the header into a BlockOutput, hands its rows to
 * WriteRows or appends them itself, and flushes at the end. WriteRows formats blocks of rows on
 * several threads but writes them from the calling thread, so the thread count does not change the
 * order of the lines.
 */
#include "engine/ListWriter.h"

#include <algorithm>

#include "engine/Parallel.h"
#include "engine/PartialTally.h"
#include "engine/internal/BlockOutput.h"
#include "engine/internal/ListRules.h"
#include "engine/internal/Tally.h"

namespace quorvane {

using internal::BlockOutput;

namespace {

// A line of a list before it is formatted.
struct ListRow {
  std::string_view phrase;
  int64_t count;
  ListExtras extras;
};

// Appends the lines of `rows` rows in `format` to `out`; `row(i, scratch)` gives the ListRow
// of row i, its phrase made in `scratch` where it must be made. The lines are made a block
// on each of `threads` threads at once and written in order.
template <class Row>
void WriteRows(size_t rows, ListFormat format, int threads, BlockOutput& out, const Row& row) {
  // With 150000 rows and 2 threads, the first round makes 2 blocks of 65536 rows; the second
  // starts at 131072 and makes one block of the 18928 left.
  constexpr size_t BlockRows = size_t(1) << 16;
  std::vector<std::string> blocks(static_cast<size_t>(std::max(threads, 1)));
  for (size_t from = 0; from < rows; from += blocks.size() * BlockRows) {
    const size_t making = std::min(blocks.size(), (rows - from + BlockRows - 1) / BlockRows);
    ParallelFor(static_cast<int>(making), [&](int t) {
      // Each thread has its own block and scratch, but `row` is called from all of them at once
      // and so must only read what they share.
      std::string& block = blocks[t];
      block.clear();
      std::string scratch;
      const size_t begin = from + static_cast<size_t>(t) * BlockRows;
      for (size_t i = begin; i < std::min(begin + BlockRows, rows); ++i) {
        // The phrase may be a view of `scratch`, so the line is appended before the next call of
        // `row` overwrites it.
        const ListRow line = row(i, scratch);
        AppendListLine(format, line.phrase, line.count, block, line.extras);
      }
    });
    for (size_t t = 0; t < making; ++t) out.Write(blocks[t]);
  }
}

}  // namespace

std::string ShownLine(const SummaryLines& lines, size_t i) {
  std::string line;
  AppendShownLine(lines.Phrase(i), lines.Count(i), line);
  return line;
}

ListExtras ListStats::Of(uint32_t entry, int64_t count) const {
  ListExtras extras;
  // 5 occurrences in 2000000 words give 2.5; a text of no words gives 0 instead of a division by
  // zero.
  if (words) extras.perMillion = *words > 0 ? PerMillion(count, *words) : 0;
  // Columns() asks for entry 0 even when the tally has no entries, so an empty vector must not be
  // indexed.
  if (files) extras.files = files->empty() ? 0 : (*files)[entry];
  if (scores) extras.score = scores->empty() ? 0 : (*scores)[entry];
  return extras;
}

void WriteList(const Tally& tally, SortOrder order, bool onlyRepeated, ListFormat format, int threads,
               const ByteSink& sink) {
  WriteList(tally, SummaryOrder(tally, order, onlyRepeated), {}, format, threads, sink);
}

void WriteList(const Tally& tally, const std::vector<uint32_t>& entries, const ListStats& stats,
               ListFormat format, int threads, const ByteSink& sink) {
  const internal::Tally& counted = internal::Internal(tally);
  BlockOutput out(sink);
  out.Pending() += ListHeader(format, stats.Columns());
  WriteRows(entries.size(), format, threads, out, [&](size_t i, std::string& phrase) {
    phrase.clear();
    counted.AppendEntryPhrase(entries[i], phrase);
    const int64_t count = counted.EntryCount(entries[i]);
    return ListRow{phrase, count, stats.Of(entries[i], count)};
  });
  out.Flush();
}

void WriteList(const SummaryLines& lines, const std::optional<std::vector<uint32_t>>& shown,
               ListFormat format, const ByteSink& sink, const ListStats& stats) {
  BlockOutput out(sink);
  out.Pending() += ListHeader(format, stats.Columns());
  // An empty `shown` that is given writes no lines, only the header; one that is not given writes
  // them all.
  WriteRows(shown ? shown->size() : lines.size(), format, 1, out, [&](size_t i, std::string&) {
    const size_t line = shown ? (*shown)[i] : i;
    return ListRow{lines.Phrase(line), lines.Count(line), stats.Of(lines.Entry(line), lines.Count(line))};
  });
  out.Flush();
}

MergedListWriter::MergedListWriter(SortOrder order, bool onlyRepeated, ListFormat format, ByteSink sink)
    : order_(order),
      onlyRepeated_(onlyRepeated),
      format_(format),
      out_(std::make_unique<BlockOutput>(std::move(sink))) {
  out_->Pending() += ListHeader(format_);
}

// Defined here because the header only declares BlockOutput, and unique_ptr needs the whole type
// to delete it.
MergedListWriter::~MergedListWriter() = default;

void MergedListWriter::Take(const PartialEntry& entry) {
  if (!internal::IsListed(entry.count, onlyRepeated_)) return;
  if (order_ == SortOrder::DescendingCount) {
    // The form is copied, since the entry belongs to the caller and a merge reuses it for the next
    // phrase.
    byCount_.emplace_back(entry.form, entry.count);
    return;
  }
  // The other order needs no storing: the entries arrive in ascending key order and go straight
  // out.
  AppendListLine(format_, entry.form, entry.count, out_->Pending());
  out_->MaybeFlush();
}

void MergedListWriter::Finish() {
  internal::SortByDescendingCount(byCount_, [](const auto& row) { return row.second; });
  // When Take wrote the lines itself, byCount_ is empty and only the flush below has work to do.
  WriteRows(byCount_.size(), format_, 1, *out_, [&](size_t i, std::string&) {
    return ListRow{byCount_[i].first, byCount_[i].second, {}};
  });
  out_->Flush();
}

}  // namespace quorvane
