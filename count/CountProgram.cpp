#include "count/CountProgram.h"

#include <malloc.h>

#include <QFile>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "count/InputText.h"
#include "count/Messages.h"
#include "count/Progress.h"
#include "count/Runs.h"
#include "count/Streams.h"
#include "engine/Collation.h"
#include "engine/ListWriter.h"
#include "engine/Parallel.h"
#include "engine/PartialPieces.h"
#include "engine/PartialTally.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "engine/TextRange.h"
#include "textfile/TextSource.h"

using namespace quorvane;

namespace {

std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

// The name a partial records for the encoding a file was read in.
std::string EncodingId(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "utf-8";
    case TextEncoding::MostlyUtf8:
      return "utf-8+windows-1252";
    case TextEncoding::Utf16LE:
      return "utf-16le";
    case TextEncoding::Utf16BE:
      return "utf-16be";
    case TextEncoding::Windows1252:
      break;
  }
  return "windows-1252";
}

QString EncodingName(TextEncoding encoding) {
  return encoding == TextEncoding::MostlyUtf8
             ? QStringLiteral("utf-8, the bytes that are not UTF-8 read as windows-1252")
             : QString::fromStdString(EncodingId(encoding));
}

PartialHeader HeaderOf(Input& input, const DelimiterSet& delimiters, const std::string& collation,
                       const ByteRange& range) {
  PartialHeader header;
  header.delimiters = delimiters.Members();
  header.collation = collation;
  for (size_t i = 0; i < input.FileCount(); ++i) {
    header.files.push_back({input.Name(i).toStdString(), input.File(i).Bytes().size(),
                            EncodingId(input.File(i).Layout().encoding)});
  }
  if (range.begin < range.end) header.ranges.push_back(range);
  header.lengths = {2, 3, 4};
  return header;
}

// The first-met positions of the entries of `tally`, by entry number, a share of the
// entries on each of `threads` threads. Entries are numbered mostly in the order met, so a
// thread mostly walks on through the lines.
std::vector<TextPosition> FirstMetPositions(const Tally& tally, const LineTable& lines, int threads) {
  std::vector<TextPosition> positions(tally.size());
  ParallelFor(threads, [&](int share) {
    size_t hint = 0;
    const auto end = uint32_t(uint64_t(tally.size()) * unsigned(share + 1) / unsigned(threads));
    for (auto entry = uint32_t(uint64_t(tally.size()) * unsigned(share) / unsigned(threads)); entry < end;
         ++entry)
      positions[entry] = lines.Find(tally.FirstMet(entry), hint);
  });
  return positions;
}

// Counts the whole input on the counter's threads, as the window counts its text; only the
// tally of `onlyLength` words. Returns the texts counted, a file each.
std::vector<QByteArray> CountWhole(Input& input, const DelimiterSet& delimiters, int onlyLength,
                                   PhraseCounter& counter, Progress& progress) {
  const std::string total = Megabytes(input.Size());
  const std::vector<QByteArray> texts = input.CountedTexts(counter.Threads(), [&](uint64_t done) {
    progress.Show("reading, " + Megabytes(done) + " of " + total);
  });
  std::vector<std::string_view> views;
  for (const QByteArray& text : texts) views.emplace_back(text.constData(), size_t(text.size()));
  CountControl control;
  RunWatched([&] { counter.CountPhrases(views, delimiters, &control, onlyLength); },
             [&] {
               const uint64_t all = std::max<uint64_t>(control.total, 1);
               progress.Show("counting, " + std::to_string(control.done * 100 / all) + "%");
             });
  return texts;
}

// The lines of the tally of `options.phraseLength` words, with the columns asked for; the
// files column from `texts`, the files counted.
void WriteCountedList(const CountOptions& options, const PhraseCounter& counter,
                      const DelimiterSet& delimiters, const std::vector<QByteArray>& texts,
                      const ByteSink& sink) {
  const Tally& tally = counter.TallyOf(options.phraseLength);
  ListStats stats;
  if (options.format != ListFormat::Text && options.order == SortOrder::Association &&
      tally.PhraseLength() == 2)
    stats.scores = AssociationScoresOf(tally, options.measure, options.minCount);
  if (options.stats) {
    stats.words = counter.WordsCounted();
    if (texts.size() > 1) {
      std::vector<std::string_view> views;
      for (const QByteArray& text : texts) views.emplace_back(text.constData(), size_t(text.size()));
      stats.files = TextsHolding(tally, views, delimiters, counter.Threads());
    }
  }
  const ListChoice choice{options.order, options.minCount, options.top, options.measure};
  WriteList(tally, ListEntries(tally, choice, stats.scores.value_or(std::vector<double>())), stats,
            options.format, counter.Threads(), sink);
}

