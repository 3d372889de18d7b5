#include "CountProgram.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Collation.h"
#include "InputText.h"
#include "ListFormats.h"
#include "PartialTally.h"
#include "PhraseCounter.h"
#include "Summary.h"
#include "TextFileReader.h"

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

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

int OpenOutput(const QString& name) {
  if (name == u"-") return STDOUT_FILENO;
  const QByteArray path = QFile::encodeName(name);
  int fd;
  do fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    throw NamedFailure(name, QString::fromStdString(FileErrorMessage(code, code != ENOENT)));
  }
  return fd;
}

// Prints rows of (phrase, count) in the chosen format.
class ListPrinter {
 public:
  ListPrinter(BlockWriter& out, ListFormat format) : out_(out), format_(format) {
    out_.Buffer() += ListHeader(format_);
  }
  void Row(std::string_view phrase, int64_t count) {
    AppendListLine(format_, phrase, count, out_.Buffer());
    out_.MaybeFlush();
  }

 private:
  BlockWriter& out_;
  ListFormat format_;
};

// Prints the entries of a merge (`merge` runs it, handing each entry to its argument) as a
// summary would list them.
void PrintMerged(const std::function<void(const std::function<void(const PartialEntry&)>&)>& merge,
                 const CountOptions& options, BlockWriter& out) {
  ListPrinter printer(out, options.format);
  const auto shown = [&](const PartialEntry& e) { return options.all || e.count > 1; };
  if (options.order == SortOrder::Alpha) {
    merge([&](const PartialEntry& e) {
      if (shown(e)) printer.Row(e.form, e.count);
    });
    return;
  }
  std::vector<std::pair<std::string, int64_t>> rows;
  merge([&](const PartialEntry& e) {
    if (shown(e)) rows.emplace_back(e.form, e.count);
  });
  // Stable, so entries of equal count stay in ascending phrase order, as in a summary.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [phrase, count] : rows) printer.Row(phrase, count);
}

const Tally& TallyOfLength(const PhraseCounter& counter, int length) {
  return length == 2 ? counter.Tally2() : length == 3 ? counter.Tally3() : counter.Tally4();
}

void PrintTally(const Tally& tally, const CountOptions& options, BlockWriter& out) {
  ListPrinter printer(out, options.format);
  std::string phrase;
  for (const uint32_t entry : SummaryOrder(tally, options.order, !options.all)) {
    phrase.clear();
    tally.AppendEntryPhrase(entry, phrase);
    printer.Row(phrase, tally.EntryCount(entry));
  }
}

PartialHeader HeaderOf(Input& input, const DelimiterSet& delimiters, const std::string& collation,
                       const ByteRange& range) {
  PartialHeader header;
  header.delimiters = delimiters.Members();
  header.collation = collation;
  for (size_t i = 0; i < input.FileCount(); ++i) {
    header.files.push_back({Utf8(input.File(i).Name()), input.File(i).Bytes().size()});
  }
  if (range.begin < range.end) header.ranges.push_back(range);
  return header;
}

// The section of `length`-word phrases, ordered with `collation`.
PartialSectionEncoder EncodeSection(const PhraseCounter& counter, int length, const LineTable& lines,
                                    const Collation& collation) {
  const Tally& tally = TallyOfLength(counter, length);
  const Tally::KeyedOrder order = tally.OrderedWithKeys(&collation);
  // Positions by entry number, which is the order they were met in: one walk of the lines.
  std::vector<TextPosition> positions(tally.size());
  size_t hint = 0;
  for (uint32_t entry = 0; entry < tally.size(); ++entry)
    positions[entry] = lines.Find(tally.FirstMet(entry), hint);
  PartialSectionEncoder section;
  std::string form;
  for (size_t i = 0; i < order.entries.size(); ++i) {
    const uint32_t entry = order.entries[i];
    form.clear();
    tally.AppendEntryPhrase(entry, form);
    section.Add(order.Key(i), form, positions[entry], tally.EntryCount(entry));
  }
  return section;
}

// Writes the partial tally of `counter`; unless `threads` is 1, its three sections are made
// at once, each on a thread with a collator of its own.
void WritePartial(const PhraseCounter& counter, const LineTable& lines, const PartialHeader& header,
                  int threads, BlockWriter& out, Progress& progress) {
  out.Buffer() += EncodePartialHeader(header);
  progress.Phase("ordering the phrases");
  std::vector<std::future<PartialSectionEncoder>> sections;
  for (int length = 2; length <= 4; ++length) {
    sections.push_back(std::async(threads == 1 ? std::launch::deferred : std::launch::async, [&, length] {
      const Collation collation(header.collation);
      return EncodeSection(counter, length, lines, collation);
    }));
  }
  for (auto& made : sections) {
    const PartialSectionEncoder section = made.get();
    out.Buffer() += section.Prefix();
    out.Write(section.Entries());
  }
  out.Buffer() += PartialTrailer();
}

