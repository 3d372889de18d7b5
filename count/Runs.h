#pragma once
// What a count past its memory budget keeps on disk: its runs, partial tallies of what was
// counted so far, in a temporary folder; a run read back in the merge; and the lines of a
// merge by count, ordered in sorted runs of their own where they do not fit.

#include <QByteArrayList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "count/TemporaryFiles.h"
#include "engine/PartialTally.h"

// A partial merged: where its section of a length starts, and its entries from there.
struct MergeInput {
  std::function<void(int length)> startSection;
  quorvane::PartialSource next;
};

MergeInput InputOf(quorvane::PartialReader& reader);

// The runs, in a folder of their own in `tempDir` that goes with them.
class Runs {
 public:
  explicit Runs(const QString& tempDir);
  ~Runs();
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  // The names of the `pieces` pieces of a new run (WritePartialPieces), listed for removal
  // on a signal.
  const QByteArrayList& Add(int pieces);
  // Each run's pieces.
  const std::vector<QByteArrayList>& Pieces() const { return runs_; }

 private:
  QByteArray folder_;
  QByteArrayList names_;
  std::vector<QByteArrayList> runs_;
  std::vector<std::unique_ptr<TemporaryName>> listed_;
};

// A run read in a merge: its pieces one after another, each open only while it is read.
class RunReader {
 public:
  explicit RunReader(QByteArrayList pieces) : pieces_(std::move(pieces)) {}
  MergeInput Input();

 private:
  void Open(qsizetype piece);

  QByteArrayList pieces_;
  qsizetype piece_ = 0;
  int length_ = 0;
  std::unique_ptr<quorvane::PartialReader> reader_;
};

// The lines of a merge in descending count order, ties in key order as they come, within
// `budget` bytes: the rows gather until they fill it, then go to a run of their own in
// `tempDir`, sorted; the runs merge by count, ties in the order of the runs.
class CountOrder {
 public:
  CountOrder(const QString& tempDir, uint64_t budget, bool onlyRepeated);

  void Take(const quorvane::PartialEntry& entry);
  // Gives each row in its order.
  void Finish(const std::function<void(const quorvane::PartialEntry&)>& give);

 private:
  using Row = std::pair<std::string, int64_t>;
  class RowReader;

  void SortRows();
  void Spill();

  QString tempDir_;
  uint64_t budget_;
  bool onlyRepeated_;
  std::vector<Row> rows_;
  uint64_t held_ = 0;
  std::optional<Runs> runs_;
};
