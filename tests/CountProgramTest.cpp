// quorvane-count run as a program: its lines against the window's, shards whose partial
// tallies merge into exactly one count, its formats, errors and exit statuses.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DocumentSamples.h"
#include "ProseCorpus.h"
#include "engine/Delimiters.h"
#include "engine/IntroText.h"
#include "engine/ListWriter.h"
#include "engine/PartialTally.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "engine/internal/PartialEncoding.h"
#include "textfile/CountedText.h"
#include "textfile/TextSource.h"

using namespace quorvane;

using namespace std::string_literals;

namespace {

// The defaults describe a run that gave nothing. A status of -1 stands for a program that did not
// exit by itself, so it matches none of the statuses 0, 1 and 2 that the tests expect.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the program directly, with no shell between, so an argument with a blank, a quote or a
// newline arrives as it is. The expectations inside are EXPECT and not ASSERT because the function
// returns a value; after a failure it still hands back whatever was gathered.
Result RunCount(const QStringList& arguments, const std::string& input = {}) {
  QProcess process;
  process.start(QStringLiteral(QUORVANE_COUNT), arguments);
  EXPECT_TRUE(process.waitForStarted(30000));
  process.write(input.data(), qint64(input.size()));
  // Closes standard input once the bytes written above have gone out. A program reading "-" learns
  // of the end of its input by this; without it the program would wait for more until the timeout
  // below.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(300000)) << arguments.join(u' ').toStdString();
  Result result;
  // An exit code means something only after a normal exit, so a run ended by a signal is mapped to
  // -1 rather than to whatever code QProcess holds.
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  return result;
}

// Runs commands at once, as a scheduler would run the shards, and expects each to succeed.
void RunAll(const std::vector<QStringList>& commands) {
  // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector of
  // them would require.
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const QStringList& arguments : commands) {
    processes.push_back(std::make_unique<QProcess>());
    processes.back()->start(QStringLiteral(QUORVANE_COUNT), arguments);
  }
  // A second loop, entered when all the processes have been started: waiting inside the first loop
  // would run the shards one after another. The index i ties a process to its arguments for the
  // failure message.
  for (size_t i = 0; i < processes.size(); ++i) {
    QProcess& process = *processes[i];
    ASSERT_TRUE(process.waitForFinished(600000));
    EXPECT_EQ(process.exitCode(), 0) << commands[i].join(u' ').toStdString() << "\n"
                                     << process.readAllStandardError().toStdString();
  }
}

// A file that cannot be opened marks the test as failed and yields an empty string, so the
// caller's comparison goes on without a crash.
std::string ReadBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll().toStdString();
}

// Replaces what the file held, which matters where a loop over cases writes to the same name
// again. The file is closed when the function returns, so a program started afterwards finds all
// the bytes. It returns nothing, as the ASSERT macros require of the function they stand in.
void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Puts the byte-order mark FF FE first, then each unit with its low byte before its high one:
// U+00E9 becomes E9 00. A caller that wants the text without a mark drops the first two bytes with
// substr(2).
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

// The window's list for one file: loaded as LoadFile does, counted by TallyPhrases with the
// delimiter field's start text, listed by BuildSummary.
std::string WindowLines(const QString& path, int length, SortOrder order, bool onlyRepeated) {
  PhraseCounter counter;
  const QByteArray text = CountedUtf8(ReadTextFile(path));
  counter.TallyPhrases(std::string_view(text.constData(), size_t(text.size())), DefaultDelimiterText);
  // Anything but 2 and 3 reads the tally of four-word phrases, so a caller must keep to the
  // lengths 2, 3 and 4. Words alone, which the program counts with -n 1, have no counterpart here.
  const Tally& tally = length == 2   ? counter.TallyOf(2)
                       : length == 3 ? counter.TallyOf(3)
                                     : counter.TallyOf(4);
  std::string lines;
  const SummaryLines summary = BuildSummary(tally, order, onlyRepeated);
  // Each line gets its newline here, the last one too, as the program's "lines" format prints
  // them; an empty summary gives an empty string.
  for (size_t i = 0; i < summary.size(); ++i) (lines += ShownLine(summary, i)) += '\n';
  return lines;
}

// Whether `actual` is `expected`, told by the first line that differs: gtest's own account
// of two outputs of megabytes would take more memory than the machine has.
testing::AssertionResult SameOutput(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // std::mismatch walks the second string as far as the first range reaches, so that range is cut
  // to the shorter length; otherwise it could read past the end of `expected`. For "a b (1)"
  // against "a b (2)" the result is 5. Where one output is the beginning of the other, it is the
  // length of the shorter.
  const size_t at = size_t(std::mismatch(actual.begin(),
                                         actual.begin() + qsizetype(std::min(actual.size(), expected.size())),
                                         expected.begin())
                               .first -
                           actual.begin());
  // Goes back to the start of the line that differs. On the first line rfind finds nothing, and
  // npos + 1 wraps to 0, which is right. Position 0 is taken apart because at - 1 would wrap and
  // search the whole string. The offset serves both strings, since they are equal before `at`, and
  // it is within both, so neither substr throws.
  const size_t line = at == 0 ? 0 : actual.rfind('\n', at - 1) + 1;
  return testing::AssertionFailure() << "the output differs at byte " << at << ": \""
                                     << actual.substr(line, 80) << "\" where \"" << expected.substr(line, 80)
                                     << "\" was expected";
}

// Every printing of the input, as arguments after which the files or partials follow.
std::vector<QStringList> Printings() {
  // Three lengths, two orders, and with or without --all make 12 printings. Without --all the
  // program leaves out phrases met once, which is what WindowLines calls onlyRepeated.
  std::vector<QStringList> printings;
  for (const char* length : {"2", "3", "4"}) {
    for (const char* order : {"alpha", "count"}) {
      printings.push_back({"-n", length, "--order", order, "--all"});
      printings.push_back({"-n", length, "--order", order});
    }
  }
  return printings;
}

// gtest makes a new fixture for each test, so each has a temporary folder of its own. Within one
// test the helpers use fixed names such as whole.part, merged.part and shard1.part, and a later
// call writes over the files of an earlier one.
class CountProgram : public testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Content i goes to text<i>.txt, and the paths come back in the same order, which is the order
  // of the input on the command line. A second call in the same test reuses the names from
  // text0.txt on. Scripts and checks further down rely on these names.
  QStringList WriteFiles(const std::vector<std::string>& contents) {
    QStringList paths;
    for (size_t i = 0; i < contents.size(); ++i) {
      paths << Path(QStringLiteral("text%1.txt").arg(i));
      WriteBytes(paths.back(), contents[i]);
    }
    return paths;
  }

  // What one count of `files` gives: its partial and each printing's lines.
  struct WholeCount {
    std::string partial;
    std::vector<std::pair<QStringList, std::string>> printed;
  };
  // The count on one thread is the yardstick: its lines are kept, and the runs with more threads
  // are compared with them. The partial is made without --threads, so it comes from the number of
  // threads the program picks for itself.
  WholeCount CountWhole(const QStringList& files, const std::vector<QStringList>& printings) {
    WholeCount whole;
    const QString path = Path("whole.part");
    EXPECT_EQ(RunCount(QStringList{"--partial", path} + files).status, 0);
    whole.partial = ReadBytes(path);
    for (const QStringList& printing : printings) {
      const Result one = RunCount(QStringList{"--threads", "1"} + printing + files);
      EXPECT_EQ(one.status, 0) << one.err;
      whole.printed.emplace_back(printing, one.out);
      // Counted in parts on several threads, the lines are the same.
      for (const char* threads : {"3", "40"}) {
        // With 40 there are more threads than some of the short inputs have lines, so the split
        // into parts meets inputs it cannot share out evenly.
        const Result parts = RunCount(QStringList{"--threads", threads} + printing + files);
        EXPECT_EQ(parts.out, one.out) << printing.join(u' ').toStdString() << " --threads " << threads;
      }
    }
    return whole;
  }

  // Counts `files` in `shards` shards at once and merges them: the merged partial must be
  // the whole count's byte for byte, and every printing of the merge the whole count's.
  void ExpectShardsMergeExactly(const QStringList& files, int shards, const WholeCount& whole) {
    // The trace stays for the whole call, so a failure in any of the merges below tells how many
    // shards were used.
    SCOPED_TRACE("shards: " + std::to_string(shards));
    std::vector<QStringList> commands;
    QStringList partials;
    for (int i = 1; i <= shards; ++i) {
      // Partials are listed from shard 1 up, so the merge receives them in the order of the input.
      // RefusesMergesWithAShardMissing gives them in another order.
      partials << Path(QStringLiteral("shard%1.part").arg(i));
      commands.push_back(
          QStringList{"--shard", QStringLiteral("%1/%2").arg(i).arg(shards), "--partial", partials.back()} +
          files);
    }
    RunAll(commands);
    const QString merged = Path("merged.part");
    // With --merge and --partial together the result is a partial again and not lines, which
    // allows the comparison of bytes below.
    const Result merge = RunCount(QStringList{"--merge", "--partial", merged} + partials);
    ASSERT_EQ(merge.status, 0) << merge.err;
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both partials, which are binary
    // and may be large.
    EXPECT_TRUE(ReadBytes(merged) == whole.partial) << "the merged partial differs from the whole count's";
    for (const auto& [printing, lines] : whole.printed) {
      SCOPED_TRACE(printing.join(u' ').toStdString());
      // Each printing merges the shards' own partials afresh and does not start from merged.part.
      // So the lines are tested apart from the merged file, and an error in writing that file
      // cannot hide in them.
      const Result merging = RunCount(QStringList{"--merge"} + printing + partials);
      ASSERT_EQ(merging.status, 0) << merging.err;
      EXPECT_TRUE(SameOutput(merging.out, lines));
    }
  }

  // Removes the folder with all files in it when the fixture is destroyed, after a failed test as
  // well.
  QTemporaryDir dir_;
};

