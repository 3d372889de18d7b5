#include "count/Options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "engine/Delimiters.h"

using namespace quorvane;

namespace {

int ParseInt(const QString& option, const QString& value, int lowest, int highest) {
  bool ok = false;
  const int number = value.toInt(&ok);
  if (!ok || number < lowest || number > highest) {
    throw UsageError(QStringLiteral("invalid value '%1' for %2").arg(value, option).toStdString());
  }
  return number;
}

template <class T>
T ParseChoice(const QString& option, const QString& value,
              std::initializer_list<std::pair<const char*, T>> choices) {
  for (const auto& [name, choice] : choices) {
    if (value == QLatin1String(name)) return choice;
  }
  throw UsageError(QStringLiteral("invalid value '%1' for %2").arg(value, option).toStdString());
}

// A size in bytes, with K, M, G or T for their powers of 1024: "4G", "500M".
uint64_t ParseSize(const QString& option, const QString& value) {
  static const QString units = QStringLiteral("KMGT");
  const qsizetype unit = value.isEmpty() ? -1 : units.indexOf(value.back().toUpper());
  bool ok = false;
  const qulonglong number = (unit < 0 ? value : value.chopped(1)).toULongLong(&ok);
  const int shift = unit < 0 ? 0 : 10 * int(unit + 1);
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
  const int index = slash < 0 ? 0 : value.left(slash).toInt(&indexOk);
  const int count = slash < 0 ? 0 : value.mid(slash + 1).toInt(&countOk);
  if (!indexOk || !countOk || count < 1 || index < 1 || index > count) {
    throw UsageError(
        QStringLiteral("invalid value '%1' for --shard: give I/N with 1 <= I <= N").arg(value).toStdString());
  }
  options.shardIndex = index;
  options.shardCount = count;
}

}  // namespace

CountOptions ParseOptions(const QStringList& arguments) {
  CountOptions options;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (optionsEnded || argument == u"-" || !argument.startsWith(u'-')) {
      options.operands << argument;
      continue;
    }
    if (argument == u"--") {
      optionsEnded = true;
      continue;
    }
    QString name = argument;
    std::optional<QString> inlineValue;
    if (argument.startsWith(u"--")) {
      const qsizetype equals = argument.indexOf(u'=');
      if (equals > 0) {
        name = argument.left(equals);
        inlineValue = argument.mid(equals + 1);
      }
    } else if ((argument.startsWith(u"-n") || argument.startsWith(u"-o")) && argument.size() > 2) {
      name = argument.left(2);
      inlineValue = argument.mid(2);
    }
    const auto value = [&]() -> QString {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) {
        throw UsageError(QStringLiteral("option %1 needs a value").arg(name).toStdString());
      }
      return arguments[++i];
    };
    const auto flag = [&](bool& target) {
      if (inlineValue) throw UsageError(QStringLiteral("option %1 takes no value").arg(name).toStdString());
      target = true;
    };

    if (name == u"-n") {
      options.phraseLength = ParseInt(name, value(), 2, 4);
    } else if (name == u"--order") {
      options.order = ParseChoice(
          name, value(), {std::pair{"alpha", SortOrder::Alpha}, {"count", SortOrder::DescendingCount}});
    } else if (name == u"--all") {
      flag(options.all);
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
      options.partialOut = value();
    } else if (name == u"--merge") {
      flag(options.merge);
    } else if (name == u"-o" || name == u"--output") {
      options.output = value();
    } else if (name == u"--memory") {
      options.memory = ParseSize(name, value());
    } else if (name == u"--temp-dir") {
      options.tempDir = value();
    } else if (name == u"--quiet") {
      flag(options.quiet);
    } else if (name == u"--help") {
      flag(options.help);
    } else if (name == u"--version") {
      flag(options.version);
    } else {
      throw UsageError(QStringLiteral("unknown option %1").arg(name).toStdString());
    }
  }
  if (options.help || options.version) return options;
  if (options.merge && options.shardCount > 1) throw UsageError("--shard cannot be used with --merge");
  if (options.output && options.partialOut) throw UsageError("-o cannot be used with --partial");
  if (options.memory == 0) options.memory = DefaultMemory();
  if (options.tempDir.isEmpty()) options.tempDir = DefaultTempDir();
  if (options.operands.isEmpty()) {
    throw UsageError(options.merge ? "--merge needs at least one partial tally" : "no FILE given");
  }
  return options;
}

