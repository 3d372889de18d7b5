#include "CountProgram.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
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
  void Show(const std::string& what) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rquorvane-count: %s\033[K", what.c_str());
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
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

void CloseOutput(int fd, const QString& name) {
  if (fd != STDOUT_FILENO && ::close(fd) != 0) {
    throw NamedFailure(name, QString::fromStdString(FileErrorMessage(errno, true)));
  }
}

// Prints rows of (phrase, count) in the chosen format.
class ListPrinter {
 public:
  ListPrinter(BlockWriter& out, ListFormat format) : out_(out), format_(format) {
    AppendListHeader(out_.Buffer(), format_);
  }
  void Row(std::string_view phrase, int64_t count) {
    AppendListRow(out_.Buffer(), format_, phrase, count);
    out_.MaybeFlush();
  }

 private:
  BlockWriter& out_;
  ListFormat format_;
};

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

void WritePartial(const PhraseCounter& counter, const LineTable& lines, const PartialHeader& header,
                  BlockWriter& out, Progress& progress) {
  out.Buffer() += EncodePartialHeader(header);
  std::string form;
  for (int length = 2; length <= 4; ++length) {
    progress.Show("ordering the phrases of " + std::to_string(length) + " words");
    const Tally& tally = TallyOfLength(counter, length);
    const Tally::KeyedOrder order = tally.OrderedWithKeys();
    // Positions by entry number, which is the order they were met in: one walk of the lines.
    std::vector<TextPosition> positions(tally.size());
    size_t hint = 0;
    for (uint32_t entry = 0; entry < tally.size(); ++entry)
      positions[entry] = lines.Find(tally.FirstMet(entry), hint);
    PartialSectionEncoder section;
    for (size_t i = 0; i < order.entries.size(); ++i) {
      const uint32_t entry = order.entries[i];
      form.clear();
      tally.AppendEntryPhrase(entry, form);
      section.Add(order.Key(i), form, positions[entry], tally.EntryCount(entry));
    }
    out.Buffer() += section.Prefix();
    out.Write(section.Entries());
  }
  out.Buffer() += PartialTrailer();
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
  PhraseCounter counter(collation);
  const bool partial = options.partialOut.has_value();
  LineTable lines;
  // Lines need only the one tally they list; a partial holds all three.
  counter.BeginCount(delimiters, partial, partial ? 0 : options.phraseLength);
  const std::string total = Megabytes(range.end - range.begin);
  input.Count(counter, range, partial ? &lines : nullptr,
              [&](uint64_t done) { progress.Show("counting, " + Megabytes(done) + " of " + total); });
  counter.EndCount();

  const QString outName = partial ? *options.partialOut : QStringLiteral("-");
  const int fd = OpenOutput(outName);
  BlockWriter out(fd, outName == u"-" ? QStringLiteral("standard output") : outName);
  if (partial) {
    WritePartial(counter, lines, HeaderOf(input, delimiters, collation, range), out, progress);
  } else {
    progress.Show("ordering");
    PrintTally(TallyOfLength(counter, options.phraseLength), options, out);
  }
  out.Flush();
  CloseOutput(fd, outName);
  return 0;
}

int MergePartials(const CountOptions& options, bool showProgress) {
  Progress progress(showProgress);
  std::vector<std::unique_ptr<PartialReader>> readers;
  std::vector<PartialHeader> headers;
  std::vector<std::string> names;
  for (const QString& name : options.operands) {
    try {
      readers.push_back(std::make_unique<PartialReader>(OpenTextFile(name)));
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
  std::vector<PartialReader*> inputs;
  for (const auto& reader : readers) inputs.push_back(reader.get());
  // A damaged or short partial is named in the message; which one it was is not known here.
  const auto merge = [&](int length, const std::function<void(const PartialEntry&)>& take) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      try {
        inputs[i]->StartSection(length);
      } catch (const PartialError& error) {
        throw NamedFailure(options.operands[qsizetype(i)], QString::fromStdString(error.what()));
      }
    }
    progress.Show("merging the phrases of " + std::to_string(length) + " words");
    MergeSections(inputs, take);
  };

  const QString outName = options.partialOut.value_or(QStringLiteral("-"));
  const int fd = OpenOutput(outName);
  BlockWriter out(fd, outName == u"-" ? QStringLiteral("standard output") : outName);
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
    ListPrinter printer(out, options.format);
    const auto shown = [&](const PartialEntry& e) { return options.all || e.count > 1; };
    if (options.order == SortOrder::Alpha) {
      merge(options.phraseLength, [&](const PartialEntry& e) {
        if (shown(e)) printer.Row(e.form, e.count);
      });
    } else {
      std::vector<std::pair<std::string, int64_t>> rows;
      merge(options.phraseLength, [&](const PartialEntry& e) {
        if (shown(e)) rows.emplace_back(e.form, e.count);
      });
      // Stable, so entries of equal count stay in ascending phrase order, as in a summary.
      std::stable_sort(rows.begin(), rows.end(),
                       [](const auto& a, const auto& b) { return a.second > b.second; });
      for (const auto& [phrase, count] : rows) printer.Row(phrase, count);
    }
  }
  out.Flush();
  CloseOutput(fd, outName);
  return 0;
}

}  // namespace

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
