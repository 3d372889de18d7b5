#pragma once
// quorvane-count's files as the engine's byte streams: what it writes, to a file or standard
// output, and the partial tallies it reads, from a file or standard input. Failures are
// reported in the words the window uses for files (TextSource.h).

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ByteStream.h"
#include "textfile/TextSource.h"

// A failure about one file or partial; what() is its message, Name() the file as shown
// (QuotedName, or "standard output").
class NamedFailure : public std::runtime_error {
 public:
  NamedFailure(QString name, const QString& message)
      : std::runtime_error(message.toStdString()), name_(std::move(name)) {}
  // A file operation's failure on the file given as `name`.
  NamedFailure(const QByteArray& name, const FileError& error);
  const QString& Name() const { return name_; }

 private:
  QString name_;
};

// The message for a write, or the making of a file or folder, that failed with errno `code`:
// the window's words, then the system's ("I/O error 28: No space left on device").
QString WriteFailureMessage(int code);

// The reader of the output went away (`quorvane-count ... | head`): the program ends quietly.
class OutputClosed : public std::exception {};

class TemporaryName;

// The output file `name`, or standard output for "-". A regular file is written under a
// temporary name in its folder and renamed by Close(), so that it never shows cut short;
// without Close() the temporary file is removed. Throws NamedFailure, named after the file
// ("standard output" for "-"), on a failure, and on a broken pipe OutputClosed, or a
// NamedFailure when `wholeOrNothing` (a cut partial tally is of no use).
class OutputFile {
 public:
  OutputFile(const QByteArray& name, bool wholeOrNothing);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes each block it is given at once.
  quorvane::ByteSink Sink();
  void Close();

 private:
  void Write(std::string_view bytes);
  [[noreturn]] void Fail(int code) const;

  int fd_;
  QString name_;  // as shown
  bool wholeOrNothing_;
  QByteArray path_;      // the final name
  QByteArray tempPath_;  // empty when written in place
  std::unique_ptr<TemporaryName> listed_;
};

// A partial tally read from the file `name`, or from standard input for "-"; a read waits
// for a pipe's writer. A pipe is first copied to a temporary file, unnamed in $TMPDIR (or
// /tmp), so that it can be read twice. Throws FileError.
class PartialFileSource : public quorvane::ByteSource {
 public:
  explicit PartialFileSource(const QByteArray& name);
  ~PartialFileSource() override;
  PartialFileSource(const PartialFileSource&) = delete;
  PartialFileSource& operator=(const PartialFileSource&) = delete;

  size_t Read(char* buffer, size_t size) override;
  std::optional<std::string> Tail(size_t size) override;
  void Rewind() override;

 private:
  int fd_;
  QByteArray name_;
};
