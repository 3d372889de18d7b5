#pragma once
// The command line of quorvane-count.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "engine/ListFormats.h"
#include "engine/Summary.h"

struct CountOptions {
  int phraseLength = 2;
  quorvane::SortOrder order = quorvane::SortOrder::Alpha;
  bool all = false;                   // also the phrases met once
  std::optional<QString> delimiters;  // unset: the window's default delimiter text
  quorvane::ListFormat format = quorvane::ListFormat::Text;
  int threads = 0;  // 0: every core
  int shardIndex = 1;
  int shardCount = 1;
  std::optional<QString> partialOut;  // write a partial tally here instead of lines
  bool merge = false;                 // the operands are partial tallies to merge
  // Where the output goes; unset or "-" is standard output.
  std::optional<QString> output;  // -o: the lines go here
  // The memory a count may take: past it, what is counted goes to runs in tempDir.
  uint64_t memory = 0;  // DefaultMemory() unless given
  QString tempDir;      // DefaultTempDir() unless given
  bool quiet = false;
  bool help = false;
  bool version = false;
  QStringList operands;  // FILEs, or PARTIALs with --merge
};

// A command line that cannot be run; what() says why, in a short sentence.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Options may come before, between and after
// the operands; "--" ends them; a value goes in the next argument or after "=" (for -n
// also right after it, "-n3").
CountOptions ParseOptions(const QStringList& arguments);

// Throws UsageError, naming the file, when the partial tally or the lines would be written
// to one of the operands (the same file, however named): writing would destroy the input.
void RefuseOutputAmongInputs(const CountOptions& options);

// Half of the memory available now (MemAvailable in /proc/meminfo), or 4 GB when unknown.
uint64_t DefaultMemory();

// The folder of temporary files: $TMPDIR when set, else /tmp.
QString DefaultTempDir();

// The text of --help.
QString HelpText();
