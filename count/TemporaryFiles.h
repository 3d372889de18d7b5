#pragma once
// Files and folders that must not outlive the program: temporary outputs before their
// rename, the runs of a count over its memory budget. They are removed by their owners, and
// by the handler of SIGINT, SIGTERM and SIGHUP, which then ends the program by that signal.

#include <QByteArray>

// Installs the handler; call it once, before any temporary file is made.
void RemoveTemporaryFilesOnSignal();

// Keeps the file or empty folder `path` listed for the handler while it lives. Listed before
// it is made, so that no signal finds it unlisted: a template's "XXXXXX" is filled in place by
// mkostemp or mkdtemp on Path().
class TemporaryName {
 public:
  explicit TemporaryName(const QByteArray& path);
  ~TemporaryName();
  char* Path() const;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

 private:
  size_t slot_;
};