struct ShardCase {
  const char* name;
  std::vector<std::string> files;
};

// For each case the undivided count comes first and serves all the shard counts. Each of the five
// shard counts then checks one merged partial and 12 merged printings, which makes 65 merges a
// case.
TEST_F(CountProgram, ShardsMergeIntoExactlyOneCount) {
  // The texts are raw bytes. A literal with a NUL inside needs the s suffix, or the string would
  // end at the NUL. Some literals are split after a hex escape because the escape takes in every
  // hex digit that follows: "\xA9" run together with "c d" would read the c as part of the number.
  const std::vector<ShardCase> cases = {
      {"phrases run across every cut", {"a b c d\ne f g h\ni j a b\nc d e f\ng h i j\na b c d\n"}},
      {"a phrase break at the end of lines", {"one two three.\nfour five six.\none two three.\nfour five\n"}},
      {"empty lines and lines of delimiters at the cuts", {"a b\n\n\nc d\n---\n\ne f\n\n-- ;\ng h\n\n"}},
      {"a case variant first met in a later shard",
       {"x y z\nx y z\nw v u\nThe Cat sat\nthe cat SAT\nTHE CAT sat down\n"}},
      {"a file boundary inside a range", {"a b c\nd e\n", "f g h\ni j\n", "", "k l\nm n o p\n"}},
      {"more shards than lines", {"The the THE the\n"}},
      {"no line end at the end, CR LF and lone CR", {"a b\r\nc d\re f\r\n\r\ng h i"}},
      {"UTF-16 with a byte-order mark",
       {Utf16Le(u"\u00E9t\u00E9 chaud\nchaud \u00E9t\u00E9\n\u00C9T\u00C9 chaud\n")}},
      {"Windows-1252", {"caf\xE9 cr\xE8me\r\ncaf\xE9 CR\xC8ME br\xFBl\xE9\r\n\x93quoted\x94 caf\xE9\r\n"}},
      {"mostly UTF-8, a stray Windows-1252 byte in it",
       {"caf\xC3\xA9 cr\xC3\xA8me\ncaf\xC3\xA9 CR\xC3\x88ME don\x92t\n" +
        Repeated("\xC3\xA9t\xC3\xA9 caf\xC3\xA9\n", 60)}},
      {"Ctrl-Z, NUL and a paragraph separator",
       {"a b\0c d\na b\xE2\x80\xA9"
        "c d\n\xE2\x80\xA8x y\nx y\x1Az z\nz z\n"s}},
      {"the introductory text", {std::string(IntroText)}},
      // A document's text is cut into shards as a text file is.
      {"a .docx",
       {DocxOf(DocxParagraphs({"a b c d", "e f g h", "i j a b", "c d e f", "g h i j", "a b c d"}))}},
      {"an .odt beside a web page",
       {OdtOf(OdtParagraphs({"The Cat sat", "the cat SAT", "x y z"})),
        "<!DOCTYPE html><p>the cat sat<p>x y z<p>w v u"}},
      {"an EPUB",
       {EpubOf({XhtmlOf(HtmlParagraphs({"one two three.", "four five six."})),
                XhtmlOf(HtmlParagraphs({"one two three.", "four five"}))})}},
      {"a PDF", {PdfOf(GroffLines({"a b c", "d e", "a b c"}) + ".bp\n" + GroffLines({"d e a b", "c d e"}))}},
      {"compressed text and a compressed .docx",
       {Compressed("caf\xC3\xA9 cr\xC3\xA8me\ncaf\xC3\xA9 CR\xC3\x88ME\n", Compression::Gzip),
        Compressed(DocxOf(DocxParagraphs({"x y z", "x y z"})), Compression::Zstd)}},
  };
  for (const ShardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList files = WriteFiles(c.files);
    const WholeCount whole = CountWhole(files, Printings());
    // One shard sends an undivided count through the merge; 40 shards are more than the short
    // texts have lines. The numbers between them move the cuts to other places in the text.
    for (const int shards : {1, 2, 3, 5, 40}) ExpectShardsMergeExactly(files, shards, whole);
    // WindowLines lists a single file, so a case of several files, or of none, has nothing to be
    // compared with here.
    if (c.files.size() != 1) continue;
    // One file counted here prints what the window lists for it.
    for (const int length : {2, 3, 4}) {
      for (const SortOrder order : {SortOrder::Alpha, SortOrder::DescendingCount}) {
        for (const bool onlyRepeated : {true, false}) {
          QStringList arguments = {"-n", QString::number(length), "--order",
                                   order == SortOrder::Alpha ? "alpha" : "count"};
          // The window's choice is the positive one, onlyRepeated, and the program's is its
          // opposite, hence the negation.
          if (!onlyRepeated) arguments << "--all";
          const Result result = RunCount(arguments + files);
          EXPECT_EQ(result.out, WindowLines(files.front(), length, order, onlyRepeated))
              << arguments.join(u' ').toStdString();
        }
      }
    }
  }
}