// The operands, then the names --files-from lists; empty names there are skipped.
QByteArrayList Operands(const CountOptions& options) {
  QByteArrayList names = options.operands;
  if (!options.filesFrom) return names;
  try {
    const TextSource list(OpenInput(*options.filesFrom), QFile::decodeName(*options.filesFrom),
                          {.waitSeconds = -1});
    const std::string_view bytes = list.Bytes();
    for (const QByteArray& name :
         QByteArray(bytes.data(), qsizetype(bytes.size())).split(options.nulSeparated ? '\0' : '\n')) {
      if (!name.isEmpty()) names << name;
    }
  } catch (const FileError& error) {
    throw NamedFailure(*options.filesFrom, error);
  }
  return names;
}

// Tells on standard error what of `file`'s bytes is not counted, and with `verbose` how
// its text was read.
void TellHowRead(TextSource& file, const QString& shownName, bool verbose) {
  const TextLayout& layout = file.Layout();
  const std::string_view bytes = file.Bytes();
  const bool ctrlZ = layout.end < bytes.size();
  if (verbose) {
    PrintNote(shownName, QStringLiteral("%1; %2; %3.")
                             .arg(EncodingName(layout.encoding),
                                  layout.begin > 0 ? QStringLiteral("a byte-order mark")
                                                   : QStringLiteral("no byte-order mark"),
                                  ctrlZ ? QStringLiteral("ended by the Ctrl-Z at offset %1").arg(layout.end)
                                        : QStringLiteral("no Ctrl-Z")));
  }
  const uint64_t after =
      ctrlZ ? bytes.size() - layout.end - std::min(bytes.size() - layout.end, CodeUnitBytes(layout.encoding))
            : 0;
  if (after > 0) {
    PrintNote(shownName,
              QStringLiteral(
                  "the text ends at the Ctrl-Z byte at offset %1; the %2 bytes after it are not counted.")
                  .arg(layout.end)
                  .arg(after));
  }
  // A file that shrank meanwhile reads as zeros, which are its change, not NUL bytes.
  if (HoldsNul(bytes, layout) && !file.Changed())
    PrintNote(shownName, QStringLiteral("holds NUL bytes: is it a text file?"));
}

// A failure of the partial `name`, PartialError or FileError, as the message names it.
template <typename Work>
auto NamedAfter(const QByteArray& name, Work&& work) {
  try {
    return work();
  } catch (const PartialError& error) {
    throw NamedFailure(QuotedName(name), QString::fromStdString(error.what()));
  } catch (const FileError& error) {
    throw NamedFailure(name, error);
  }
}

// Refuses partials that leave bytes of the input uncovered, naming the first such bytes:
// their lines would be counts of less than the input.
void RequireCoverage(const PartialHeader& merged) {
  uint64_t start = 0;  // of the file, in the input
  uint64_t covered = 0;
  auto range = merged.ranges.begin();
  for (const PartialFile& file : merged.files) {
    const uint64_t end = start + file.size;
    while (covered < end) {
      if (range != merged.ranges.end() && range->begin <= covered) {
        covered = range++->end;
        continue;
      }
      const uint64_t gapEnd = std::min(range == merged.ranges.end() ? end : range->begin, end);
      throw NamedFailure(
          {}, QStringLiteral("The partial tallies do not cover bytes %1 to %2 of %3: a shard is missing")
                  .arg(covered - start)
                  .arg(gapEnd - 1 - start)
                  .arg(QuotedName(QByteArray::fromStdString(file.name))));
    }
    start = end;
  }
}

// The lengths every one of `headers` holds.
std::vector<int> SharedLengths(const std::vector<PartialHeader>& headers) {
  std::vector<int> shared = headers.front().lengths;
  for (const PartialHeader& header : headers) {
    std::erase_if(shared, [&](int length) {
      return std::find(header.lengths.begin(), header.lengths.end(), length) == header.lengths.end();
    });
  }
  return shared;
}

