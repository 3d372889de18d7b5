/*
 * Turns the command line into a CountOptions, or throws UsageError with the reason. ParseOptions
 * goes through the arguments once from left to right, handing values to small parsers that check
 * each one alone; only then does it check choices against each other and fill in the defaults for
 * memory, temporary folder and input. Of two settings for the same field, the later wins.
 * RefuseOutputAmongInputs is a separate step, since it looks at the file system and needs the
 * operands to be complete.
 */
#include "count/Options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <limits>

#include "count/Messages.h"
#include "engine/Delimiters.h"

using namespace quorvane;

namespace {

// Both bounds are inclusive. Text that is empty, not a number or too large for an int fails in
// toInt and gets the same message as a number out of range.
int ParseInt(const QString& option, const QString& value, int lowest, int highest) {
  bool ok = false;
  const int number = value.toInt(&ok);
  if (!ok || number < lowest || number > highest) {
    // Passing both texts to one arg() call fills the markers in a single pass, so a value that
    // itself contains %2 is shown as typed.
    throw UsageError(QStringLiteral("invalid value '%1' for %2").arg(value, option).toStdString());
  }
  return number;
}

template <class T>
T ParseChoice(const QString& option, const QString& value,
              std::initializer_list<std::pair<const char*, T>> choices) {
  // Names must match exactly, case included; the first match is returned.
  for (const auto& [name, choice] : choices) {
    if (value == QLatin1String(name)) return choice;
  }
  throw UsageError(QStringLiteral("invalid value '%1' for %2").arg(value, option).toStdString());
}

// A size in bytes, with K, M, G or T for their powers of 1024: "4G", "500M".
uint64_t ParseSize(const QString& option, const QString& value) {
  static const QString units = QStringLiteral("KMGT");
  // The position in "KMGT" gives the power of 1024: for 4G the unit is 2, the shift 30 and the
  // result 4294967296. Lower-case letters work too, and without a unit the number is plain bytes.
  const qsizetype unit = value.isEmpty() ? -1 : units.indexOf(value.back().toUpper());
  bool ok = false;
  const qulonglong number = (unit < 0 ? value : value.chopped(1)).toULongLong(&ok);
  const int shift = unit < 0 ? 0 : 10 * int(unit + 1);
  // Comparing with the shifted-down maximum catches overflow before the shift can lose bits: with
  // T the largest number accepted is 16777215. Zero is refused because ParseOptions reads a memory
  // of 0 as not given.
  if (!ok || number == 0 || number > (UINT64_MAX >> shift)) {
    throw UsageError(QStringLiteral("invalid value '%1' for %2: give a size such as 500M or 4G")
                         .arg(value, option)
                         .toStdString());
  }
  return uint64_t(number) << shift;
}

void ParseShard(CountOptions& options, const QString& value) {
  const qsizetype slash = value.indexOf(u'/');
  bool indexOk = false;
  bool countOk = false;
  // Without a slash both flags stay false, so the check below refuses the value. A second slash,
  // as in 1/2/3, leaves "2/3" as the count, which is no number.
  const int index = slash < 0 ? 0 : value.left(slash).toInt(&indexOk);
  const int count = slash < 0 ? 0 : value.mid(slash + 1).toInt(&countOk);
  if (!indexOk || !countOk || count < 1 || index < 1 || index > count) {
    throw UsageError(
        QStringLiteral("invalid value '%1' for --shard: give I/N with 1 <= I <= N").arg(value).toStdString());
  }
  // Index and count are stored only once both have passed, so they always fit together as 1 <= I
  // <= N.
  options.shardIndex = index;
  options.shardCount = count;
}

// --order: alpha, count, or a measure of association.
void ParseOrder(CountOptions& options, const QString& value) {
  using Measure = AssociationMeasure;
  // alpha and count both give an empty measure here; the text itself tells them apart further
  // down.
  const std::optional<Measure> measure = ParseChoice(QStringLiteral("--order"), value,
                                                     {std::pair{"alpha", std::optional<Measure>()},
                                                      {"count", std::optional<Measure>()},
                                                      {"ll", std::optional(Measure::LogLikelihood)},
                                                      {"mi", std::optional(Measure::MutualInformation)},
                                                      {"t", std::optional(Measure::TScore)},
                                                      {"dice", std::optional(Measure::Dice)}});
  if (measure) {
    options.order = SortOrder::Association;
    options.measure = *measure;
  } else {
    options.order = value == u"count" ? SortOrder::DescendingCount : SortOrder::Alpha;
  }
}

// The choices that only a count of FILEs can make.
void CheckListChoices(const CountOptions& options) {
  if (options.stats && options.format == ListFormat::Text)
    throw UsageError("--stats needs --format tsv, csv or jsonl");
  if (options.stats && options.operands.size() > 1 && options.shardCount > 1)
    throw UsageError("--stats with several FILEs cannot be used with --shard");
  // What follows applies to --merge alone, where the counts come from partial tallies and not from
  // FILEs.
  if (!options.merge) return;
  if (options.phraseLength == 1) throw UsageError("-n 1 cannot be used with --merge");
  if (options.order == SortOrder::Association)
    throw UsageError("--order by association cannot be used with --merge");
  // A minimum of 1 or 2 is still accepted with --merge, so --all works there; 3 and above is
  // refused.
  if (options.minCount > 2 || options.top > 0 || options.stats)
    throw UsageError("--min-count above 2, --top and --stats cannot be used with --merge");
}

// Refuses an option given where it changes nothing, so that no one believes it did.
void RefuseWith(const QStringList& given, const char* mode, const char* why,
                std::initializer_list<const char*> options) {
  // Looks at the names given and not at the values, so -n 2 is refused with --partial even though
  // 2 is the default. A listed name matches only as it was spelled, so an option with two
  // spellings would have to be listed under both.
  for (const char* option : options) {
    if (given.contains(QLatin1String(option))) {
      throw UsageError(QStringLiteral("%1 has no effect with %2: %3").arg(option, mode, why).toStdString());
    }
  }
}

}  // namespace

