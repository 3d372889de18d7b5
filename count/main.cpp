// The program entry of quorvane-count: Quorvane's lists from the command line.

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "count/CountProgram.h"
#include "count/Messages.h"
#include "count/Options.h"
#include "count/Streams.h"
#include "count/TemporaryFiles.h"
#include "textfile/FailureText.h"

using namespace quorvane;

namespace {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, before anything else takes
// one, so that no file of the program's own is taken for standard output. Opened the wrong
// way round, as coreutils does, so that using it still fails.
bool OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd) return false;
  }
  return true;
}

// Writes `text` to standard output; false when it could not be written whole.
bool PrintAll(const QByteArray& text) {
  return std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) &&
         std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!OpenClosedStandardDescriptors()) return 1;  // not even standard error to tell it on
  // A closed pipe then shows as EPIPE on the write, which ends the program quietly.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignal();
  QCoreApplication application(argc, argv);
  QByteArrayList arguments;  // as the bytes given: a name need not be UTF-8
  for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
  CountOptions options;
  try {
    options = ParseOptions(arguments, isatty(STDIN_FILENO) == 1);
    RefuseOutputAmongInputs(options);
  } catch (const UsageError& error) {
    std::fprintf(stderr,
                 "quorvane-count: %s\nUsage: quorvane-count [OPTION]... [FILE]...\n"
                 "Try 'quorvane-count --help' for more information.\n",
                 error.what());
    return 2;
  }
  if (options.help || options.version) {
    const QByteArray text =
        options.help ? HelpText().toLocal8Bit() : QByteArray("quorvane-count " QUORVANE_VERSION "\n");
    if (PrintAll(text)) return 0;
    const int code = errno;
    if (code == EPIPE) return 0;  // the reader went away, as after the lines
    PrintError(
        QStringLiteral("standard output"),
        QStringLiteral("I/O error %1 (%2).").arg(code).arg(QString::fromLocal8Bit(std::strerror(code))));
    return 1;
  }
  try {
    return RunCount(options, isatty(STDERR_FILENO) == 1);
  } catch (const OutputClosed&) {
    return 0;
  } catch (const NamedFailure& failure) {
    const bool named = !failure.Name().isEmpty();
    PrintError(named ? std::optional(failure.Name()) : std::nullopt, QString::fromUtf8(failure.what()));
  } catch (const std::bad_alloc&) {
    PrintError(std::nullopt, QStringLiteral("Out of memory: the system refused the memory the work needed"));
  } catch (...) {
    PrintError(std::nullopt, CurrentFailureMessage());
  }
  return 1;
}