// Writes the merge of `merged`, the partials `names`, to the output of `options`: its lines,
// or its partial tally with `header`. Lines by count are ordered within `rowBytes`.
void WriteMerge(const CountOptions& options, const QByteArrayList& names,
                const std::vector<MergeInput>& merged, const PartialHeader& header, uint64_t rowBytes,
                Progress& progress) {
  std::vector<PartialSource> inputs;
  for (const MergeInput& input : merged) inputs.push_back(input.next);
  const auto merge = [&](int length, const std::function<void(const PartialEntry&)>& take) {
    for (size_t i = 0; i < merged.size(); ++i)
      NamedAfter(names[qsizetype(i)], [&] { merged[i].startSection(length); });
    progress.Phase("merging the phrases of " + std::to_string(length) + " words");
    // The inputs were checked; what fails now is a partial changed since, or counts that add
    // up past int64.
    try {
      MergeSections(inputs, take);
    } catch (const PartialError& error) {
      throw NamedFailure(QuotedName(names[qsizetype(error.Input())]), QString::fromStdString(error.what()));
    }
  };

  OutputFile out(options.partialOut.value_or(options.output.value_or(QByteArray("-"))),
                 options.partialOut.has_value());
  if (options.partialOut) {
    PartialWriter writer(header, progress.Before(out.Sink()));
    for (const int length : header.lengths) {
      merge(length, [&](const PartialEntry& e) { writer.Add(e.key, e.form, e.firstMet, e.count); });
      writer.EndSection();
    }
    writer.Finish();
  } else if (options.order == SortOrder::DescendingCount) {
    // The rows reach the writer in the order they are printed in.
    MergedListWriter list(SortOrder::Alpha, options.minCount > 1, options.format,
                          progress.Before(out.Sink()));
    CountOrder byCount(options.tempDir, rowBytes, options.minCount > 1);
    merge(options.phraseLength, [&](const PartialEntry& e) { byCount.Take(e); });
    progress.Phase("ordering by count");
    byCount.Finish([&](const PartialEntry& e) { list.Take(e); });
    list.Finish();
  } else {
    MergedListWriter list(options.order, options.minCount > 1, options.format, progress.Before(out.Sink()));
    merge(options.phraseLength, [&](const PartialEntry& e) { list.Take(e); });
    list.Finish();
  }
  out.Close();
}

// The partial tally of what `counter` counted, with the first-met positions from `lines`:
// the output of --partial, or a run of a count over its memory budget.
void WritePartial(const PhraseCounter& counter, const LineTable& lines, const PartialHeader& header,
                  ByteSink sink) {
  PartialWriter writer(header, std::move(sink));
  for (const int length : header.lengths) {
    const Tally& tally = counter.TallyOf(length);
    writer.WriteSection(tally, FirstMetPositions(tally, lines, counter.Threads()));
  }
  writer.Finish();
}

// Writes what `counter` counted, with the first-met positions from `lines`, as a run of
// `runs` with `header`: in pieces, on the counter's threads, but no more than its entries
// fill.
void WriteRun(const PhraseCounter& counter, const LineTable& lines, const PartialHeader& header, Runs& runs) {
  constexpr size_t EntriesPerPiece = 1 << 16;
  std::vector<const Tally*> tallies;
  size_t entries = 0;
  for (const int length : header.lengths) {
    tallies.push_back(&counter.TallyOf(length));
    entries += tallies.back()->size();
  }
  const int pieces = int(std::clamp<size_t>(entries / EntriesPerPiece, 1, size_t(counter.Threads())));
  std::deque<OutputFile> files;
  std::vector<ByteSink> sinks;
  for (const QByteArray& name : runs.Add(pieces)) sinks.push_back(files.emplace_back(name, true).Sink());
  WritePartialPieces(
      header, tallies, [&](const Tally& tally) { return FirstMetPositions(tally, lines, counter.Threads()); },
      sinks);
  for (OutputFile& file : files) file.Close();
}

// About the memory a segment of a count takes at its peak: for each entry of its tallies,
// for each entry of the largest, whose partial keys are made at once as its section of a
// run is written, and for each byte of its text, the text decoded and its words. Measured
// on prose, where a count in runs then peaks near its budget.
constexpr uint64_t BytesPerEntry = 64;
constexpr uint64_t BytesPerKeyedEntry = 150;
constexpr uint64_t BytesPerTextByte = 4;

uint64_t HeldBytes(const PhraseCounter& counter, uint64_t textBytes) {
  uint64_t entries = 0, largest = 0;
  for (int length = 1; length <= 4; ++length) {
    entries += counter.TallyOf(length).size();
    largest = std::max<uint64_t>(largest, counter.TallyOf(length).size());
  }
  return entries * BytesPerEntry + largest * BytesPerKeyedEntry + textBytes * BytesPerTextByte;
}

