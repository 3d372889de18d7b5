/*
 * Translates between three kinds of position: a byte of the whole input, a byte of one file, and
 * an offset into the text as counted. Add lays the files end to end in starts_, which Cut and
 * Shard use to turn input bytes into line starts. Count then decodes the part of each file that
 * lies in a range, passes the texts to the counter and fills a LineTable, through which the
 * counter's offsets are later turned back into file, line start and column.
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
  // Runs before the line itself is added, so that the size is still the index of that line.
  if (fileStarts_.empty() || fileStarts_.back().second != file)
    fileStarts_.emplace_back(countedStarts_.size(), file);
  countedStarts_.push_back(countedStart);
  fileOffsets_.push_back(fileOffset);
}

// Needs at least one line, and `at` no earlier than the first. The hint is rewritten, so
// concurrent callers each keep their own.
TextPosition LineTable::Find(uint64_t at, size_t& hint) const {
  // Positions mostly come in ascending order: walk on from the hint, else search.
  if (hint >= countedStarts_.size() || countedStarts_[hint] > at) hint = 0;
  if (hint + 64 < countedStarts_.size() && countedStarts_[hint + 64] <= at) {
    hint =
        size_t(std::upper_bound(countedStarts_.begin(), countedStarts_.end(), at) - countedStarts_.begin()) -
        1;
  }
  while (hint + 1 < countedStarts_.size() && countedStarts_[hint + 1] <= at) ++hint;
  // UINT32_MAX sorts the pair after an entry for the same line, so a file's first line is found in
  // that file, not the one before.
  const auto file = std::upper_bound(fileStarts_.begin(), fileStarts_.end(), std::pair{hint, UINT32_MAX}) - 1;
  return {file->second, fileOffsets_[hint], at - countedStarts_[hint]};
}

void Input::Add(const QByteArray& name, std::optional<TextEncoding> encoding, int decodeAheadThreads,
                uint64_t decodeAheadBytes) {
  files_.push_back(std::make_unique<TextSource>(OpenInput(name), QFile::decodeName(name),
                                                TextReading{.map = true,
                                                            .waitSeconds = -1,
                                                            .encoding = encoding,
                                                            .decodeAheadThreads = decodeAheadThreads,
                                                            .decodeAheadBytes = decodeAheadBytes}));
  names_.push_back(name);
  // Files of 10 and 5 bytes make starts_ 0, 10, 15. A file that fails to open throws before
  // anything is added, so the three vectors stay in step.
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
  // Of several files starting at `at`, this picks the last, passing over empty ones.
  const size_t file = size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  return starts_[file] + files_[file]->NextLineStart(at - starts_[file]);
}

ByteRange Input::Shard(int index, int count) {
  const auto cut = [&](int i) {
    if (i == 0) return uint64_t(0);
    if (i == count) return Size();
    return Cut(uint64_t((unsigned __int128)Size() * unsigned(i) / unsigned(count)));
  };
  // Neighbouring shards compute the same cut, so they neither overlap nor leave a gap.
  return {cut(index - 1), cut(index)};
}

std::vector<QByteArray> Input::CountedTexts(int threads, const std::function<void(uint64_t done)>& progress) {
  std::vector<TextSource*> sources;
  for (const auto& file : files_) sources.push_back(file.get());
  return ::CountedTexts(sources, CountedPartBytes, threads, progress);
}

void Input::Count(PhraseCounter& counter, const ByteRange& range, const DelimiterSet& delimiters,
                  int onlyLength, LineTable& lines, CountControl* control) {
  std::vector<SourceStretch> stretches;
  std::vector<uint32_t> textFiles;
  QByteArray readOn;
  for (size_t f = 0; f < files_.size(); ++f) {
    const uint64_t fileStart = starts_[f];
    const uint64_t fileEnd = starts_[f + 1];
    if (fileEnd <= range.begin || fileStart >= range.end) continue;
    TextSource& file = *files_[f];
    const TextLayout& layout = file.Layout();
    const uint64_t rangeEnd = std::min(range.end, fileEnd) - fileStart;
    const uint64_t begin = std::max<uint64_t>(std::max(range.begin, fileStart) - fileStart, layout.begin);
    // A range that misses the file's text gives an empty stretch, not a reversed one.
    stretches.push_back({&file, begin, std::max(begin, std::min<uint64_t>(rangeEnd, layout.end))});
    textFiles.push_back(uint32_t(f));
    // Phrases do not run from one file into the next, so only a range ending inside a file's text
    // needs more.
    if (rangeEnd < layout.end && range.end < fileEnd) readOn = ReadOn(file, rangeEnd, delimiters);
  }
  std::vector<std::vector<TextSource::Line>> textLines;
  const std::vector<QByteArray> texts =
      ::CountedTexts(stretches, CountedPartBytes, counter.Threads(), {}, &textLines);
  // The texts follow one another in the count's positions, a line end after each.
  std::vector<uint64_t> positions(texts.size());
  std::vector<std::string_view> views;
  for (size_t t = 0; t < texts.size(); ++t) {
    if (t > 0) positions[t] = positions[t - 1] + uint64_t(texts[t - 1].size()) + 1;
    for (const TextSource::Line& line : textLines[t])
      lines.AddLine(textFiles[t], positions[t] + line.counted, line.byte);
    views.push_back(View(texts[t]));
  }
  counter.CountPhrasesAt(views, positions, View(readOn), delimiters, control, onlyLength);
}

QByteArray Input::ReadOn(TextSource& file, uint64_t at, const DelimiterSet& delimiters) {
  const uint64_t end = file.Layout().end;
  QByteArray text;
  for (uint64_t readOn = 4096; at < end && !PhraseCounter::CompletesPhrases(View(text), delimiters);
       readOn *= 4) {  // in growing parts
    const uint64_t partEnd = file.PartEnd(at, end, readOn);
    if (!text.isEmpty()) text += '\n';
    text += file.CountedPart(at, partEnd);
    at = partEnd;
  }
  return text;
}
