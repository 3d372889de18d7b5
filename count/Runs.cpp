/*
 * Moves counted data through files when memory is short, and streams it back in order. Runs owns
 * the folder and hands out names that its callers then write to; RunReader joins the pieces of one
 * run into a single stream. CountOrder collects rows through Take, spills them as sorted runs, and
 * merges those in Finish, which comes once, after the last Take.
 */
#include "count/Runs.h"

#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <stdexcept>

#include "count/Messages.h"
#include "count/Streams.h"

using namespace quorvane;

// Both functions refer to `reader`, which must outlive the result.
MergeInput InputOf(PartialReader& reader) {
  return {[&reader](int length) { reader.StartSection(length); },
          [&reader](PartialEntry& e) { return reader.Next(e); }};
}

Runs::Runs(const QString& tempDir) {
  auto folder = std::make_unique<TemporaryName>(QFile::encodeName(tempDir) + "/quorvane-count.XXXXXX");
  if (::mkdtemp(folder->Path()) == nullptr) {
    const int code = errno;
    throw NamedFailure(QFile::encodeName(tempDir), FileError(code, FileErrorMessage(code, true), tempDir));
  }
  folder_ = folder->Path();
  listed_.push_back(std::move(folder));
}

// The files go first, since rmdir removes only an empty folder. The names in listed_ are released
// after this body, so a signal during it still finds them.
Runs::~Runs() {
  for (const QByteArray& name : names_) ::unlink(name.constData());
  ::rmdir(folder_.constData());
}

// The second run's first piece is "run2.1.part". The returned reference points into runs_, so a
// later Add may invalidate it.
const QByteArrayList& Runs::Add(int pieces) {
  QByteArrayList& run = runs_.emplace_back();
  const QByteArray name = folder_ + "/run" + QByteArray::number(runs_.size());
  for (int i = 1; i <= pieces; ++i) {
    run << name + "." + QByteArray::number(i) + ".part";
    listed_.push_back(std::make_unique<TemporaryName>(run.back()));
    names_ << run.back();
  }
  return run;
}

MergeInput RunReader::Input() {
  return {[this](int length) {
            length_ = length;
            Open(0);
          },
          [this](PartialEntry& e) {
            // When a piece has no more entries, the next is opened at the same section length; a
            // null reader_ after the last piece ends the loop.
            for (; reader_; Open(piece_ + 1)) {
              if (reader_->Next(e)) return true;
            }
            return false;
          }};
}

void RunReader::Open(qsizetype piece) {
  reader_.reset();
  piece_ = piece;
  if (piece_ == pieces_.size()) return;
  reader_ = std::make_unique<PartialReader>(std::make_unique<PartialFileSource>(pieces_[piece_]));
  reader_->StartSection(length_);
}

namespace {
constexpr uint64_t MinRowBudget = 1 << 20;  // however little the input's bytes leave
}  // namespace

// A run's rows as written: the count in 8 bytes, the form's size in 4, the form.
class CountOrder::RowReader {
 public:
  explicit RowReader(const QByteArray& name) : source_(name) {}
  bool Next(PartialEntry& row) {
    uint32_t size = 0;
    // A file may end only before a row's count; an end inside the size or the form means a cut
    // run.
    if (!Read(&row.count, sizeof row.count, true)) return false;
    Read(&size, sizeof size, false);
    row.form.resize(size);
    Read(row.form.data(), size, false);
    return true;
  }

 private:
  // False at the end where `mayEnd`.
  bool Read(void* out, size_t size, bool mayEnd) {
    for (char* to = static_cast<char*>(out); size > 0;) {
      if (at_ == filled_) {
        filled_ = source_.Read(buffer_.data(), buffer_.size());
        at_ = 0;
        if (filled_ == 0 && mayEnd && to == out) return false;
        if (filled_ == 0) throw std::runtime_error("A run of the lines by count is cut short");
      }
      // A row may straddle two buffer fills, so it is copied in parts.
      const size_t taken = std::min(size, filled_ - at_);
      std::memcpy(to, buffer_.data() + at_, taken);
      at_ += taken;
      to += taken;
      size -= taken;
    }
    return true;
  }

  PartialFileSource source_;
  std::vector<char> buffer_ = std::vector<char>(size_t(1) << 20);
  size_t at_ = 0;
  size_t filled_ = 0;
};

CountOrder::CountOrder(const QString& tempDir, uint64_t budget, bool onlyRepeated)
    : tempDir_(tempDir), budget_(std::max<uint64_t>(budget, MinRowBudget)), onlyRepeated_(onlyRepeated) {}

void CountOrder::Take(const PartialEntry& entry) {
  if (onlyRepeated_ && entry.count < 2) return;  // as the list writer leaves them out
  rows_.emplace_back(entry.form, entry.count);
  held_ += 2 * sizeof(Row) + entry.form.size();  // with the slots the vector grows by
  if (held_ >= budget_) Spill();
}

void CountOrder::Finish(const std::function<void(const PartialEntry&)>& give) {
  SortRows();
  if (!runs_) {
    PartialEntry entry;
    for (Row& row : rows_) {
      entry.form = std::move(row.first);
      entry.count = row.second;
      give(entry);
    }
    return;
  }
  // The remaining rows become the last run, which keeps ties in arrival order. If none remain, its
  // reader ends at once and is never queued.
  Spill();
  std::vector<std::unique_ptr<RowReader>> readers;
  std::vector<PartialEntry> heads(runs_->Pieces().size());
  // The run of the highest count first; of equal counts, the earlier run.
  const auto later = [&](size_t a, size_t b) {
    // The queue's top is the run that comes later than no other: with head counts 5, 7, 7, run 1
    // is given first, then run 2, then run 0.
    return heads[a].count != heads[b].count ? heads[a].count < heads[b].count : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
  for (const QByteArrayList& run : runs_->Pieces()) {
    readers.push_back(std::make_unique<RowReader>(run.front()));
    if (readers.back()->Next(heads[readers.size() - 1])) next.push(readers.size() - 1);
  }
  while (!next.empty()) {
    const size_t run = next.top();
    // The run leaves the queue before its head is overwritten, because the queue's ordering reads
    // heads.
    next.pop();
    give(heads[run]);
    if (readers[run]->Next(heads[run])) next.push(run);
  }
}

void CountOrder::SortRows() {
  // Stability keeps equal counts in the order Take received them.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.second > b.second; });
}

void CountOrder::Spill() {
  SortRows();
  if (!runs_) runs_.emplace(tempDir_);
  OutputFile file(runs_->Add(1).front(), true);
  const ByteSink sink = file.Sink();
  std::string block;
  for (const Row& row : rows_) {
    const auto size = uint32_t(row.first.size());
    // Counts and sizes are in the machine's own byte order, as RowReader copies them straight
    // back.
    block.append(reinterpret_cast<const char*>(&row.second), sizeof row.second);
    block.append(reinterpret_cast<const char*>(&size), sizeof size);
    block += row.first;
    if (block.size() >= (size_t(1) << 20)) {
      sink(block);
      block.clear();
    }
  }
  sink(block);
  file.Close();
  rows_ = {};
  held_ = 0;
}
