/*
 * Joins the input files end to end into one run of byte offsets, cuts it at line starts, and feeds
 * it part by part to a PhraseCounter. Two kinds of offset meet here: file bytes, used for ranges
 * and progress, and counted offsets, which run over the decoded text. Add must have built the file
 * list and its running starts before a range is cut or counted. Count then walks the files that
 * overlap its range, fills a LineTable when given one, and reads past a cut only to finish phrases
 * already begun.
 */
#include "count/InputText.h"

#include <QFile>
#include <algorithm>
#include <string_view>

using namespace quorvane;

namespace {

std::string_view View(const QByteArray& text) { return {text.constData(), size_t(text.size())}; }

}  // namespace

void LineTable::AddLine(uint32_t file, uint64_t countedStart, uint64_t fileOffset) {
  if (fileStarts_.empty() || fileStarts_.back().second != file)
    fileStarts_.emplace_back(countedStarts_.size(), file);
  countedStarts_.push_back(countedStart);
  fileOffsets_.push_back(fileOffset);
}

TextPosition LineTable::Find(uint64_t at, size_t& hint) const {
  // Positions mostly come in ascending order: walk on from the hint, else search.
  if (hint >= countedStarts_.size() || countedStarts_[hint] > at) hint = 0;
  // A target 64 or more lines ahead is found by binary search instead of the walk below.
  if (hint + 64 < countedStarts_.size() && countedStarts_[hint + 64] <= at) {
    hint =
        size_t(std::upper_bound(countedStarts_.begin(), countedStarts_.end(), at) - countedStarts_.begin()) -
        1;
  }
  while (hint + 1 < countedStarts_.size() && countedStarts_[hint + 1] <= at) ++hint;
  // UINT32_MAX sorts the key after an entry that starts at this very line, so one step back gives
  // the file that holds the line.
  const auto file = std::upper_bound(fileStarts_.begin(), fileStarts_.end(), std::pair{hint, UINT32_MAX}) - 1;
  return {file->second, fileOffsets_[hint], at - countedStarts_[hint]};
}

void Input::Add(const QByteArray& name, std::optional<TextEncoding> encoding) {
  // The file is opened before a list grows, so a FileError leaves files_, names_ and starts_ in
  // step.
  files_.push_back(
      std::make_unique<TextSource>(OpenInput(name), QFile::decodeName(name),
                                   TextReading{.map = true, .waitSeconds = -1, .encoding = encoding}));
  names_.push_back(name);
  starts_.push_back(starts_.back() + files_.back()->Bytes().size());
}

const TextSource* Input::ChangedFile() const {
  for (const auto& file : files_) {
    if (file->Changed()) return file.get();
  }
  return nullptr;
}

uint64_t Input::Cut(uint64_t at) {
  if (at >= Size()) return Size();
  // With starts_ 0, 10, 10, 30 and `at` 10, the search passes the empty second file and picks the
  // third.
  const size_t file = size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  return starts_[file] + files_[file]->NextLineStart(at - starts_[file]);
}

ByteRange Input::Shard(int index, int count) {
  const auto cut = [&](int i) {
    if (i == 0) return uint64_t(0);
    if (i == count) return Size();
    // The product needs 128 bits, as Size() times i can exceed 64. Size 100 and count 3 give 33
    // and 66 before Cut moves them to line starts. Neighbouring shards compute the same cut, so
    // they neither overlap nor leave a gap.
    return Cut(uint64_t((unsigned __int128)Size() * unsigned(i) / unsigned(count)));
  };
  return {cut(index - 1), cut(index)};
}

std::vector<QByteArray> Input::CountedTexts(int threads, const std::function<void(uint64_t done)>& progress) {
  std::vector<TextSource*> sources;
  for (const auto& file : files_) sources.push_back(file.get());
  return ::CountedTexts(sources, CountedPartBytes, threads, progress);
}

uint64_t Input::Count(PhraseCounter& counter, const ByteRange& range, LineTable* lines,
                      const std::function<void(uint64_t done)>& progress, const std::function<bool()>& full,
                      size_t partBytes) {
  uint64_t counted = 0;  // offsets in the text as counted, over all parts
  std::vector<TextSource::Line> partLines;
  for (size_t f = 0; f < files_.size(); ++f) {
    const uint64_t fileStart = starts_[f];
    const uint64_t fileEnd = starts_[f + 1];
    if (fileEnd <= range.begin || fileStart >= range.end) continue;
    TextSource& file = *files_[f];
    const TextLayout& layout = file.Layout();
    const uint64_t rangeEnd = std::min(range.end, fileEnd) - fileStart;
    uint64_t at = std::max<uint64_t>(std::max(range.begin, fileStart) - fileStart, layout.begin);
    const uint64_t end = std::min<uint64_t>(rangeEnd, layout.end);
    counter.ResetPhraseWindow();  // no phrase spans two files
    bool stopped = false;
    while (at < end && !stopped) {
      const uint64_t partEnd = file.PartEnd(at, end, partBytes);
      const QByteArray text = file.CountedPart(at, partEnd, lines ? &partLines : nullptr);
      if (lines != nullptr) {
        for (const TextSource::Line& line : partLines)
          lines->AddLine(uint32_t(f), counted + line.counted, line.byte);
      }
      counter.CountLines(View(text), counted);
      // Parts lie one offset apart in the counted text; ReadOn steps the same way, so its offsets
      // carry on from these.
      counted += uint64_t(text.size()) + 1;
      at = partEnd;
      if (progress) progress(fileStart + at - range.begin);
      stopped = full && fileStart + at < range.end && full();
    }
    // The text of this file is used up, so the stop moves to the file's end, and a count resumed
    // there begins with the next file.
    if (stopped && at >= layout.end) return std::min(fileEnd, range.end);
    if (stopped || (rangeEnd < layout.end && range.end < fileEnd)) ReadOn(counter, file, at, counted);
    if (stopped) return fileStart + at;
  }
  return range.end;
}

void Input::ReadOn(PhraseCounter& counter, TextSource& file, uint64_t at, uint64_t counted) {
  const uint64_t end = file.Layout().end;
  for (uint64_t readOn = 4096; at < end; readOn *= 4) {  // in growing parts
    const uint64_t partEnd = file.PartEnd(at, end, readOn);
    const QByteArray text = file.CountedPart(at, partEnd);
    if (counter.FinishPhrases(View(text), counted)) break;
    counted += uint64_t(text.size()) + 1;
    at = partEnd;
  }
}