// How many parts to count the range in at once: as many as --threads says, else one a core
// but none under a megabyte. Only with --all: parts must order all their phrases to merge
// them, while one count orders only the repeated ones, which is faster than all on many cores.
int PartsFor(const ByteRange& range, const CountOptions& options) {
  if (!options.all) return 1;
  if (options.threads > 0) return options.threads;
  const uint64_t byMegabyte = std::max<uint64_t>(1, (range.end - range.begin) >> 20);
  return int(std::min<uint64_t>(std::max(1u, std::thread::hardware_concurrency()), byMegabyte));
}

// Counts `range` in `parts` parts on as many threads, each part a shard of its own with its
// own counter, and merges their tallies of one length as partial tallies merge. The parts
// are in text order, so a part's number orders the forms first met in them.
void PrintInParts(Input& input, const ByteRange& range, const DelimiterSet& delimiters,
                  const std::string& collation, int parts, const CountOptions& options, BlockWriter& out,
                  Progress& progress) {
  for (size_t i = 0; i < input.FileCount(); ++i) input.File(i).Layout();  // before the threads read it
  struct Part {
    std::unique_ptr<PhraseCounter> counter;
    Tally::KeyedOrder order;
    std::exception_ptr failure;
  };
  std::vector<Part> results(static_cast<size_t>(parts));
  std::atomic<uint64_t> done{0};
  std::atomic<int> finished{0};
  std::mutex mutex;
  std::condition_variable allFinished;
  std::vector<std::thread> threads;
  for (int i = 0; i < parts; ++i) {
    threads.emplace_back([&, i] {
      Part& part = results[size_t(i)];
      try {
        const ByteRange mine = input.Split(range, i + 1, parts);
        part.counter = std::make_unique<PhraseCounter>(collation);
        part.counter->BeginCount(delimiters, false, options.phraseLength);
        uint64_t reported = 0;
        input.Count(*part.counter, mine, nullptr,
                    [&](uint64_t bytes) { done += bytes - std::exchange(reported, bytes); });
        part.counter->EndCount();
        part.order = TallyOfLength(*part.counter, options.phraseLength).OrderedWithKeys();
      } catch (...) {
        part.failure = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      ++finished;
      allFinished.notify_one();
    });
  }
  const std::string total = Megabytes(range.end - range.begin);
  {
    std::unique_lock lock(mutex);
    while (!allFinished.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished == parts; })) {
      progress.Show("counting, " + Megabytes(done) + " of " + total);
    }
  }
  for (std::thread& thread : threads) thread.join();
  for (const Part& part : results) {
    if (part.failure) std::rethrow_exception(part.failure);
  }

  progress.Phase("merging");
  std::vector<PartialSource> sources;
  for (size_t i = 0; i < results.size(); ++i) {
    sources.push_back(
        [&part = results[i], i, length = options.phraseLength, next = size_t(0)](PartialEntry& e) mutable {
          if (next == part.order.entries.size()) return false;
          const Tally& tally = TallyOfLength(*part.counter, length);
          const uint32_t entry = part.order.entries[next];
          e.key.assign(part.order.Key(next));
          e.form.clear();
          tally.AppendEntryPhrase(entry, e.form);
          e.firstMet = {0, i, 0};
          e.count = tally.EntryCount(entry);
          ++next;
          return true;
        });
  }
  PrintMerged([&](const auto& take) { MergeSections(sources, take); }, options, out);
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
  // A partial tally is counted on one thread, for the positions of its first-met forms; its
  // three lengths are ordered on threads of their own.
  const int parts = partial ? 1 : PartsFor(range, options);
  const QString outName = partial ? *options.partialOut : QStringLiteral("-");
  const auto openOutput = [&] { return BlockWriter(OpenOutput(outName), outName); };

  if (parts > 1) {
    BlockWriter out = openOutput();
    PrintInParts(input, range, delimiters, collation, parts, options, out, progress);
    out.Close();
    return 0;
  }
  PhraseCounter counter(collation);
  LineTable lines;
  // Lines need only the one tally they list; a partial holds all three.
  counter.BeginCount(delimiters, partial, partial ? 0 : options.phraseLength);
  const std::string total = Megabytes(range.end - range.begin);
  input.Count(counter, range, partial ? &lines : nullptr,
              [&](uint64_t done) { progress.Show("counting, " + Megabytes(done) + " of " + total); });
  counter.EndCount();

  BlockWriter out = openOutput();
  if (partial) {
    WritePartial(counter, lines, HeaderOf(input, delimiters, collation, range), options.threads, out,
                 progress);
  } else {
    progress.Phase("ordering");
    PrintTally(TallyOfLength(counter, options.phraseLength), options, out);
  }
  out.Close();
  return 0;
}

