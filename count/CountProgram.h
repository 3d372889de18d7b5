#pragma once
// What quorvane-count does with its options: count (a shard of) the input, or merge partial
// tallies, and print lines or write a partial tally.

#include "count/Options.h"

// Runs the program; `stderrIsTerminal` allows the progress display. Returns the exit status
// of a run that worked; failures are thrown (Streams.h).
int RunCount(const CountOptions& options, bool stderrIsTerminal);