// The arguments are kept as bytes until their use is known, because a file name need not be valid
// UTF-8. `stdinIsTerminal` matters only when no input is named.
CountOptions ParseOptions(const QByteArrayList& arguments, bool stdinIsTerminal) {
  CountOptions options;
  QStringList given;  // the options met, as they were named
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QByteArray& raw = arguments[i];
    // A lone - is an operand, and so is everything after --, a second -- included.
    if (optionsEnded || raw == "-" || !raw.startsWith('-')) {
      options.operands << raw;
      continue;
    }
    if (raw == "--") {
      optionsEnded = true;
      continue;
    }
    const QString argument = QString::fromUtf8(raw);
    QString name = argument;
    std::optional<QByteArray> inlineValue;
    if (raw.startsWith("--")) {
      // Splits at the first '=' only, so --output=a=b has the value a=b.
      const qsizetype equals = raw.indexOf('=');
      if (equals > 0) {
        name = QString::fromUtf8(raw.left(equals));
        inlineValue = raw.mid(equals + 1);
      }
    } else if ((raw.startsWith("-n") || raw.startsWith("-o")) && raw.size() > 2) {
      // Short options with their value attached: -n3 or -oFILE. Nothing is stripped, so -n=3 has
      // the value "=3" and is refused as a number. A bare -n or -o takes the next argument
      // instead.
      name = QString::fromUtf8(raw.left(2));
      inlineValue = raw.mid(2);
    }
    // File names stay the bytes given; other values are text.
    const auto rawValue = [&]() -> QByteArray {
      // An inline value counts even when empty: --temp-dir= does not take the next argument, and
      // the default folder is filled in later.
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) {
        throw UsageError(QStringLiteral("option %1 needs a value").arg(name).toStdString());
      }
      // Moves the loop's own index past the value, so an option must ask for its value no more
      // than once. The next argument is taken whatever it looks like: "-o -" works, while "-n
      // --all" fails because --all is no number.
      return arguments[++i];
    };
    const auto value = [&] { return QString::fromUtf8(rawValue()); };
    const auto flag = [&](bool& target) {
      // Refuses --quiet=no and the like, which would otherwise switch the flag on.
      if (inlineValue) throw UsageError(QStringLiteral("option %1 takes no value").arg(name).toStdString());
      target = true;
    };
    // Recorded without any attached value, so -n3 is found as -n by RefuseWith.
    given << name;

    if (name == u"-n") {
      options.phraseLength = ParseInt(name, value(), 1, 4);
    } else if (name == u"--order") {
      ParseOrder(options, value());
    } else if (name == u"--all") {
      // --all has no field of its own; the local only serves flag's check for a value. It sets the
      // same minimum as --min-count.
      bool all = false;
      flag(all);
      options.minCount = 1;
    } else if (name == u"--min-count") {
      options.minCount = ParseInt(name, value(), 1, std::numeric_limits<int>::max());
    } else if (name == u"--top") {
      options.top = size_t(ParseInt(name, value(), 1, std::numeric_limits<int>::max()));
    } else if (name == u"--stats") {
      flag(options.stats);
    } else if (name == u"--delimiters") {
      options.delimiters = value();
    } else if (name == u"--format") {
      options.format = ParseChoice(name, value(),
                                   {std::pair{"lines", ListFormat::Text},
                                    {"tsv", ListFormat::Tsv},
                                    {"csv", ListFormat::Csv},
                                    {"jsonl", ListFormat::Jsonl}});
    } else if (name == u"--threads") {
      options.threads = ParseInt(name, value(), 1, 1 << 16);
    } else if (name == u"--shard") {
      ParseShard(options, value());
    } else if (name == u"--partial") {
      // Read with rawValue because it names a file: going through QString would change bytes that
      // are not UTF-8.
      options.partialOut = rawValue();
    } else if (name == u"--merge") {
      flag(options.merge);
    } else if (name == u"-o" || name == u"--output") {
      options.output = rawValue();
    } else if (name == u"--memory") {
      options.memory = ParseSize(name, value());
    } else if (name == u"--temp-dir") {
      options.tempDir = value();
    } else if (name == u"--quiet") {
      flag(options.quiet);
    } else if (name == u"--files-from") {
      options.filesFrom = rawValue();
    } else if (name == u"-0") {
      flag(options.nulSeparated);
    } else if (name == u"--encoding") {
      // auto maps to an empty optional, which leaves the choice of encoding to the bytes of each
      // file.
      options.encoding = ParseChoice(name, value(),
                                     {std::pair{"auto", std::optional<TextEncoding>()},
                                      {"utf-8", std::optional(TextEncoding::Utf8)},
                                      {"utf-16le", std::optional(TextEncoding::Utf16LE)},
                                      {"utf-16be", std::optional(TextEncoding::Utf16BE)},
                                      {"windows-1252", std::optional(TextEncoding::Windows1252)}});
    } else if (name == u"--verbose") {
      flag(options.verbose);
    } else if (name == u"--help" || name == u"-h") {
      flag(options.help);
    } else if (name == u"--version" || name == u"-V") {
      flag(options.version);
    } else {
      throw UsageError(QStringLiteral("unknown option %1").arg(name).toStdString());
    }
  }
  // Returns before the cross-checks, so --help works beside options that clash, and before the
  // defaults, so memory and tempDir may still be unset. An unknown option or a bad value anywhere
  // on the line has already thrown by now.
  if (options.help || options.version) return options;
  // A shard of 1/1 is the whole input and passes.
  if (options.merge && options.shardCount > 1) throw UsageError("--shard cannot be used with --merge");
  CheckListChoices(options);
  if (options.output && options.partialOut) throw UsageError("-o cannot be used with --partial");
  // Filled in only when not given, so the system is not asked for its free memory needlessly.
  if (options.memory == 0) options.memory = DefaultMemory();
  if (options.tempDir.isEmpty()) options.tempDir = DefaultTempDir();
  if (options.partialOut) {
    RefuseWith(given, "--partial", "a partial tally holds every length, unordered and unfiltered",
               {"-n", "--order", "--format", "--all"});
  }
  if (options.merge) {
    RefuseWith(given, "--merge", "the partial tallies keep the delimiters they were counted with",
               {"--delimiters"});
    RefuseWith(given, "--merge", "the partial tallies hold text already decoded", {"--encoding"});
  }
  if (options.nulSeparated && !options.filesFrom) throw UsageError("-0 needs --files-from");
  // With --files-from the operands may stay empty here, as the names come from the list. Otherwise
  // standard input stands in, except for --merge, which needs its tallies named, and on a
  // terminal, where the program would sit waiting for typed text.
  if (options.operands.isEmpty() && !options.filesFrom) {
    if (options.merge) throw UsageError("--merge needs at least one partial tally");
    if (stdinIsTerminal) throw UsageError("no FILE given, and standard input is a terminal");
    options.operands << "-";
  }
  return options;
}