// Counted in runs of a tiny memory budget, the lines and the partial are the whole count's,
// for the whole input and for a shard of it.
TEST_F(CountProgram, CountsOverTheMemoryBudgetInRuns) {
  // 3 MiB of prose, three times the 1M that the bounded runs below may use.
  const std::string prose = MakeProse(ZipfWords(), size_t(3) << 20, 21);
  // The cut lies just after the first newline past the middle, so the first file ends with a whole
  // line and the two pieces joined are the prose again.
  const size_t cut = prose.find('\n', prose.size() / 2) + 1;
  std::string distinct;  // enough entries for a run in each part counted
  // Gives lines such as "w7 v7", 60000 words that differ from each other. Where a case holds this
  // text twice, its phrases are met again long after their first occurrence and have to be joined
  // across runs.
  for (int i = 0; i < 30000; ++i) distinct += "w" + std::to_string(i) + " v" + std::to_string(i) + "\n";
  const std::vector<ShardCase> cases = {
      {"prose in two files", {prose.substr(0, cut), prose.substr(cut)}},
      {"case variants met in later runs",
       {"The Cat sat\n" + distinct + "the cat SAT\n" + distinct + "THE CAT sat\n"}},
      // Segments are cut at line starts; phrases run on across them.
      {"lines longer than a segment, phrases across every cut",
       {Repeated(Repeated("one two three four five six ", 4000) + "\nseven eight nine ten\n", 6) + distinct}},
      {"files ending inside segments, a case variant first met in the next file",
       {distinct + "x y z\n", "X Y Z w\nx y", "", "a b\n" + distinct + "A B c"}}};
  // A folder for the runs alone, apart from the inputs and partials, so that the test can ask for
  // it to be empty after the program ends.
  const QString runs = Path("runs");
  ASSERT_TRUE(QDir().mkpath(runs));
  for (const ShardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList files = WriteFiles(c.files);
    // The empty list leaves the command as it is and counts the whole input. Shard 2/3 is the
    // middle one, with input before it and after it.
    for (const QStringList& shard : {QStringList{}, QStringList{"--shard", "2/3"}}) {
      SCOPED_TRACE(shard.join(u' ').toStdString());
      const QString whole = Path("whole.part"), bounded = Path("bounded.part");
      // The same command without --memory gives the partial that the bounded one must equal byte
      // for byte.
      ASSERT_EQ(RunCount(shard + QStringList{"--partial", whole} + files).status, 0);
      const Result inRuns =
          RunCount(shard + QStringList{"--memory", "1M", "--temp-dir", runs, "--partial", bounded} + files);
      ASSERT_EQ(inRuns.status, 0) << inRuns.err;
      EXPECT_TRUE(ReadBytes(bounded) == ReadBytes(whole)) << "the partial counted in runs differs";
      for (const QStringList& printing : Printings()) {
        SCOPED_TRACE(printing.join(u' ').toStdString());
        const Result result =
            RunCount(shard + printing + QStringList{"--memory", "1M", "--temp-dir", runs} + files);
        EXPECT_EQ(result.status, 0) << result.err;
        // The comparison run differs in having no --memory and no --temp-dir. SameOutput keeps a
        // failure message short, as these lists can be long.
        EXPECT_TRUE(SameOutput(result.out, RunCount(shard + printing + files).out));
      }
      // Looked at after the partial and all 12 printings, hidden names included, so nothing that
      // any of those runs put into the folder may remain. Comparing lists, not sizes, makes a
      // failure name what was left.
      EXPECT_EQ(QDir(runs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // A temporary folder that does not exist ends the run with status 1 and no lines. The folder
    // is not made for the user.
    const Result noFolder = RunCount(QStringList{"--memory", "1M", "--temp-dir", Path("no")} + files);
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err, "quorvane-count: " + Path("no").toStdString() + ": File not found.\n");
    EXPECT_EQ(noFolder.out, "");
  }
}

// Prose of more than 20 MB, in two files, merged from 1, 2, 7 and 16 shards.
TEST_F(CountProgram, LargeCorpusShardsMergeExactly) {
  const ZipfWords words;
  const std::string prose = MakeProse(words, size_t(21) << 20, 99);
  // Cut after a line a third of the way in, which gives files of about 7 and 14 MiB. Files of
  // unequal size keep the file boundary away from the middle of the input.
  const size_t cut = prose.find('\n', prose.size() / 3) + 1;
  const QStringList files = WriteFiles({prose.substr(0, cut), prose.substr(cut)});
  // Two printings in place of the 12, for the sake of time: each costs three whole counts, on 1, 3
  // and 40 threads, and one more merge for every number of shards.
  const WholeCount whole = CountWhole(files, {{"-n", "2", "--all"}, {"-n", "4", "--order", "count"}});
  for (const int shards : {1, 2, 7, 16}) ExpectShardsMergeExactly(files, shards, whole);
}

TEST_F(CountProgram, PrintsTheWindowsListForLargeProse) {
  // 4 MiB is far more text than the cases above compare with the window, so the order and the
  // first-met spellings are checked on a long list as well.
  const std::string prose = MakeProse(ZipfWords(), size_t(4) << 20, 7);
  const QStringList files = WriteFiles({prose});
  EXPECT_EQ(RunCount(QStringList{"-n", "3", "--all"} + files).out,
            WindowLines(files.front(), 3, SortOrder::Alpha, false));
}

TEST_F(CountProgram, ReadsStandardInputAndSeveralFiles) {
  const QStringList files = WriteFiles({"a b c\n", "d e f\n"});
  // Standard input stands between the two files. "c d" occurs twice in it, and "d c" comes from
  // its line end, which does not break a phrase. A phrase running on from the first file would
  // show as "c c", and one running into the last file as "d d"; neither is expected.
  const Result piped = RunCount({"--all", files[0], "-", files[1]}, "c d\nc d\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  // No phrase spans two files: "b c d" or "c d" from the first file's end never forms.
  EXPECT_EQ(piped.out, "a b (1)\nb c (1)\nc d (2)\nd c (1)\nd e (1)\ne f (1)\n");
  // A partial tally through a pipe merges as one from a file.
  const Result partial = RunCount({"--partial", "-", files[0], files[1]});
  ASSERT_EQ(partial.status, 0) << partial.err;
  // The partial is binary and may hold NUL bytes. It passes through RunCount whole because both
  // the output and the input are handled with their length. "c d" is missing from the merged
  // lines, as this partial was made from the two files without standard input.
  const Result merged = RunCount({"--merge", "--all", "-"}, partial.out);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, "a b (1)\nb c (1)\nd e (1)\ne f (1)\n");
}

struct FormatCase {
  const char* name;
  QStringList arguments;
  std::string expected;
};

TEST_F(CountProgram, PrintsEachFormat) {
  // Commas, quotes and backslashes stay inside words with these delimiters.
  const QStringList files = WriteFiles({"say \"hi,there\" back\\slash\nsay \"hi,there\" back\\slash\n"});
  // The text gives two phrases counted twice and "back\slash say" counted once, which shows only
  // with --all. TSV doubles the backslash. CSV leaves it single, but puts a field with a comma or
  // quote in quotes and doubles the quotes inside; it also starts with a byte-order mark and ends
  // lines with CR LF. JSON escapes both characters. The cases also vary how an option takes its
  // value: apart, after "=", and attached as in -n3.
  const std::vector<FormatCase> cases = {
      {"lines", {"--format", "lines"}, "\"hi,there\" back\\slash (2)\nsay \"hi,there\" (2)\n"},
      {"tsv", {"--format=tsv"}, "phrase\tcount\n\"hi,there\" back\\\\slash\t2\nsay \"hi,there\"\t2\n"},
      {"csv",
       {"--format", "csv"},
       "\xEF\xBB\xBFphrase,count\r\n\"\"\"hi,there\"\" back\\slash\",2\r\n\"say "
       "\"\"hi,there\"\"\",2\r\n"},
      {"jsonl",
       {"--format", "jsonl"},
       "{\"phrase\": \"\\\"hi,there\\\" back\\\\slash\", \"count\": 2}\n"
       "{\"phrase\": \"say \\\"hi,there\\\"\", \"count\": 2}\n"},
      // Ties in ascending phrase order, where the quote mark comes before the letters.
      {"descending count, all",
       {"--order", "count", "--all", "-n3"},
       "say \"hi,there\" back\\slash (2)\n"
       "\"hi,there\" back\\slash say (1)\n"
       "back\\slash say \"hi,there\" (1)\n"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = RunCount(QStringList{"--delimiters", "."} + c.arguments + files);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
  }
}

TEST_F(CountProgram, PrintsWordsThresholdsStatsAndAssociation) {
  // Words: The 3, cat 3, sat 1, ran 1, 8 in all. Pairs, 5 in all: The cat 3 (in both files),
  // cat sat 1, CAT ran 1; "the" starts 3 pairs, "cat" 2; "cat" ends 3, "sat" and "ran" 1.
  const QStringList files = WriteFiles({"The cat sat. the CAT ran\n", "the cat\n"});
  // The rate is taken per word of the input, not per pair: "The cat" gives 3 / 8 of a million,
  // 375000, though there are 5 pairs. A phrase is printed in the spelling met first, hence "CAT
  // ran" beside "cat sat". Without --all or --min-count the least count is 2. For three words "ll"
  // falls back to counts, and the two phrases counted once come in ascending order.
  const std::vector<FormatCase> cases = {
      {"words", {"-n", "1", "--all"}, "cat (3)\nran (1)\nsat (1)\nThe (3)\n"},
      {"words met twice", {"-n1"}, "cat (3)\nThe (3)\n"},
      {"top 1 of equal counts", {"-n", "1", "--order", "count", "--top", "1"}, "cat (3)\n"},
      {"min-count at a count", {"--min-count", "3"}, "The cat (3)\n"},
      {"min-count above every count", {"--min-count=4"}, ""},
      {"per million and files",
       {"--stats", "--format", "tsv", "--all"},
       "phrase\tcount\tper_million\tfiles\nCAT ran\t1\t125000.00\t1\ncat sat\t1\t125000.00\t1\n"
       "The cat\t3\t375000.00\t2\n"},
      // Dice: 2·3/(3 + 3) for The cat, 2·1/(2 + 1) for the other two, tied alphabetically.
      {"dice with its score",
       {"--order", "dice", "--format", "csv", "--min-count", "1"},
       "\xEF\xBB\xBFphrase,count,score\r\nThe cat,3,1\r\nCAT ran,1,0.6666666666666666\r\n"
       "cat sat,1,0.6666666666666666\r\n"},
      {"association orders 3-word phrases by count",
       {"--order", "ll", "-n", "3", "--all"},
       "the CAT ran (1)\nThe cat sat (1)\n"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = RunCount(c.arguments + files);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
  }
  // One file: no files column; 2 of its 6 words are "cat".
  const Result one =
      RunCount({"-n", "1", "--stats", "--format", "jsonl", "--order", "count", "--top", "1", files[0]});
  // 2 of 6 words is 333333.33 per million, rounded to two places. "cat" and "the" both occur
  // twice, and the tie goes to "cat", which comes first in ascending order.
  EXPECT_EQ(one.out, "{\"phrase\": \"cat\", \"count\": 2, \"per_million\": 333333.33}\n");
}

// Runs that succeed are listed here too, with status 0: their message is then a notice on standard
// error, or empty when nothing may be said. `out` is the whole of standard output, so a case that
// leaves it empty demands that nothing was printed.
struct ErrorCase {
  const char* name;
  QStringList arguments;
  int status;
  std::string message;  // standard error; for a wrong command line its first line
  std::string input = {};
  std::string out = {};
};

// The partials made first are the raw material of the --merge cases: two fitting shards of one
// text, and others that each differ from them in one respect, so that each refusal has a single
// cause.
TEST_F(CountProgram, ReportsErrorsWithNameMessageAndStatus) {
  const QStringList files = WriteFiles({"a b c d\ne f g\n", "h i j\n"});
  const QString text = files[0];
  const QString part1 = Path("1.part"), part2 = Path("2.part"), other = Path("other.part");
  ASSERT_EQ(RunCount({"--shard", "1/2", "--partial", part1, text}).status, 0);
  ASSERT_EQ(RunCount({"--shard", "2/2", "--partial", part2, text}).status, 0);
  // The same text counted whole with other delimiters. Its bytes overlap those of shard 1/2 as
  // well, yet the expected message speaks of the delimiters, so that check has to come before the
  // one for overlap.
  ASSERT_EQ(RunCount({"--delimiters", ",", "--partial", other, text}).status, 0);
  const QString otherFiles = Path("files.part"), cutShort = Path("short.part"), newer = Path("newer.part");
  ASSERT_EQ(RunCount({"--partial", otherFiles, files[1]}).status, 0);
  const QString otherEncoding = Path("encoding.part");
  ASSERT_EQ(
      RunCount({"--shard", "2/2", "--encoding", "windows-1252", "--partial", otherEncoding, text}).status, 0);
  const std::string whole = ReadBytes(part1);
  // Three bytes short, so the loss lies at the very end and everything before it is as written.
  // The merge must still refuse the file.
  WriteBytes(cutShort, whole.substr(0, whole.size() - 3));
  std::string newerBytes = whole;
  newerBytes[9] = 7;  // the version follows the nine bytes of the magic
  // Everything but the version byte is still a version 3 partial. The expected message names the
  // version, so the reader has to judge that byte before it complains about anything else.
  WriteBytes(newer, newerBytes);
  const QString damaged = Path("damaged.docx"), scan = Path("scan.pdf");
  // The paragraph, run and text elements are left open, so the markup that DocxOf puts around them
  // does not match. The position in the expected message counts that markup too; a change to
  // DocxOf moves it.
  WriteBytes(damaged, DocxOf("<w:p><w:r><w:t>open"));
  // A page with a drawn line and no letter: it is a valid PDF in which there is nothing to count.
  WriteBytes(scan, PdfOf(".sp 1i\n\\D'l 2i 0'\n"));

  const std::vector<ErrorCase> cases = {
      {"missing file",
       {text, Path("missing.txt")},
       1,
       "quorvane-count: " + Path("missing.txt").toStdString() + ": File not found."},
      {"missing folder",
       {Path("no/such.txt")},
       1,
       "quorvane-count: " + Path("no/such.txt").toStdString() +
           ": Invalid filename (the folder does not exist)."},
      {"a folder",
       {dir_.path()},
       1,
       "quorvane-count: " + dir_.path().toStdString() + ": I/O error 21 (Is a directory)."},
      {"every missing file, before counting",
       {Path("missing1.txt"), text, Path("missing2.txt")},
       1,
       "quorvane-count: " + Path("missing1.txt").toStdString() +
           ": File not found.\nquorvane-count: " + Path("missing2.txt").toStdString() + ": File not found."},
      {"an empty name", {""}, 1, "quorvane-count: '': File not found."},
      {"a name with a newline and a blank",
       {Path("a\nb c")},
       1,
       "quorvane-count: '" + Path("a").toStdString() + "'$'\\n''b c': File not found."},
      {"no FILE: standard input", {"--all"}, 0, "", "a b\n", "a b (1)\n"},
      {"standard input twice: the second finds it at its end",
       {"--all", "-", text, "-"},
       0,
       "",
       "x y\n",
       "a b (1)\nb c (1)\nc d (1)\nd e (1)\ne f (1)\nf g (1)\nx y (1)\n"},
      {"a list of files",
       {"--all", "--files-from", "-"},
       0,
       "",
       files[1].toStdString() + "\n",
       "h i (1)\ni j (1)\n"},
      {"a NUL-separated list",
       {"-0", "--files-from=-"},
       0,
       "",
       files[1].toStdString() + '\0' + files[1].toStdString(),
       "h i (2)\ni j (2)\n"},
      {"a missing list",
       {"--files-from", Path("list.txt")},
       1,
       "quorvane-count: " + Path("list.txt").toStdString() + ": File not found."},
      {"a missing file in a list",
       {"--files-from", "-"},
       1,
       "quorvane-count: " + Path("listed.txt").toStdString() + ": File not found.",
       Path("listed.txt").toStdString() + "\n"},
      {"-0 without a list", {"-0", text}, 2, "quorvane-count: -0 needs --files-from"},
      {"a Ctrl-Z before the end",
       {"--all", "-"},
       0,
       "quorvane-count: -: the text ends at the Ctrl-Z byte at offset 4; the 6 bytes after it are not "
       "counted.",
       "a b\n\x1A"
       "c d\ne\n",
       "a b (1)\n"},
      {"a Ctrl-Z at the very end", {"--all"}, 0, "", "a b\n\x1A", "a b (1)\n"},
      {"NUL bytes",
       {"--all"},
       0,
       "quorvane-count: -: holds NUL bytes: is it a text file?",
       "a\0b c\n"s,
       "a\xE2\x90\x80"
       "b c (1)\n"},
      {"UTF-16 without a mark, as told",
       {"--all", "--encoding", "utf-16le"},
       0,
       "",
       Utf16Le(u"f\u00FCr die\n").substr(2),
       "f\u00FCr die (1)\n"},
      {"UTF-8 with too many stray bytes, as told",
       {"--all", "--encoding=utf-8"},
       0,
       "",
       "f\xC3\xBCr d\xEF\n",
       "f\u00FCr d\u00EF (1)\n"},
      {"UTF-8 as Windows-1252, as told",
       {"--all", "--encoding", "windows-1252"},
       0,
       "",
       "f\xC3\xBCr die\n",
       "f\u00C3\u00BCr die (1)\n"},
      {"how each file was read",
       {"--verbose", "--all", "-", text},
       0,
       "quorvane-count: -: utf-16le; a byte-order mark; ended by the Ctrl-Z at offset 8.\n"
       "quorvane-count: " +
           text.toStdString() + ": utf-8; no byte-order mark; no Ctrl-Z.",
       Utf16Le(u"a b\u001A"),
       "a b (2)\nb c (1)\nc d (1)\nd e (1)\ne f (1)\nf g (1)\n"},
      {"an unknown encoding",
       {"--encoding", "latin-1", text},
       2,
       "quorvane-count: invalid value 'latin-1' for --encoding"},
      {"-n with --partial",
       {"--partial", Path("p.part"), "-n", "3", text},
       2,
       "quorvane-count: -n has no effect with --partial: a partial tally holds every length, unordered and "
       "unfiltered"},
      {"--order with --partial",
       {"--order=count", "--partial", Path("p.part"), text},
       2,
       "quorvane-count: --order has no effect with --partial: a partial tally holds every length, unordered "
       "and "
       "unfiltered"},
      {"--format with --merge --partial",
       {"--merge", "--partial", Path("p.part"), "--format", "csv", part1},
       2,
       "quorvane-count: --format has no effect with --partial: a partial tally holds every length, unordered "
       "and unfiltered"},
      {"--all with --partial",
       {"--partial", "-", "--all", text},
       2,
       "quorvane-count: --all has no effect with --partial: a partial tally holds every length, unordered "
       "and "
       "unfiltered"},
      {"--delimiters with --merge",
       {"--merge", "--delimiters", ".", part1},
       2,
       "quorvane-count: --delimiters has no effect with --merge: the partial tallies keep the delimiters "
       "they "
       "were counted with"},
      {"a damaged document",
       {text, damaged},
       1,
       "quorvane-count: " + damaged.toStdString() +
           ": The document is damaged: word/document.xml is not well-formed XML (line 2, column 130: Opening "
           "and ending tag mismatch)."},
      {"a PDF without text",
       {scan},
       1,
       "quorvane-count: " + scan.toStdString() + ": The PDF holds no text: its pages may be scanned images."},
      {"not a partial",
       {"--merge", text},
       1,
       "quorvane-count: " + text.toStdString() + ": Not a partial tally of quorvane-count."},
      {"cut short",
       {"--merge", part2, cutShort},
       1,
       "quorvane-count: " + cutShort.toStdString() + ": The partial tally is cut short."},
      {"other version",
       {"--merge", newer},
       1,
       "quorvane-count: " + newer.toStdString() +
           ": A partial tally of format version 7; this quorvane-count reads version 3."},
      {"other delimiters",
       {"--merge", part1, other},
       1,
       "quorvane-count: " + other.toStdString() + ": Counted with other delimiters than " +
           part1.toStdString() + "."},
      {"other files",
       {"--merge", part1, otherFiles},
       1,
       "quorvane-count: " + otherFiles.toStdString() + ": Counted from other files than " +
           part1.toStdString() + "."},
      {"a shard read in another encoding",
       {"--merge", part1, otherEncoding},
       1,
       "quorvane-count: " + otherEncoding.toStdString() + ": Read in another encoding than " +
           part1.toStdString() + "."},
      {"a shard twice",
       {"--merge", part1, part2, part1},
       1,
       "quorvane-count: " + part1.toStdString() + ": Covers bytes of the input that " + part1.toStdString() +
           " covers too."},
      {"unwritable partial",
       {"--partial", Path("no/out.part"), text},
       1,
       "quorvane-count: " + Path("no/out.part").toStdString() +
           ": Invalid filename (the folder does not exist)."},
      {"unknown option", {"--colour", text}, 2, "quorvane-count: unknown option --colour"},
      {"phrase length", {"-n", "5", text}, 2, "quorvane-count: invalid value '5' for -n"},
      {"order", {"--order", "random", text}, 2, "quorvane-count: invalid value 'random' for --order"},
      {"format", {"--format=xml", text}, 2, "quorvane-count: invalid value 'xml' for --format"},
      {"shard past the count",
       {"--shard", "4/3", text},
       2,
       "quorvane-count: invalid value '4/3' for --shard: give I/N with 1 <= I <= N"},
      {"shard zero",
       {"--shard", "0/3", text},
       2,
       "quorvane-count: invalid value '0/3' for --shard: give I/N with 1 <= I <= N"},
      {"missing value", {text, "--delimiters"}, 2, "quorvane-count: option --delimiters needs a value"},
      {"merge and shard",
       {"--merge", "--shard", "1/2", part1},
       2,
       "quorvane-count: --shard cannot be used with --merge"},
      {"threads", {"--threads", "0", text}, 2, "quorvane-count: invalid value '0' for --threads"},
      {"min-count zero", {"--min-count", "0", text}, 2, "quorvane-count: invalid value '0' for --min-count"},
      {"top zero", {"--top=0", text}, 2, "quorvane-count: invalid value '0' for --top"},
      {"stats in lines", {"--stats", text}, 2, "quorvane-count: --stats needs --format tsv, csv or jsonl"},
      {"words from partials",
       {"--merge", "-n", "1", part1},
       2,
       "quorvane-count: -n 1 cannot be used with --merge"},
      {"association from partials",
       {"--merge", "--order", "ll", part1},
       2,
       "quorvane-count: --order by association cannot be used with --merge"},
      {"lines written over an input",
       {"-o", files[1], text, files[1]},
       2,
       "quorvane-count: " + files[1].toStdString() + ": the output is also one of the inputs"},
      {"a merged partial written over one of its partials",
       {"--merge", "--partial", part1, part1, part2},
       2,
       "quorvane-count: " + part1.toStdString() + ": the output is also one of the inputs"},
      {"an input under another name",
       {"--output=" + Path(".") + "/" + QFileInfo(text).fileName(), text},
       2,
       "quorvane-count: " + Path(".").toStdString() + "/" + QFileInfo(text).fileName().toStdString() +
           ": the output is also one of the inputs"},
      {"memory without a size",
       {"--memory", "lots", text},
       2,
       "quorvane-count: invalid value 'lots' for --memory: give a size such as 500M or 4G"},
      {"lines and a partial",
       {"-o", Path("x"), "--partial", Path("y"), text},
       2,
       "quorvane-count: -o cannot be used with --partial"},
  };
  // Taken before the first case. Several cases name an input as the output, and the later ones
  // still need these two files, so their bytes are compared after every run.
  const std::string textBytes = ReadBytes(text), partBytes = ReadBytes(part1);
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = RunCount(c.arguments, c.input);
    EXPECT_EQ(ReadBytes(text), textBytes);
    EXPECT_EQ(ReadBytes(part1), partBytes);
    EXPECT_EQ(result.status, c.status);
    // Status 2 is a wrong command line: its message is followed by the usage text, so the first
    // line is compared and the usage looked for. With any other status standard error must be the
    // message and nothing more, or quite empty when no message is given.
    if (c.status == 2) {
      EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message);
      EXPECT_NE(result.err.find("Usage: quorvane-count [OPTION]... [FILE]..."), std::string::npos);
    } else {
      EXPECT_EQ(result.err, c.message.empty() ? "" : c.message + "\n");
    }
    EXPECT_EQ(result.out, c.out);
  }
  const Result help = RunCount({"--help"});
  EXPECT_EQ(help.status, 0);
  // The help has to quote the default delimiters from the engine's own constant, so the two cannot
  // drift apart unnoticed.
  EXPECT_NE(help.out.find(std::string(DefaultDelimiterText)), std::string::npos);
  // Holds every line of the help to 80 columns, counted in UTF-16 units.
  for (const QString& line : QString::fromStdString(help.out).split(u'\n'))
    EXPECT_LE(line.size(), 80) << line.toStdString();
  EXPECT_EQ(RunCount({"-h"}).out, help.out);
  EXPECT_EQ(RunCount({"-V"}).out, RunCount({"--version"}).out);
}

// Both streams are compared whole. `err` has no default, so each case has to say what it expects
// there; `out` is empty unless given.
struct ShellCase {
  const char* name;
  std::string script;  // run by bash with $Q the program, in the test's folder
  int status;
  std::string err;
  std::string out = {};
};

// What only a shell shows: names that are not UTF-8, standard input read in part, standard
// descriptors closed or full, and the environment.
TEST_F(CountProgram, BehavesAsAUnixToolInAShell) {
  // The scripts name these files: text0.txt is the small one whose counts can be checked by eye,
  // text1.txt has 24 MiB so that a count of it lasts long enough to be watched.
  WriteFiles({"a b\nc d\nc d\n", MakeProse(ZipfWords(), size_t(24) << 20, 5)});
  // After `read` has taken "a b", the count starts at "c d". In the clearing case `seq` makes
  // 150000 lines of four different numbers, so "x y" is the one phrase met twice. The last 13
  // bytes are CR, ESC, "[K", "x y (2)", CR and LF; the shell's $(...) drops the LF, and the other
  // 12 are compared. The thread case prints a line only when its check fails, so its expected
  // output is empty.
  const std::vector<ShellCase> cases = {
      {"a name that is not UTF-8, opened as given and quoted",
       "printf 'x y\\nx y\\n' > $'caf\\xe9.txt' && \"$Q\" $'caf\\xe9.txt' $'caf\\xe9 missing'", 1,
       "quorvane-count: 'caf'$'\\351'' missing': File not found.\n"},
      {"standard input from where it stands", "(read -r line; \"$Q\" --all -) < text0.txt", 0, "",
       "c d (2)\nd c (1)\n"},
      {"standard input of a file twice", "\"$Q\" --all - - < text0.txt", 0, "",
       "a b (1)\nb c (1)\nc d (2)\nd c (1)\n"},
      {"standard output closed", "\"$Q\" --all text0.txt >&-", 1,
       "quorvane-count: standard output: I/O error 9 (Bad file descriptor).\n"},
      {"standard input closed", "\"$Q\" --all - <&-", 1,
       "quorvane-count: -: I/O error 9 (Bad file descriptor).\n"},
      {"help on a full disk", "\"$Q\" --help > /dev/full", 1,
       "quorvane-count: standard output: I/O error 28 (No space left on device).\n"},
      {"version on a full disk", "\"$Q\" -V > /dev/full", 1,
       "quorvane-count: standard output: I/O error 28 (No space left on device).\n"},
      {"a merge in another collation than the partials'",
       "LC_ALL=sv_SE.UTF-8 \"$Q\" --partial sv.part text0.txt && LC_ALL=C \"$Q\" --merge sv.part", 0,
       "quorvane-count: the lines are in the order of the partial tallies' collation, sv_SE, not in the "
       "current "
       "one, root.\n",
       "c d (2)\n"},
      {"no FILE, and standard input a terminal",
       "script -qec '\"$Q\" --all' /dev/null > typed.txt < /dev/null; echo $?; head -n 1 typed.txt", 0, "",
       "2\nquorvane-count: no FILE given, and standard input is a terminal\r\n"},
      // A count of over a second, whatever the machine's speed, as its input comes slowly;
      // its standard error a terminal.
      {"a progress line on a terminal",
       "TERM=xterm script -qec '{ cat text1.txt; sleep 1.5; } | \"$Q\" -n 4 - > /dev/null' /dev/null "
       "> typed.txt < /dev/null && grep -c $'\\e\\\\[K' typed.txt > /dev/null && echo shown",
       0, "", "shown\n"},
      {"none under TERM=dumb",
       "TERM=dumb script -qec '{ cat text1.txt; sleep 1.5; } | \"$Q\" -n 4 - > /dev/null' /dev/null "
       "> typed.txt < /dev/null && wc -c < typed.txt",
       0, "", "0\n"},
      {"the progress line cleared before the lines on the same terminal",
       "{ seq 1 600000 | paste -d ' ' - - - -; printf 'x y\\nx y\\n'; } > unique.txt && "
       "TERM=xterm script -qec '{ cat unique.txt; sleep 1.5; } | \"$Q\" -' /dev/null > typed.txt < /dev/null "
       "&& [[ $(tail -c 13 typed.txt) == $'\\r\\e[Kx y (2)\\r' ]] && echo cleared",
       0, "", "cleared\n"},
      // The main thread and two that count, as often as the count is looked at.
      {"the threads of two CPUs",
       "taskset -c 0,1 \"$Q\" -n 3 text1.txt > /dev/null & most=0\n"
       "while kill -0 $! 2> /dev/null; do\n"
       "  now=$(awk '/^Threads:/ { print $2 }' /proc/$!/status 2> /dev/null)\n"
       "  ((${now:-0} <= most)) || most=$now\n"
       "  sleep 0.02\n"
       "done\n"
       "((most > 0 && most <= 3)) || echo \"$most threads\"",
       0, ""},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess shell;
    // The scripts use bare file names, and what they create, such as typed.txt, lands in the
    // temporary folder and goes away with it.
    shell.setWorkingDirectory(dir_.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passed in the environment and not pasted into the script, so the path needs no quoting. It
    // also reaches the second shell that `script -c` starts, which a plain shell variable would
    // not.
    environment.insert("Q", QStringLiteral(QUORVANE_COUNT));
    shell.setProcessEnvironment(environment);
    shell.start("bash", {"-c", QString::fromStdString(c.script)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // The status is that of the script's last command. Scripts that care about the program's own
    // status run it last or echo $?.
    EXPECT_EQ(shell.exitCode(), c.status);
    EXPECT_EQ(shell.readAllStandardError().toStdString(), c.err);
    EXPECT_EQ(shell.readAllStandardOutput().toStdString(), c.out);
  }
}

// Where each block of a partial starts and what kind it is, walked by its frames: the header
// block, each section's blocks of entries and end block, the trailer.
struct Spot {
  std::string kind;
  // The block takes the bytes from `begin` up to but not including `end`, and the next block
  // begins where it ends.
  size_t begin, end;
};
// Trusts what it reads: the partial must be undamaged and hold three sections, one for each phrase
// length, or the walk runs out of the string. So the tests give it the bytes before they damage
// them.
std::vector<Spot> BlocksOf(const std::string& partial) {
  // Four bytes with the lowest first, put together from the highest down: 2C 01 00 00 gives 300.
  // The cast to uint8_t keeps bytes from 0x80 up from being extended with their sign.
  const auto little = [&](size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(partial[at + size_t(i)]);
    return value;
  };
  size_t at = internal::PartialMagic.size() + 1;  // the version takes a byte
  uint64_t fields = 0;
  // The length of the header's fields, as PutVarint writes it. AC 02 gives 0x2C + (2 << 7) = 300.
  // TakeVarint is not used because `at` has to end up just past the number, as an offset into the
  // partial.
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = uint8_t(partial[at++]);
    fields |= uint64_t(byte & 0x7f) << shift;
    if (byte < 0x80) break;
  }
  // The header block runs from the magic to 8 bytes past its fields; `at` stands at the first of
  // the fields here.
  std::vector<Spot> spots = {{"the header", 0, at + fields + 8}};
  // Counts end blocks, not blocks: a section may have any number of blocks of entries before the
  // end block that closes it.
  for (int sections = 0; sections < 3;) {
    const size_t begin = spots.back().end;
    // A block whose first four bytes are 0 closes its section. Its size is worked out like that of
    // the others: 16 bytes of frame, the length found 8 bytes in, and 8 bytes more. A length of
    // 100 makes a block of 124 bytes.
    const bool ends = little(begin) == 0;
    spots.push_back(
        {ends ? "an end block" : "a block of entries", begin, begin + 16 + little(begin + 8) + 8});
    sections += ends;
  }
  // What follows the third end block is the trailer, up to the end of the partial.
  spots.push_back({"the trailer", spots.back().end, partial.size()});
  return spots;
}

// The header fields of `header` as the partial holds them, one number in them forged.
std::string ForgedFields(const PartialHeader& header, const std::string& field, uint64_t value) {
  // Gives the forged value where the name matches and the real one elsewhere. A name that is used
  // in a loop, such as "file size", forges that number for every file. A name that matches nothing
  // would leave the header valid, so the names here and in the test must agree.
  const auto number = [&](const char* name, uint64_t real) { return field == name ? value : real; };
  std::string out;
  // The fields must stay in the order in which the partial holds them. Behind a forged count the
  // real items still follow, so the count promises more than there is.
  internal::PutVarint(out, number("lengths", header.lengths.size()));
  for (const int length : header.lengths) internal::PutVarint(out, uint64_t(length));
  internal::PutVarint(out, number("delimiters", header.delimiters.size()));
  for (const char32_t c : header.delimiters) internal::PutVarint(out, c);
  internal::PutVarint(out, number("collation", header.collation.size()));
  out += header.collation;
  internal::PutVarint(out, number("files", header.files.size()));
  for (const PartialFile& file : header.files) {
    // The name's bytes are written in full whatever length is stated before them, so a forged
    // length reaches far past the end of the fields.
    internal::PutVarint(out, number("file name", file.name.size()));
    out += file.name;
    internal::PutVarint(out, number("file size", file.size));
  }
  internal::PutVarint(out, number("ranges", header.ranges.size()));
  for (const ByteRange& range : header.ranges) {
    // The beginning stays real when the end is forged, so the range is wrong in one number alone.
    internal::PutVarint(out, range.begin);
    internal::PutVarint(out, number("range end", range.end));
  }
  return out;
}

// Lets a test hand bytes it already holds to PartialReader, and so read a header in its own
// process without a file or a run of the program.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(char* buffer, size_t size) override {
    // `at_` stays at or below the size, so the subtraction cannot wrap. A request for more than is
    // left gets the rest, and at the end the result is 0.
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  // Offers no tail, whatever length is asked for; the bytes can be had through Read alone.
  std::optional<std::string> Tail(size_t) override { return std::nullopt; }
  void Rewind() override { at_ = 0; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

TEST_F(CountProgram, RefusesDamagedPartialsWithoutALine) {
  // 40 times two lines, 400 words in all. The second line repeats words of the first in other
  // cases, so the partial holds phrases that are equal under case folding.
  const QStringList files = WriteFiles({Repeated("the cat sat on the mat\nThe Cat SAT down\n", 40)});
  const QString whole = Path("whole.part"), first = Path("1.part"), second = Path("2.part");
  ASSERT_EQ(RunCount({"--partial", whole, files[0]}).status, 0);
  ASSERT_EQ(RunCount({"--shard", "1/2", "--partial", first, files[0]}).status, 0);
  ASSERT_EQ(RunCount({"--shard", "2/2", "--partial", second, files[0]}).status, 0);
  const std::string bytes = ReadBytes(whole);
  const std::vector<Spot> blocks = BlocksOf(bytes);
  // The real header, read before any damage, is the pattern from which ForgedFields writes headers
  // with one number changed.
  const PartialHeader header = PartialReader(std::make_unique<StringSource>(bytes)).Header();
  // All that follows the header block. It is joined unchanged to each forged header, so the fault
  // lies in the header alone.
  const std::string body = bytes.substr(blocks.front().end);

  struct Damage {
    std::string name;
    std::string bytes;
    std::string message;
  };
  const std::string damaged = "The partial tally is damaged.", cutShort = "The partial tally is cut short.";
  std::vector<Damage> cases = {
      {"cut in the middle", bytes.substr(0, bytes.size() / 2), cutShort},
      {"two partials in one", ReadBytes(first) + ReadBytes(second), damaged},
      {"a byte after the end", bytes + "\n", damaged},
  };
  for (const Spot& block : blocks) {
    // Three places in each block: near its start, in its middle and at its last byte. The first
    // place skips the length of the magic and the version byte, since a change to those in the
    // header block would call for another message.
    for (const size_t at :
         {block.begin + internal::PartialMagic.size() + 1, (block.begin + block.end) / 2, block.end - 1}) {
      // A block shorter than that first offset would have its flip land in a later block and be
      // reported under the wrong name.
      if (at >= block.end) continue;
      std::string flipped = bytes;
      flipped[at] ^= 0x10;
      // The trailer's magic, when damaged, is as good as gone.
      cases.push_back({"a bit flipped at " + std::to_string(at) + " in " + block.kind, flipped,
                       block.kind == "the trailer" ? cutShort : damaged});
    }
  }
  for (const char* field : {"lengths", "delimiters", "collation", "files", "file name", "ranges"}) {
    // The first value fits a signed 32-bit number, the second an unsigned one and the third needs
    // 64 bits. Whatever width a count is held in, the reader has to see that the header cannot
    // contain so many items.
    for (const uint64_t value : {uint64_t(1'000'000'000), uint64_t(4'000'000'000), uint64_t(1) << 62}) {
      cases.push_back(
          {std::string("the number of ") + field + " forged to " + std::to_string(value),
           internal::SealedHeader(PartialFormatVersion, ForgedFields(header, field, value)) + body, damaged});
    }
  }
  // 2^63 is one more than an int64 can hold, and would turn negative if it were converted
  // unchecked.
  for (const char* field : {"file size", "range end"}) {
    cases.push_back(
        {std::string("the ") + field + " forged past int64",
         internal::SealedHeader(PartialFormatVersion, ForgedFields(header, field, uint64_t(1) << 63)) + body,
         damaged});
  }
  // The versions on both sides of the current one, 3. That number is written out in the messages
  // here and in the "other version" case above, so a new format version means changing these
  // places and this list.
  for (const uint64_t version : {1, 2, 4}) {
    std::string old = bytes;
    old[internal::PartialMagic.size()] = char(version);
    cases.push_back({"version " + std::to_string(version), old,
                     "A partial tally of format version " + std::to_string(version) +
                         "; this quorvane-count reads version 3."});
  }
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path("damaged.part");
    WriteBytes(path, c.bytes);
    // Three ways through a merge: lines in ascending order, lines by count, and a partial made
    // from a partial. Each has to notice the damage.
    for (const QStringList& arguments :
         {QStringList{"--merge", "--all", path}, QStringList{"--merge", "-n", "4", "--order", "count", path},
          QStringList{"--merge", "--partial", Path("out.part"), path}}) {
      const Result result = RunCount(arguments);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "quorvane-count: " + path.toStdString() + ": " + c.message + "\n");
      // Some cases are damaged at their very end, so this holds only if the program reads and
      // checks the whole partial before it prints its first line.
      EXPECT_EQ(result.out, "");
    }
  }
}

// Lines are a count of the whole input or none: a missing shard is named by the bytes it
// should have covered. A merged partial of some shards records them and merges on.
TEST_F(CountProgram, RefusesMergesWithAShardMissing) {
  // The first file has 30 × 14 = 420 bytes and the second 6. A third of the 426 is 142, so the
  // middle shard lies well inside the first file.
  const QStringList files = WriteFiles({Repeated("a b c d\ne f g\n", 30), "h i j\n"});
  QStringList shards;
  std::vector<PartialHeader> headers;
  for (int i = 1; i <= 3; ++i) {
    shards << Path(QStringLiteral("%1.part").arg(i));
    ASSERT_EQ(
        RunCount(QStringList{"--shard", QStringLiteral("%1/3").arg(i), "--partial", shards.back()} + files)
            .status,
        0);
    // The headers tell which bytes each shard took, so the expected messages follow the real cuts
    // and need no offsets written into the test.
    headers.push_back(PartialReader(std::make_unique<StringSource>(ReadBytes(shards.back()))).Header());
  }
  const ByteRange middle = headers[1].ranges.at(0);
  // The message expected below names one file and one stretch of bytes, which is right only while
  // the second shard stays within the first file.
  ASSERT_LT(middle.end, headers[0].files[0].size) << "the second shard ends in the first file";
  const Result missing = RunCount({"--merge", "--all", shards[0], shards[2]});
  EXPECT_EQ(missing.status, 1);
  // A range ends before its `end`, while the message names the last byte missing, hence the - 1.
  EXPECT_EQ(missing.err, "quorvane-count: The partial tallies do not cover bytes " +
                             std::to_string(middle.begin) + " to " + std::to_string(middle.end - 1) + " of " +
                             files[0].toStdString() + ": a shard is missing.\n");
  EXPECT_EQ(missing.out, "");
  const Result last = RunCount({"--merge", "--all", shards[0], shards[1]});
  EXPECT_EQ(last.status, 1);
  // The first bytes missing are named, up to the end of their file.
  EXPECT_EQ(last.err, "quorvane-count: The partial tallies do not cover bytes " +
                          std::to_string(headers[2].ranges.at(0).begin) + " to " +
                          std::to_string(headers[0].files[0].size - 1) + " of " + files[0].toStdString() +
                          ": a shard is missing.\n");

  const QString outer = Path("outer.part");
  // Shards 1 and 3 leave a gap, which is no error as long as the result is a partial: it records
  // what it covers, and the gap can be filled later.
  ASSERT_EQ(RunCount({"--merge", "--partial", outer, shards[0], shards[2]}).status, 0);
  // The missing middle comes last on the command line, after the partial with the parts on both
  // sides of it. The lines must still equal those of one count of the files.
  const Result tree = RunCount({"--merge", "--all", outer, shards[1]});
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.out, RunCount(QStringList{"--all"} + files).out);
  // The partial already made from shards 1 and 3 covers the third shard's bytes, so giving that
  // shard again would count them twice. The message names the later argument first and then the
  // one it collides with.
  const Result twice = RunCount({"--merge", "--all", outer, shards[1], shards[2]});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "quorvane-count: " + shards[2].toStdString() + ": Covers bytes of the input that " +
                           outer.toStdString() + " covers too.\n");
}

TEST_F(CountProgram, EndsQuietlyWhenTheReaderGoesAway) {
  // The list for 4 MiB of prose is far longer than a pipe holds, so the program is still writing
  // when `head` has gone.
  const QStringList files = WriteFiles({MakeProse(ZipfWords(), size_t(4) << 20, 3)});
  QProcess shell;
  // The two arguments after the script become $0 and $1. PIPESTATUS[0] is the status of the
  // program; $? would be that of `head`.
  shell.start("bash", {"-c", "\"$0\" --all \"$1\" | head -n 1 > /dev/null; echo \"${PIPESTATUS[0]}\"",
                       QStringLiteral(QUORVANE_COUNT), files.front()});
  ASSERT_TRUE(shell.waitForFinished(120000));
  // A reader that has seen enough lines is no failure: status 0 and no message.
  // PartialToAReaderThatGoesAwayFails expects the opposite for a partial.
  EXPECT_EQ(shell.readAllStandardOutput().toStdString(), "0\n");
  EXPECT_EQ(shell.readAllStandardError().toStdString(), "");
}

TEST_F(CountProgram, WritesTheLinesToAnOutputFile) {
  const QStringList files = WriteFiles({"a b c\na b c\nd e\n"});
  const QString out = Path("lines.txt");
  // The file exists beforehand, so the comparison below fails if the new lines were added to the
  // old ones instead of replacing them.
  WriteBytes(out, "older lines\n");
  const Result written = RunCount({"-o", out, "--all", files[0]});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(ReadBytes(out), RunCount({"--all", files[0]}).out);
}

TEST_F(CountProgram, PartialToAReaderThatGoesAwayFails) {
  const QStringList files = WriteFiles({MakeProse(ZipfWords(), size_t(4) << 20, 5)});
  QProcess shell;
  shell.start("bash", {"-c", "\"$0\" --partial - \"$1\" | head -c 10 > /dev/null; echo \"${PIPESTATUS[0]}\"",
                       QStringLiteral(QUORVANE_COUNT), files.front()});
  ASSERT_TRUE(shell.waitForFinished(120000));
  // The first lines of a list are of use by themselves, but a partial without its end cannot be
  // merged, so here the loss of the reader is status 1 with a message.
  EXPECT_EQ(shell.readAllStandardOutput().toStdString(), "1\n");
  EXPECT_EQ(shell.readAllStandardError().toStdString(),
            "quorvane-count: standard output: The reader went away before the partial tally was complete.\n");
}

// The names in the test's folder other than those given.
QStringList OtherNames(const QTemporaryDir& dir, const QStringList& known) {
  // Hidden names are listed too, so a temporary file whose name begins with a dot is seen as well.
  QStringList others;
  for (const QString& name :
       QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    if (!known.contains(name)) others << name;
  return others;
}

TEST_F(CountProgram, LeavesNoOutputWhenStoppedBySignal) {
  // 24 MiB keep the program busy long enough for the signal to reach it in the middle of its work.
  const QStringList files = WriteFiles({MakeProse(ZipfWords(), size_t(24) << 20, 11)});
  const QString out = Path("out");
  // The last counts in runs: its folder of runs shows first.
  const std::vector<QStringList> commands = {{"--partial", out},
                                             {"-n", "4", "--all", "-o", out},
                                             {"--memory", "1M", "--temp-dir", dir_.path(), "-o", out}};
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.join(u' ').toStdString());
    QProcess process;
    process.start(QStringLiteral(QUORVANE_COUNT), command + files);
    ASSERT_TRUE(process.waitForStarted(30000));
    // Once the temporary output shows, the program is writing it.
    bool writing = false;
    while (!writing && process.state() == QProcess::Running) {
      // Any name besides the input's is taken as the sign, so the test does not depend on what the
      // program calls its temporary files.
      writing = !OtherNames(dir_, {"text0.txt"}).isEmpty();
      if (!writing) QThread::msleep(2);
    }
    ASSERT_TRUE(writing) << "the program ended before it wrote";
    // Sends SIGTERM, which a program can catch, so it has the chance to remove its files.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    // QProcess reports CrashExit for a process ended by a signal. The program must therefore clean
    // up and still die of the signal, not turn it into an ordinary exit status.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    // The output's own name is not among the known ones, so neither a temporary file nor a
    // half-written "out" may be left.
    EXPECT_EQ(OtherNames(dir_, {"text0.txt"}), QStringList());
  }
}