namespace {

// The file `name` names, "-" standard input; nullopt when it cannot be looked at.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const QString& name, bool input) {
  struct stat info {};
  const int result = name == u"-" ? (input ? ::fstat(STDIN_FILENO, &info) : -1)
                                  : ::stat(QFile::encodeName(name).constData(), &info);
  if (result != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

uint64_t DefaultMemory() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (meminfo.open(QIODevice::ReadOnly)) {
    for (QByteArray line; !(line = meminfo.readLine()).isEmpty();) {
      if (!line.startsWith("MemAvailable:")) continue;
      bool ok = false;
      const uint64_t kilobytes = line.mid(13).trimmed().chopped(2).trimmed().toULongLong(&ok);  // "... kB"
      if (ok && kilobytes > 0) return kilobytes * 1024 / 2;
    }
  }
  return uint64_t(4) << 30;
}

QString DefaultTempDir() {
  const QString set = qEnvironmentVariable("TMPDIR");
  return set.isEmpty() ? QStringLiteral("/tmp") : set;
}

void RefuseOutputAmongInputs(const CountOptions& options) {
  const std::optional<QString>& out = options.partialOut ? options.partialOut : options.output;
  if (!out) return;
  const auto written = FileIdentity(*out, false);
  if (!written) return;  // a new file, or standard output
  for (const QString& operand : options.operands) {
    if (FileIdentity(operand, true) == written) {
      throw UsageError(QStringLiteral("%1: the output is also one of the inputs").arg(*out).toStdString());
    }
  }
}

QString HelpText() {
  return QStringLiteral(
             "Usage: quorvane-count [OPTION]... FILE...\n"
             "       quorvane-count --merge [OPTION]... PARTIAL...\n"
             "Counts the phrases of 2, 3 and 4 words in the FILEs, taken as one text in the order\n"
             "given (a phrase never spans two files), and prints the phrases of one length with\n"
             "their counts, as Quorvane's window lists them. A FILE of - is standard input.\n"
             "\n"
             "  -n N                 phrases of N words: 2, 3 or 4 (default 2)\n"
             "      --order ORDER    alpha (default) or count: by descending count\n"
             "      --all            also the phrases met once\n"
             "      --delimiters TEXT  the characters that separate words (default: the window's\n"
             "                       \"%1\"); the blank always does\n"
             "      --format FORMAT  lines (default): \"phrase (count)\"; tsv or csv as the window\n"
             "                       saves a list; jsonl: {\"phrase\": ..., \"count\": N} a line\n"
             "      --threads N      count and order on N threads (default: every core)\n"
             "      --shard I/N      count only the I-th of N parts of the input, cut at line ends\n"
             "      --partial OUT    write the partial tally of what was counted to OUT (- is\n"
             "                       standard output) instead of lines\n"
             "  -o, --output FILE    write the lines to FILE instead of standard output; like\n"
             "                       OUT, it appears under its name only once complete\n"
             "      --memory SIZE    count in at most SIZE of memory (500M, 4G; default: half\n"
             "                       of the memory available), with runs on disk past it\n"
             "      --temp-dir DIR   write those runs in DIR (default: $TMPDIR, else /tmp)\n"
             "      --merge          merge the PARTIALs and print their lines, or write their merged\n"
             "                       partial tally with --partial\n"
             "      --quiet          no progress display on a terminal\n"
             "      --help           show this help and exit\n"
             "      --version        show the version and exit\n"
             "\n"
             "Exit status: 0 when all went well, 1 when a file or a partial tally could not be read\n"
             "or written, 2 for a wrong command line.\n")
      .arg(QString::fromUtf8(DefaultDelimiterText.data(), qsizetype(DefaultDelimiterText.size())));
}
