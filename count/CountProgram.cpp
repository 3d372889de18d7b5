#include "count/CountProgram.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "count/InputText.h"
#include "engine/Collation.h"
#include "engine/ListFormats.h"
#include "engine/PartialTally.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "textfile/TextFileReader.h"

using namespace quorvane;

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

// Prints the lines of `tally`, made a block of entries on each of `threads` threads at
// once and written in order.
void PrintTally(const Tally& tally, const CountOptions& options, int threads, BlockWriter& out) {
  constexpr size_t BlockEntries = size_t(1) << 16;
  const std::vector<uint32_t> entries = SummaryOrder(tally, options.order, !options.all);
  const auto makeBlock = [&](size_t begin, std::string& block) {
    block.clear();
    std::string phrase;
    for (size_t i = begin; i < std::min(begin + BlockEntries, entries.size()); ++i) {
      phrase.clear();
      tally.AppendEntryPhrase(entries[i], phrase);
      AppendListLine(options.format, phrase, tally.EntryCount(entries[i]), block);
    }
  };
  out.Buffer() += ListHeader(options.format);
  std::vector<std::string> blocks(size_t(std::max(threads, 1)));
  for (size_t from = 0; from < entries.size(); from += blocks.size() * BlockEntries) {
    std::vector<std::future<void>> making;
    for (size_t t = 0; t < blocks.size() && from + t * BlockEntries < entries.size(); ++t)
      making.push_back(
          std::async(std::launch::async, makeBlock, from + t * BlockEntries, std::ref(blocks[t])));
    for (size_t t = 0; t < making.size(); ++t) {
      making[t].get();
      out.Write(blocks[t]);
    }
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

// The section of `length`-word phrases.
PartialSectionEncoder EncodeSection(const PhraseCounter& counter, int length, const LineTable& lines) {
  const Tally& tally = TallyOfLength(counter, length);
  const Tally::KeyedOrder order = tally.OrderedWithKeys();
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

// Writes the partial tally of `counter`, each length ordered on the counter's threads.
void WritePartial(const PhraseCounter& counter, const LineTable& lines, const PartialHeader& header,
                  BlockWriter& out, Progress& progress) {
  out.Buffer() += EncodePartialHeader(header);
  progress.Phase("ordering the phrases");
  for (int length = 2; length <= 4; ++length) {
    const PartialSectionEncoder section = EncodeSection(counter, length, lines);
    out.Buffer() += section.Prefix();
    out.Write(section.Entries());
  }
  out.Buffer() += PartialTrailer();
}

// Counts the whole input on the counter's threads, as the window counts its text; only the
// tally of `onlyLength` words.
void CountWhole(Input& input, const DelimiterSet& delimiters, int onlyLength, PhraseCounter& counter,
                Progress& progress) {
  const std::string total = Megabytes(input.Size());
  const std::vector<QByteArray> texts = input.CountedTexts(
      counter.Threads, [&](uint64_t done) { progress.Show("reading, " + Megabytes(done) + " of " + total); });
  std::vector<std::string_view> views;
  for (const QByteArray& text : texts) views.emplace_back(text.constData(), size_t(text.size()));
  CountControl control;
  auto counting =
      std::async(std::launch::async, [&] { counter.CountPhrases(views, delimiters, &control, onlyLength); });
  while (counting.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const uint64_t all = std::max<uint64_t>(control.total, 1);
    progress.Show("counting, " + std::to_string(control.done * 100 / all) + "%");
  }
  counting.get();
}

int CountFiles(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  Input input;
  for (const QString& name : options.operands) {
    try {
      input.Add(name);
    } catch (const std::runtime_error& error) {  // a file's or a document's
      throw NamedFailure(name, QString::fromStdString(error.what()));
    }
  }
  const ByteRange range = input.Shard(options.shardIndex, options.shardCount);
  const DelimiterSet delimiters =
      options.delimiters ? RebuildDelimiters(options.delimiters->toStdString()) : DelimiterSet::Default();
  const std::string collation = Collation::UserLocale();
  const bool partial = options.partialOut.has_value();
  const QString outName = partial ? *options.partialOut : QStringLiteral("-");
  PhraseCounter counter(collation);
  counter.Threads = options.threads > 0 ? options.threads : HardwareThreads();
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

  BlockWriter out(OpenOutput(outName), outName);
  if (partial) {
    WritePartial(counter, lines, HeaderOf(input, delimiters, collation, range), out, progress);
  } else {
    progress.Phase("ordering");
    PrintTally(TallyOfLength(counter, options.phraseLength), options, counter.Threads, out);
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
