#pragma once
// The command line of quorvane-count.

#include <QByteArrayList>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "engine/ListFormats.h"
#include "engine/Summary.h"
#include "textfile/TextDecoding.h"

struct CountOptions {
  int phraseLength = 2;  // 1: single words
  quorvane::SortOrder order = quorvane::SortOrder::Alpha;
  // The list's other choices, beside the order above.
  int64_t minCount = 2;  // --all is 1
  size_t top = 0;        // 0: every line
  quorvane::AssociationMeasure measure = quorvane::AssociationMeasure::LogLikelihood;
  bool stats = false;                 // per_million, and files when several are counted
  std::optional<QString> delimiters;  // unset: the window's default delimiter text
  quorvane::ListFormat format = quorvane::ListFormat::Text;
  int threads = 0;  // 0: every core
  int shardIndex = 1;
  int shardCount = 1;
  std::optional<QByteArray> partialOut;  // write a partial tally here instead of lines
  bool merge = false;                    // the operands are partial tallies to merge
  std::optional<QByteArray> output;      // -o: the lines go here; unset or "-" is standard output
  // The memory a count may take: past it, what is counted goes to runs in tempDir.
  uint64_t memory = 0;  // DefaultMemory() unless given
  QString tempDir;      // DefaultTempDir() unless given
  bool quiet = false;
  bool help = false;
  bool version = false;
  // Where the input comes from, how it is read and what is told about it.
  std::optional<QByteArray> filesFrom;   // a list of FILEs, one a line ("-": standard input)
  bool nulSeparated = false;             // the list's names end in NUL bytes instead
  std::optional<TextEncoding> encoding;  // unset: chosen for each file from its bytes
  bool verbose = false;                  // tell how each file was read
  // FILEs, or PARTIALs with --merge, as the bytes given: names need not be UTF-8. With none
  // and no --files-from, standard input is read when it is not a terminal.
  QByteArrayList operands;
};

// A command line that cannot be run; what() says why, in a short sentence.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name, as the bytes given. Options may come before,
// between and after the operands; "--" ends them; a value goes in the next argument or after
// "=" (for -n also right after it, "-n3"). `stdinIsTerminal` tells whether no FILE is an
// error rather than standard input.
CountOptions ParseOptions(const QByteArrayList& arguments, bool stdinIsTerminal);

// Throws UsageError, naming the file, when the partial tally or the lines would be written
// to one of the operands (the same file, however named): writing would destroy the input.
void RefuseOutputAmongInputs(const CountOptions& options);

// Half of the memory available now (MemAvailable in /proc/meminfo), or 4 GB when unknown.
uint64_t DefaultMemory();

// The folder of temporary files: $TMPDIR when set, else /tmp.
QString DefaultTempDir();

// The text of --help.
QString HelpText();