// The bytes of the segment after one of `bytes` that held `held` within `budget`. What a
// segment holds grows more slowly than its bytes, so one that grows by the share of the
// budget left stays within it; but by at most four times, should the text change.
uint64_t NextSegmentBytes(uint64_t bytes, uint64_t held, uint64_t budget) {
  const auto scaled = uint64_t((unsigned __int128)bytes * budget / std::max<uint64_t>(held, 1));
  return std::clamp<uint64_t>(scaled, 64 << 10, 4 * bytes);
}

// Whether the lines asked for need the whole count at once, which runs do not give.
bool NeedsWholeTally(const CountOptions& options) {
  return options.stats || options.top > 0 || options.minCount > 2 ||
         options.order == SortOrder::Association || options.phraseLength == 1;
}

// The most input bytes counted whole, on every core at once; nothing for a shard or a
// partial, which are counted in segments.
std::optional<uint64_t> WholeCountBytes(const CountOptions& options) {
  if (options.partialOut || options.shardCount > 1) return std::nullopt;
  return NeedsWholeTally(options) ? UINT64_MAX : options.memory / PhraseCounter::PeakMemory(1);
}

int CountFiles(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  Input input;
  // A whole count takes what was decoded of a compressed file as it was unpacked, while the
  // text so far is no more than a whole count takes.
  const std::optional<uint64_t> wholeBytes = WholeCountBytes(options);
  const int decodeAheadThreads = !wholeBytes ? 0 : options.threads > 0 ? options.threads : HardwareThreads();
  // Every file is opened before any is counted, and each that fails is told.
  bool failed = false;
  for (const QByteArray& name : Operands(options)) {
    try {
      input.Add(name, options.encoding, decodeAheadThreads,
                wholeBytes ? *wholeBytes - std::min(*wholeBytes, input.Size()) : 0);
      TellHowRead(input.File(input.FileCount() - 1), QuotedName(name), options.verbose);
    } catch (const FileError& error) {
      const NamedFailure failure(name, error);
      PrintError(failure.Name(), QString::fromUtf8(failure.what()));
      failed = true;
    } catch (const std::runtime_error& error) {  // a document that cannot be read
      PrintError(QuotedName(name), QString::fromUtf8(error.what()));
      failed = true;
    }
  }
  if (failed) return 1;
  const ByteRange range = input.Shard(options.shardIndex, options.shardCount);
  const DelimiterSet delimiters =
      options.delimiters ? RebuildDelimiters(options.delimiters->toStdString()) : DelimiterSet::Default();
  const std::string collation = Collation::UserLocale();
  const bool partial = options.partialOut.has_value();
  const auto newCounter = [&] {
    auto counter = std::make_unique<PhraseCounter>(collation);
    if (options.threads > 0) counter->SetThreads(options.threads);
    return counter;
  };
  std::unique_ptr<PhraseCounter> counter = newCounter();
  LineTable lines;
  std::vector<QByteArray> texts;
  std::optional<Runs> runs;
  // A file that shrank read as zeros past its new end, which can fail the count in any way.
  const auto refuseChanged = [&] {
    if (const TextSource* file = input.ChangedFile())
      throw NamedFailure(QuotedName(QFile::encodeName(file->Name())),
                         QStringLiteral("The file changed while it was being read"));
  };
  // What the input's bytes leave of the budget: read or mapped, they were all read once to
  // find their layout.
  const uint64_t budget = options.memory - std::min(options.memory, input.Size());
  try {
    if (wholeBytes && input.Size() <= *wholeBytes) {
      texts = CountWhole(input, delimiters, options.phraseLength, *counter, progress);
    } else {
      // A shard reads on past its range, and a partial or a run needs its first-met
      // positions. The range is counted in segments, each on every core: the first as long as
      // half the estimate of a whole count allows (a small segment takes more a byte), each
      // after it as long as what the one before held allows. Lines need only the one tally
      // they list. When a segment is not the whole range, each goes to a run. Large blocks
      // are mapped, so that what a segment's threads free goes back to the system, not to
      // their heaps, where glibc would keep it past the next peak.
      ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
      const std::string total = Megabytes(range.end - range.begin);
      const int onlyLength = partial ? 0 : options.phraseLength;
      uint64_t segmentBytes =
          NeedsWholeTally(options) ? range.end - range.begin : budget / PhraseCounter::PeakMemory(2);
      for (uint64_t at = range.begin;;) {
        const uint64_t end = std::min(range.end, input.Cut(at + std::max<uint64_t>(segmentBytes, 1)));
        CountControl control;
        RunWatched(
            [&] {
              input.Count(*counter, {at, end}, delimiters, onlyLength, lines, &control);
            },
            [&] {
              const auto done = uint64_t((unsigned __int128)(end - at) * control.done /
                                         std::max<uint64_t>(control.total, 1));
              progress.Show("counting, " + Megabytes(at - range.begin + done) + " of " + total);
            });
        if (end == range.end && !runs) break;
        if (!runs) runs.emplace(options.tempDir);
        progress.Phase("writing run " + std::to_string(runs->Pieces().size() + 1));
        WriteRun(*counter, lines, HeaderOf(input, delimiters, collation, {at, end}), *runs);
        if (end == range.end) break;
        segmentBytes = NextSegmentBytes(end - at, HeldBytes(*counter, end - at), budget);
        at = end;
        counter = newCounter();
        lines = {};
      }
    }
  } catch (...) {
    refuseChanged();
    throw;
  }
  refuseChanged();

  if (runs) {
    std::deque<RunReader> readers;
    std::vector<MergeInput> merged;
    QByteArrayList names;
    for (const QByteArrayList& pieces : runs->Pieces()) {
      merged.push_back(readers.emplace_back(pieces).Input());
      names << pieces.front();
    }
    // The rows by count take half of the budget.
    WriteMerge(options, names, merged, HeaderOf(input, delimiters, collation, range), budget / 2, progress);
    return 0;
  }
  OutputFile out(partial ? *options.partialOut : options.output.value_or(QByteArray("-")), partial);
  if (partial) {
    progress.Phase("ordering the phrases");
    WritePartial(*counter, lines, HeaderOf(input, delimiters, collation, range), progress.Before(out.Sink()));
  } else {
    progress.Phase("ordering");
    WriteCountedList(options, *counter, delimiters, texts, progress.Before(out.Sink()));
  }
  out.Close();
  return 0;
}

