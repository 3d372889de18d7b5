#pragma once
// The input of quorvane-count: its files taken as one sequence of bytes, cut into shards at
// line ends, and counted part by part as the window reads and counts a whole file.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/PartialTally.h"
#include "engine/PhraseCounter.h"
#include "textfile/TextFileReader.h"

// The bytes of one input file: mapped when it is a regular file, read whole otherwise (a
// pipe, standard input); a document's are those of its text. Throws FileError and
// DocumentError as the window's loading does.
class InputFile {
 public:
  // `name` as given; "-" is standard input.
  explicit InputFile(const QString& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const QString& Name() const { return name_; }
  std::string_view Bytes() const { return bytes_; }
  // Found on first use, from all the bytes.
  const TextLayout& Layout();

 private:
  void TakeDocumentText();

  QString name_;
  std::string_view bytes_;
  void* mapped_ = nullptr;
  QByteArray read_;
  std::optional<TextLayout> layout_;
};

// Where the first word of each phrase lies, for a partial tally: the count's positions,
// offsets into the text as counted, mapped to the file, the byte where the line starts in
// the file, and the column within the line's counted text.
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
  // Opens the next file; throws FileError.
  void Add(const QString& name);

  size_t FileCount() const { return files_.size(); }
  InputFile& File(size_t i) { return *files_[i]; }
  uint64_t Size() const { return starts_.back(); }

  // Bytes of shard `index` (1 to `count`): the I-th of N equal parts, each cut moved on to
  // the next line start.
  quorvane::ByteRange Shard(int index, int count);

  // The text that Count counts of each whole file, decoded a part on each of `threads`
  // threads at once. `progress` hears the bytes done.
  std::vector<QByteArray> CountedTexts(int threads, const std::function<void(uint64_t done)>& progress);

  // Counts `range` into `counter` (between its BeginCount and EndCount), each file a text of
  // its own; phrases that start in the range are read on to their end. With `lines`, the
  // lines counted go into it, for the first-met positions. `progress` hears the bytes done.
  void Count(quorvane::PhraseCounter& counter, const quorvane::ByteRange& range, LineTable* lines,
             const std::function<void(uint64_t done)>& progress);

 private:
  uint64_t Cut(uint64_t at);

  std::vector<std::unique_ptr<InputFile>> files_;
  std::vector<uint64_t> starts_{0};  // file i spans [starts_[i], starts_[i + 1])
};

// The text that the engine counts for `decoded`, lines from DecodeTextPart, with what the
// window's text pane makes of them (PaneLines), in UTF-8. With `lineStarts`, where each of
// the decoded lines starts in it.
QByteArray CountedText(const QString& decoded, std::vector<size_t>* lineStarts);