struct ChangeCase {
  const char* name;
  qint64 newSize;  // negative: grows by that many bytes
};

TEST_F(CountProgram, RefusesAFileThatChangesWhileCounted) {
  // 64 MiB, so that the program is still at work on the file when the test changes it.
  const std::string prose = MakeProse(ZipfWords(), size_t(64) << 20, 13);
  // The first two leave the program with a mapping that is longer than the file; the last, -100,
  // adds 100 bytes and leaves those already there as they were.
  const std::vector<ChangeCase> cases = {
      {"shrinks to a few bytes", 1000}, {"shrinks to half", qint64(prose.size() / 2)}, {"grows", -100}};
  const std::vector<QStringList> commands = {
      {"--threads", "1"}, {"--threads", "4", "-n", "3"}, {"--partial", Path("p")}};
  for (const ChangeCase& c : cases) {
    for (const QStringList& command : commands) {
      SCOPED_TRACE(c.name + (" with " + command.join(u' ').toStdString()));
      // Written anew for each of the 9 rounds, because the round before has left the file changed.
      const QStringList files = WriteFiles({prose});
      QProcess process;
      process.start(QStringLiteral(QUORVANE_COUNT), command + files);
      ASSERT_TRUE(process.waitForStarted(30000));
      // Changed once mapped, the file changes while the program reads it or before it is
      // done with it.
      QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
      // /proc/<pid>/maps lists the files a process has mapped by their paths. It is opened and
      // closed on each call so that every look reads its present state. If it cannot be opened,
      // the answer is no.
      const auto mapped = [&] {
        const bool open = maps.open(QIODevice::ReadOnly);
        const bool found = open && maps.readAll().contains(QFile::encodeName(files[0]));
        maps.close();
        return found;
      };
      while (process.state() == QProcess::Running && !mapped()) QThread::msleep(1);
      ASSERT_EQ(process.state(), QProcess::Running) << "the program ended before it mapped the file";
      QFile file(files[0]);
      if (c.newSize >= 0) {
        // Shortens the file in place, so the program's mapping still belongs to it. Touching a
        // page past the new end raises SIGBUS.
        ASSERT_TRUE(file.resize(c.newSize));
      } else {
        // Append mode leaves the bytes already read as they are, so the program can tell the
        // change by the file's size or time but not by its text.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(std::string(size_t(-c.newSize), 'x').c_str());
        // Closing flushes the added bytes; until then they may sit in QFile's buffer, where the
        // program cannot see them.
        file.close();
      }
      ASSERT_TRUE(process.waitForFinished(120000));
      // A normal exit is demanded because reading past the end of a shortened file would otherwise
      // end the program by a signal, with no message.
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 1);
      EXPECT_EQ(
          process.readAllStandardError().toStdString(),
          "quorvane-count: " + files[0].toStdString() + ": The file changed while it was being read.\n");
      // No lines may come out, not even those of the part read before the change.
      EXPECT_EQ(process.readAllStandardOutput().toStdString(), "");
      // Checked in every round, though the last command is the one that names this file as its
      // output: a refused count must not leave a partial that looks finished.
      EXPECT_FALSE(QFile::exists(Path("p")));
    }
  }
}

}  // namespace
