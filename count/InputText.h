#pragma once
// The input of quorvane-count: its files taken as one sequence of bytes, cut into shards and
// segments at line starts, each counted on every core as the window counts a whole file.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/PartialTally.h"
#include "engine/PhraseCounter.h"
#include "textfile/TextSource.h"

// Where the first word of each phrase lies, for a partial tally: the count's positions,
// offsets into the text as counted, mapped to the file, the byte where the line starts in
// the file, and the column within the line's counted text. Lines are added in ascending order.
class LineTable {
 public:
  void AddLine(uint32_t file, uint64_t countedStart, uint64_t fileOffset);
  // The position of counted offset `at`; `hint` is the line found last, for ascending lookups.
  quorvane::TextPosition Find(uint64_t at, size_t& hint) const;

 private:
  std::vector<uint64_t> countedStarts_;
  std::vector<uint64_t> fileOffsets_;
  std::vector<std::pair<size_t, uint32_t>> fileStarts_;  // the first line of each file met
};

class Input {
 public:
  // Opens the next file, `name` the bytes given ("-" is standard input): mapped when it is
  // a regular file, read whole otherwise, however long a pipe's writer takes; its text read
  // in `encoding`, or the one its bytes suggest. With `decodeAheadThreads`, the text of a
  // compressed file of up to `decodeAheadBytes` is decoded as it is unpacked, for
  // CountedTexts. Throws FileError.
  void Add(const QByteArray& name, std::optional<TextEncoding> encoding, int decodeAheadThreads = 0,
           uint64_t decodeAheadBytes = 0);

  size_t FileCount() const { return files_.size(); }
  TextSource& File(size_t i) { return *files_[i]; }
  const QByteArray& Name(size_t i) const { return names_[i]; }
  uint64_t Size() const { return starts_.back(); }
  // The first file that changed since it was opened (TextSource::Changed), or nullptr.
  const TextSource* ChangedFile() const;

  // Bytes of shard `index` (1 to `count`): the I-th of N equal parts, each cut moved on to
  // the next line start.
  quorvane::ByteRange Shard(int index, int count);
  // The first line start at or after `at`, or the end of the input.
  uint64_t Cut(uint64_t at);

  // The text that Count counts of each whole file, decoded a part on each of `threads`
  // threads at once. `progress` hears the bytes done.
  std::vector<QByteArray> CountedTexts(int threads, const std::function<void(uint64_t done)>& progress);

  // Counts `range`, from a line start to a line start or the end, into `counter` on its
  // threads, each file a text of its own, recording the first-met positions, whose lines go
  // into the empty `lines`; phrases that start in the range are read on to their end. Only
  // the tally of `onlyLength` words unless 0. `control` hears the progress of the count.
  void Count(quorvane::PhraseCounter& counter, const quorvane::ByteRange& range,
             const quorvane::DelimiterSet& delimiters, int onlyLength, LineTable& lines,
             quorvane::CountControl* control);

 private:
  // The text after `at` in `file` that completes the phrases begun before it.
  static QByteArray ReadOn(TextSource& file, uint64_t at, const quorvane::DelimiterSet& delimiters);

  std::vector<std::unique_ptr<TextSource>> files_;
  std::vector<QByteArray> names_;
  std::vector<uint64_t> starts_{0};  // file i spans [starts_[i], starts_[i + 1])
};