// Opens a partial tally for reading; "-" is standard input. Reads wait for a pipe's writer.
int OpenPartial(const QString& name) {
  const int fd = name == u"-" ? ::dup(STDIN_FILENO) : OpenTextFile(name);
  if (fd < 0) throw FileError(errno, FileErrorMessage(errno, true), name);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int MergePartials(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  std::vector<std::unique_ptr<PartialReader>> readers;
  std::vector<PartialHeader> headers;
  std::vector<std::string> names;
  for (const QString& name : options.operands) {
    try {
      readers.push_back(std::make_unique<PartialReader>(OpenPartial(name)));
    } catch (const std::exception& error) {
      throw NamedFailure(name, QString::fromStdString(error.what()));
    }
    headers.push_back(readers.back()->Header());
    names.push_back(Utf8(name));
  }
  PartialHeader header;
  try {
    header = MergeHeaders(headers, names);
  } catch (const PartialError& error) {
    throw NamedFailure(options.operands[qsizetype(error.Input())], QString::fromStdString(error.what()));
  }
  std::vector<PartialSource> inputs;
  for (const auto& reader : readers)
    inputs.push_back([r = reader.get()](PartialEntry& e) { return r->Next(e); });
  // A damaged or short partial is named in the message; which one it was is not known here.
  const auto merge = [&](int length, const std::function<void(const PartialEntry&)>& take) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      try {
        readers[i]->StartSection(length);
      } catch (const PartialError& error) {
        throw NamedFailure(options.operands[qsizetype(i)], QString::fromStdString(error.what()));
      }
    }
    progress.Phase("merging the phrases of " + std::to_string(length) + " words");
    MergeSections(inputs, take);
  };

  const QString outName = options.partialOut.value_or(QStringLiteral("-"));
  BlockWriter out(OpenOutput(outName), outName);
  if (options.partialOut) {
    out.Buffer() += EncodePartialHeader(header);
    for (int length = 2; length <= 4; ++length) {
      PartialSectionEncoder section;
      merge(length, [&](const PartialEntry& e) { section.Add(e.key, e.form, e.firstMet, e.count); });
      out.Buffer() += section.Prefix();
      out.Write(section.Entries());
    }
    out.Buffer() += PartialTrailer();
  } else {
    PrintMerged([&](const auto& take) { merge(options.phraseLength, take); }, options, out);
  }
  out.Close();
  return 0;
}

}  // namespace

BlockWriter::BlockWriter(int fd, const QString& name)
    : fd_(fd), name_(name == u"-" ? QStringLiteral("standard output") : name) {}

BlockWriter::~BlockWriter() {
  if (fd_ != STDOUT_FILENO) ::close(fd_);  // after a failure; Close() has done it otherwise
}

void BlockWriter::Close() {
  Flush();
  if (fd_ == STDOUT_FILENO) return;
  const int result = ::close(std::exchange(fd_, STDOUT_FILENO));
  if (result != 0) throw NamedFailure(name_, QString::fromStdString(FileErrorMessage(errno, true)));
}

void BlockWriter::Flush() {
  WriteAll(buffer_);
  buffer_.clear();
}

void BlockWriter::Write(std::string_view bytes) {
  Flush();
  WriteAll(bytes);
}

void BlockWriter::WriteAll(std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written >= 0) {
      rest.remove_prefix(size_t(written));
    } else if (errno == EPIPE) {
      throw OutputClosed();
    } else if (errno != EINTR) {
      throw NamedFailure(name_, QString::fromStdString(FileErrorMessage(errno, true)));
    }
  }
}

int RunCount(const CountOptions& options, bool stderrIsTerminal) {
  const bool showProgress = stderrIsTerminal && !options.quiet;
  return options.merge ? MergePartials(options, showProgress) : CountFiles(options, showProgress);
}