namespace {

// The file `name` names, "-" standard input; nullopt when it cannot be looked at.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const QByteArray& name, bool input) {
  // Device and inode together identify a file whatever path leads to it, so a symbolic link, a
  // hard link or ./a for a compares equal.
  struct stat info {};
  // As an input, - is looked up through its descriptor, so a file redirected to standard input is
  // recognised. As an output, - has no identity here and gives nullopt.
  const int result =
      name == "-" ? (input ? ::fstat(STDIN_FILENO, &info) : -1) : ::stat(name.constData(), &info);
  if (result != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

uint64_t DefaultMemory() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (meminfo.open(QIODevice::ReadOnly)) {
    // Reads until readLine returns nothing, since files under /proc report a size of zero. A blank
    // line still holds its line end and does not stop the loop.
    for (QByteArray line; !(line = meminfo.readLine()).isEmpty();) {
      if (!line.startsWith("MemAvailable:")) continue;
      bool ok = false;
      // 13 is the length of "MemAvailable:". From "MemAvailable:  8000000 kB" the steps leave
      // "8000000 kB", then "8000000".
      const uint64_t kilobytes = line.mid(13).trimmed().chopped(2).trimmed().toULongLong(&ok);  // "... kB"
      // Half of what is available, in bytes: 8000000 kB gives 4096000000.
      if (ok && kilobytes > 0) return kilobytes * 1024 / 2;
    }
  }
  // 4 GiB when the file cannot be opened or has no usable line.
  return uint64_t(4) << 30;
}

QString DefaultTempDir() {
  // An empty TMPDIR is treated like one that is not set.
  const QString set = qEnvironmentVariable("TMPDIR");
  return set.isEmpty() ? QStringLiteral("/tmp") : set;
}

// Call it once the names from --files-from are among the operands, as only those are compared.
void RefuseOutputAmongInputs(const CountOptions& options) {
  // ParseOptions refuses both outputs together, so at most one is set after it.
  const std::optional<QByteArray>& out = options.partialOut ? options.partialOut : options.output;
  if (!out) return;
  const auto written = FileIdentity(*out, false);
  if (!written) return;  // a new file, or standard output
  for (const QByteArray& operand : options.operands) {
    // `written` holds a value here, so an operand that cannot be looked at never matches and
    // passes this check.
    if (FileIdentity(operand, true) == written) {
      throw UsageError(
          QStringLiteral("%1: the output is also one of the inputs").arg(QuotedName(*out)).toStdString());
    }
  }
}

QString HelpText() {
  // %1 is the one place marker, filled with the default delimiters; another % followed by a digit
  // would be taken for a marker too. The ranges and defaults in the text are typed by hand, so a
  // change in ParseOptions, DefaultMemory or DefaultTempDir must be repeated here.
  return QStringLiteral(
             "Usage: quorvane-count [OPTION]... [FILE]...\n"
             "       quorvane-count --merge [OPTION]... PARTIAL...\n"
             "Counts the phrases of 2, 3 and 4 words in the FILEs, taken as one text in the\n"
             "order given (a phrase never spans two files), and prints the phrases of one\n"
             "length with their counts, as Quorvane's window lists them. A FILE of - is\n"
             "standard input, read from where it stands; with no FILE, standard input is\n"
             "read unless it is a terminal. A .docx, .odt, .epub, web page, PDF, or gzip,\n"
             "bzip2, xz or zstd file is read as its text.\n"
             "\n"
             "  -n N                 phrases of N words: 2, 3 or 4 (default 2); 1: words\n"
             "      --order ORDER    alpha (default); count: by descending count; ll, mi, t\n"
             "                       or dice: 2-word phrases by association (log-likelihood,\n"
             "                       mutual information, t-score, Dice), others by count;\n"
             "                       tsv, csv and jsonl then add a score column\n"
             "      --min-count N    only the phrases met at least N times (default 2)\n"
             "      --all            also the phrases met once: --min-count 1\n"
             "      --top K          only the first K lines, once ordered\n"
             "      --stats          with tsv, csv or jsonl: the columns per_million, and\n"
             "                       files (how many FILEs hold it) when several are counted\n"
             "      --delimiters TEXT  the characters that separate words (default: the\n"
             "                       window's \"%1\");\n"
             "                       the blank always does\n"
             "      --format FORMAT  lines (default): \"phrase (count)\"; tsv or csv as the\n"
             "                       window saves a list; jsonl: {\"phrase\": ..., \"count\": N}\n"
             "      --threads N      count and order on N threads (default: every CPU this\n"
             "                       process may use)\n"
             "      --shard I/N      count only the I-th of N parts of the input, cut at line\n"
             "                       ends\n"
             "      --partial OUT    write the partial tally of what was counted to OUT (- is\n"
             "                       standard output) instead of lines\n"
             "  -o, --output FILE    write the lines to FILE instead of standard output; like\n"
             "                       OUT, it appears under its name only once complete\n"
             "      --memory SIZE    count in at most SIZE of memory (500M, 4G; default: half\n"
             "                       of the memory available), with runs on disk past it\n"
             "      --temp-dir DIR   write those runs in DIR (default: $TMPDIR, else /tmp)\n"
             "      --merge          merge the PARTIALs and print their lines, or write their\n"
             "                       merged partial tally with --partial\n"
             "      --files-from LIST  also read the FILEs (or PARTIALs) named in LIST, one a\n"
             "                       line (- is standard input)\n"
             "  -0                   the names in LIST end in NUL bytes, not line ends\n"
             "      --encoding ENC   read every FILE as auto (default: chosen for each from\n"
             "                       its bytes), utf-8, utf-16le, utf-16be or windows-1252\n"
             "      --verbose        tell on standard error how each FILE was read\n"
             "      --quiet          no progress display on a terminal\n"
             "  -h, --help           show this help and exit\n"
             "  -V, --version        show the version and exit\n"
             "\n"
             "Exit status: 0 when all went well, 1 when a file or a partial tally could not\n"
             "be read or written, 2 for a wrong command line.\n")
      .arg(QString::fromUtf8(DefaultDelimiterText.data(), qsizetype(DefaultDelimiterText.size())));
}
