#include "count/CountProgram.h"

#include <unistd.h>

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "count/InputText.h"
#include "count/Streams.h"
#include "count/TemporaryFiles.h"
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

// Writes the merge of `readers`, the partials `names`, to the output of `options`: its lines,
// or its partial tally with `header`.
void WriteMerge(const CountOptions& options, const QStringList& names,
                const std::vector<std::unique_ptr<PartialReader>>& readers, const PartialHeader& header,
                Progress& progress) {
  std::vector<PartialSource> inputs;
  for (const auto& reader : readers)
    inputs.push_back([r = reader.get()](PartialEntry& e) { return r->Next(e); });
  // A damaged or short partial is named in the message; which one it was is not known here.
  const auto merge = [&](int length, const std::function<void(const PartialEntry&)>& take) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const auto named = [&](const std::exception& error) {
        return NamedFailure(names[qsizetype(i)], QString::fromStdString(error.what()));
      };
      try {
        readers[i]->StartSection(length);
      } catch (const PartialError& error) {
        throw named(error);
      } catch (const FileError& error) {
        throw named(error);
      }
    }
    progress.Phase("merging the phrases of " + std::to_string(length) + " words");
    MergeSections(inputs, take);
  };

  OutputFile out(options.partialOut.value_or(options.output.value_or(QStringLiteral("-"))),
                 options.partialOut.has_value());
  if (options.partialOut) {
    PartialWriter writer(header, out.Sink());
    for (int length = 2; length <= 4; ++length) {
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
}

// The partial tally of what `counter` counted, with the first-met positions from `lines`:
// the output of --partial, or a run of a count over its memory budget.
void WritePartial(const PhraseCounter& counter, const LineTable& lines, const PartialHeader& header,
                  ByteSink sink) {
  PartialWriter writer(header, std::move(sink));
  for (int length = 2; length <= 4; ++length) {
    const Tally& tally = counter.TallyOf(length);
    writer.WriteSection(tally, FirstMetPositions(tally, lines));
  }
  writer.Finish();
}

// The runs of a count over its memory budget, in a folder of their own that goes with them.
class Runs {
 public:
  explicit Runs(const QString& tempDir) {
    auto folder = std::make_unique<TemporaryName>(QFile::encodeName(tempDir) + "/quorvane-count.XXXXXX");
    if (::mkdtemp(folder->Path()) == nullptr) {
      throw NamedFailure(tempDir, WriteFailureMessage(errno));
    }
    folder_ = QFile::decodeName(folder->Path());
    listed_.push_back(std::move(folder));
  }
  ~Runs() {
    for (const QString& name : names_) ::unlink(QFile::encodeName(name).constData());
    ::rmdir(QFile::encodeName(folder_).constData());
  }
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  // The name of a new run, listed for removal on a signal.
  const QString& Add() {
    names_ << QStringLiteral("%1/run%2.part").arg(folder_).arg(names_.size() + 1);
    listed_.push_back(std::make_unique<TemporaryName>(QFile::encodeName(names_.back())));
    return names_.back();
  }
  const QStringList& Names() const { return names_; }

 private:
  QString folder_;
  QStringList names_;
  std::vector<std::unique_ptr<TemporaryName>> listed_;
};

// About the memory an entry of a tally takes at its peak, its partial keys made, with the
// text's pages and the program's own: measured on prose, where a count in runs then peaks
// near its budget.
constexpr uint64_t BytesPerEntry = 600;

uint64_t HeldBytes(const PhraseCounter& counter) {
  uint64_t entries = 0;
  for (int length = 2; length <= 4; ++length) entries += counter.TallyOf(length).size();
  return entries * BytesPerEntry;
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
  const auto newCounter = [&] {
    auto counter = std::make_unique<PhraseCounter>(collation);
    if (options.threads > 0) counter->SetThreads(options.threads);
    return counter;
  };
  std::unique_ptr<PhraseCounter> counter = newCounter();
  LineTable lines;
  std::optional<Runs> runs;
  // A file that shrank read as zeros past its new end, which can fail the count in any way.
  const auto refuseChanged = [&] {
    if (const TextSource* file = input.ChangedFile())
      throw NamedFailure(file->Name(), QStringLiteral("The file changed while it was being read"));
  };
  try {
    if (!partial && options.shardCount == 1 && PhraseCounter::PeakMemory(input.Size()) <= options.memory) {
      CountWhole(input, delimiters, options.phraseLength, *counter, progress);
    } else {
      // A shard reads on past its range, and a partial or a run needs its first-met
      // positions: all are counted on one thread. Lines need only the one tally they list.
      // Past the memory budget, what is counted goes to a run, and a new counter goes on.
      const std::string total = Megabytes(range.end - range.begin);
      const auto full = [&] { return HeldBytes(*counter) >= options.memory; };
      // A part's entries should be a small share of the budget.
      const size_t partBytes = std::clamp<size_t>(options.memory / 256, 64 << 10, CountedPartBytes);
      for (uint64_t at = range.begin;;) {
        counter->BeginCount(delimiters, true, partial ? 0 : options.phraseLength);
        const uint64_t stopped = input.Count(
            *counter, {at, range.end}, &lines,
            [&](uint64_t done) {
              progress.Show("counting, " + Megabytes(at - range.begin + done) + " of " + total);
            },
            full, partBytes);
        counter->EndCount();
        if (stopped == range.end && !runs) break;
        if (!runs) runs.emplace(options.tempDir);
        OutputFile run(runs->Add(), true);
        progress.Phase("writing run " + std::to_string(runs->Names().size()));
        WritePartial(*counter, lines, HeaderOf(input, delimiters, collation, {at, stopped}), run.Sink());
        run.Close();
        if (stopped == range.end) break;
        at = stopped;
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
    std::vector<std::unique_ptr<PartialReader>> readers;
    for (const QString& name : runs->Names())
      readers.push_back(std::make_unique<PartialReader>(std::make_unique<PartialFileSource>(name)));
    WriteMerge(options, runs->Names(), readers, HeaderOf(input, delimiters, collation, range), progress);
    return 0;
  }
  OutputFile out(partial ? *options.partialOut : options.output.value_or(QStringLiteral("-")), partial);
  if (partial) {
    progress.Phase("ordering the phrases");
    WritePartial(*counter, lines, HeaderOf(input, delimiters, collation, range), out.Sink());
  } else {
    progress.Phase("ordering");
    WriteList(counter->TallyOf(options.phraseLength), options.order, !options.all, options.format,
              counter->Threads(), out.Sink());
  }
  out.Close();
  return 0;
}

int MergePartials(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  std::vector<std::unique_ptr<PartialReader>> readers;
  std::vector<PartialHeader> headers;
  std::vector<std::string> names;
  for (const QString& name : options.operands) {
    try {
      readers.push_back(std::make_unique<PartialReader>(std::make_unique<PartialFileSource>(name)));
    } catch (const std::exception& error) {
      throw NamedFailure(name, QString::fromStdString(error.what()));
    }
    headers.push_back(readers.back()->Header());
    names.push_back(name.toStdString());
  }
  PartialHeader header;
  try {
    header = MergeHeaders(headers, names);
  } catch (const PartialError& error) {
    throw NamedFailure(options.operands[qsizetype(error.Input())], QString::fromStdString(error.what()));
  }
  WriteMerge(options, options.operands, readers, header, progress);
  return 0;
}

}  // namespace

int RunCount(const CountOptions& options, bool stderrIsTerminal) {
  const bool showProgress = stderrIsTerminal && !options.quiet;
  return options.merge ? MergePartials(options, showProgress) : CountFiles(options, showProgress);
}
