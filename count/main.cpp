// The program entry of quorvane-count: Quorvane's lists from the command line.

#include <unistd.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "count/CountProgram.h"
#include "count/Options.h"
#include "count/Streams.h"
#include "count/TemporaryFiles.h"
#include "textfile/FailureText.h"

using namespace quorvane;

namespace {

void PrintError(const QString& name, const QString& message) {
  QString line = QStringLiteral("quorvane-count: ");
  if (!name.isEmpty()) line += name + QStringLiteral(": ");
  line += MessageText(message) + u'\n';
  std::fputs(line.toLocal8Bit().constData(), stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // A closed pipe then shows as EPIPE on the write, which ends the program quietly.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignal();
  QCoreApplication application(argc, argv);
  CountOptions options;
  try {
    options = ParseOptions(QCoreApplication::arguments().mid(1));
    RefuseOutputAmongInputs(options);
  } catch (const UsageError& error) {
    std::fprintf(stderr,
                 "quorvane-count: %s\nUsage: quorvane-count [OPTION]... FILE...\n"
                 "Try 'quorvane-count --help' for more information.\n",
                 error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(HelpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("quorvane-count " QUORVANE_VERSION);
    return 0;
  }
  try {
    return RunCount(options, isatty(STDERR_FILENO) == 1);
  } catch (const OutputClosed&) {
    return 0;
  } catch (const NamedFailure& failure) {
    PrintError(failure.Name(), QString::fromUtf8(failure.what()));
  } catch (...) {
    PrintError({}, CurrentFailureMessage());
  }
  return 1;
}