// Every partial is read through and checked before the merge writes anything, so that a
// damaged one gives no line at all; the merge then reads them again.
int MergePartials(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  const QByteArrayList operands = Operands(options);
  std::vector<std::unique_ptr<PartialReader>> readers;
  std::vector<PartialHeader> headers;
  std::vector<std::string> names;
  for (const QByteArray& name : operands) {
    NamedAfter(name, [&] {
      readers.push_back(std::make_unique<PartialReader>(std::make_unique<PartialFileSource>(name)));
    });
    headers.push_back(readers.back()->Header());
    names.push_back(QuotedName(name).toStdString());
  }
  PartialHeader header;
  try {
    header = MergeHeaders(headers, names);
  } catch (const PartialError& error) {
    throw NamedFailure(QuotedName(operands[qsizetype(error.Input())]), QString::fromStdString(error.what()));
  }
  const bool lines = !options.partialOut;
  header.lengths = lines ? std::vector<int>{options.phraseLength} : SharedLengths(headers);
  progress.Phase("checking the partial tallies");
  for (size_t i = 0; i < readers.size(); ++i) {
    NamedAfter(operands[qsizetype(i)], [&] {
      readers[i]->Check(header.lengths);
      readers[i]->Rewind();
    });
  }
  if (lines) RequireCoverage(header);
  const std::string current = Collation::UserLocale();
  if (lines && header.collation != current) {
    const auto shown = [](const std::string& id) {
      return id.empty() ? QStringLiteral("root") : QString::fromStdString(id);
    };
    PrintNote(std::nullopt,
              QStringLiteral("the lines are in the order of the partial tallies' collation, %1, "
                             "not in the current one, %2.")
                  .arg(shown(header.collation), shown(current)));
  }
  std::vector<MergeInput> merged;
  for (const auto& reader : readers) merged.push_back(InputOf(*reader));
  WriteMerge(options, operands, merged, header, options.memory / 2, progress);
  return 0;
}

}  // namespace

int RunCount(const CountOptions& options, bool stderrIsTerminal) {
  const bool showProgress = stderrIsTerminal && !options.quiet;
  return options.merge ? MergePartials(options, showProgress) : CountFiles(options, showProgress);
}
