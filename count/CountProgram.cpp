#include "count/CountProgram.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "count/InputText.h"
#include "count/Streams.h"
#include "engine/Collation.h"
#include "engine/ListWriter.h"
#include "engine/Parallel.h"
#include "engine/PartialTally.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "textfile/TextSource.h"

using namespace quorvane;

namespace {

// A one-line display of the work on standard error, once it has taken a second.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  // Shows how far a phase has got, at most ten times a second.
  void Show(const std::string& what) { Display(what, false); }
  // Shows that a new phase begins.
  void Phase(const std::string& what) { Display(what, true); }

 private:
  using Clock = std::chrono::steady_clock;
  void Display(const std::string& what, bool always) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || (!always && now - last_ < std::chrono::milliseconds(100)))
      return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rquorvane-count: %s\033[K", what.c_str());
    std::fflush(stderr);
  }

  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_{};
};

std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

PartialHeader HeaderOf(Input& input, const DelimiterSet& delimiters, const std::string& collation,
                       const ByteRange& range) {
  PartialHeader header;
  header.delimiters = delimiters.Members();
  header.collation = collation;
  for (size_t i = 0; i < input.FileCount(); ++i) {
    header.files.push_back({input.File(i).Name().toStdString(), input.File(i).Bytes().size()});
  }
  if (range.begin < range.end) header.ranges.push_back(range);
  header.lengths = {2, 3, 4};
  return header;
}

// The first-met positions of the entries of `tally`, by entry number, which is the order
// they were met in: one walk of the lines.
std::vector<TextPosition> FirstMetPositions(const Tally& tally, const LineTable& lines) {
  std::vector<TextPosition> positions(tally.size());
  size_t hint = 0;
  for (uint32_t entry = 0; entry < tally.size(); ++entry)
    positions[entry] = lines.Find(tally.FirstMet(entry), hint);
  return positions;
}

// Counts the whole input on the counter's threads, as the window counts its text; only the
// tally of `onlyLength` words.
void CountWhole(Input& input, const DelimiterSet& delimiters, int onlyLength, PhraseCounter& counter,
                Progress& progress) {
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
}

int CountFiles(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  Input input;
  for (const QString& name : options.operands) {
    try {
      input.Add(name);
    } catch (const FileError& error) {
      throw NamedFailure(name, QString::fromStdString(error.what()));
    }
  }
  const ByteRange range = input.Shard(options.shardIndex, options.shardCount);
  const DelimiterSet delimiters =
      options.delimiters ? RebuildDelimiters(options.delimiters->toStdString()) : DelimiterSet::Default();
  const std::string collation = Collation::UserLocale();
  const bool partial = options.partialOut.has_value();
  PhraseCounter counter(collation);
  if (options.threads > 0) counter.SetThreads(options.threads);
  LineTable lines;
  if (!partial && options.shardCount == 1) {
    CountWhole(input, delimiters, options.phraseLength, counter, progress);
  } else {
    // A shard reads on past its range, and a partial needs its first-met positions: both
    // are counted on one thread. Lines need only the one tally they list.
    counter.BeginCount(delimiters, partial, partial ? 0 : options.phraseLength);
    const std::string total = Megabytes(range.end - range.begin);
    input.Count(counter, range, partial ? &lines : nullptr,
                [&](uint64_t done) { progress.Show("counting, " + Megabytes(done) + " of " + total); });
    counter.EndCount();
  }

  OutputFile out(partial ? *options.partialOut : QStringLiteral("-"));
  if (partial) {
    const PartialHeader header = HeaderOf(input, delimiters, collation, range);
    PartialWriter writer(header, out.Sink());
    progress.Phase("ordering the phrases");
    for (const int length : header.lengths) {
      const Tally& tally = counter.TallyOf(length);
      writer.WriteSection(tally, FirstMetPositions(tally, lines));
    }
    writer.Finish();
  } else {
    progress.Phase("ordering");
    WriteList(counter.TallyOf(options.phraseLength), options.order, !options.all, options.format,
              counter.Threads(), out.Sink());
  }
  out.Close();
  return 0;
}

// A failure of the partial `name`, PartialError or FileError, as the message names it.
template <typename Work>
void NamedAfter(const QString& name, Work&& work) {
  try {
    work();
  } catch (const PartialError& error) {
    throw NamedFailure(name, QString::fromStdString(error.what()));
  } catch (const FileError& error) {
    throw NamedFailure(name, QString::fromStdString(error.what()));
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
                  .arg(QString::fromStdString(file.name)));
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

// Every partial is read through and checked before the merge writes anything, so that a
// damaged one gives no line at all; the merge then reads them again.
int MergePartials(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  std::vector<std::unique_ptr<PartialReader>> readers;
  std::vector<PartialHeader> headers;
  std::vector<std::string> names;
  for (const QString& name : options.operands) {
    NamedAfter(name, [&] {
      readers.push_back(std::make_unique<PartialReader>(std::make_unique<PartialFileSource>(name)));
    });
    headers.push_back(readers.back()->Header());
    names.push_back(name.toStdString());
  }
  PartialHeader header;
  try {
    header = MergeHeaders(headers, names);
  } catch (const PartialError& error) {
    throw NamedFailure(options.operands[qsizetype(error.Input())], QString::fromStdString(error.what()));
  }
  const bool lines = !options.partialOut;
  header.lengths = lines ? std::vector<int>{options.phraseLength} : SharedLengths(headers);
  progress.Phase("checking the partial tallies");
  for (size_t i = 0; i < readers.size(); ++i) {
    NamedAfter(options.operands[qsizetype(i)], [&] {
      readers[i]->Check(header.lengths);
      readers[i]->Rewind();
    });
  }
  if (lines) RequireCoverage(header);

  std::vector<PartialSource> inputs;
  for (const auto& reader : readers)
    inputs.push_back([r = reader.get()](PartialEntry& e) { return r->Next(e); });
  const auto merge = [&](int length, const std::function<void(const PartialEntry&)>& take) {
    for (size_t i = 0; i < inputs.size(); ++i)
      NamedAfter(options.operands[qsizetype(i)], [&] { readers[i]->StartSection(length); });
    progress.Phase("merging the phrases of " + std::to_string(length) + " words");
    // The inputs were checked; what fails now is a partial changed since, or counts that add up past int64.
    try {
      MergeSections(inputs, take);
    } catch (const PartialError& error) {
      throw NamedFailure(options.operands[qsizetype(error.Input())], QString::fromStdString(error.what()));
    }
  };

  OutputFile out(options.partialOut.value_or(QStringLiteral("-")));
  if (options.partialOut) {
    PartialWriter writer(header, out.Sink());
    for (const int length : header.lengths) {
      merge(length, [&](const PartialEntry& e) { writer.Add(e.key, e.form, e.firstMet, e.count); });
      writer.EndSection();
    }
    writer.Finish();
  } else {
    MergedListWriter list(options.order, !options.all, options.format, out.Sink());
    merge(options.phraseLength, [&](const PartialEntry& e) { list.Take(e); });
    list.Finish();
  }
  out.Close();
  return 0;
}

}  // namespace

int RunCount(const CountOptions& options, bool stderrIsTerminal) {
  const bool showProgress = stderrIsTerminal && !options.quiet;
  return options.merge ? MergePartials(options, showProgress) : CountFiles(options, showProgress);
}
