#pragma once
// quorvane-count's files as the engine's byte streams: what it writes, to a file or standard
// output, and the partial tallies it reads, from a file or standard input. Failures are
// reported in the words the window uses for files (TextFileReader.h).

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ByteStream.h"

// A failure about one file or partial; what() is its message, Name() the file as given.
class NamedFailure : public std::runtime_error {
 public:
  NamedFailure(QString name, const QString& message)
      : std::runtime_error(message.toStdString()), name_(std::move(name)) {}
  const QString& Name() const { return name_; }

 private:
  QString name_;
};

// The reader of the output went away (`quorvane-count ... | head`): the program ends quietly.
class OutputClosed : public std::exception {};

// The output file `name`, created or emptied, or standard output for "-". Throws OutputClosed
// on a broken pipe and NamedFailure, named after the file ("standard output" for "-"), on any
// other failure.
class OutputFile {
 public:
  explicit OutputFile(const QString& name);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes each block it is given at once.
  quorvane::ByteSink Sink();
  void Close();

 private:
  void Write(std::string_view bytes);

  int fd_;
  QString name_;
};

// A partial tally read from the file `name`, or from standard input for "-"; a read waits
// for a pipe's writer. A pipe is first copied to a temporary file, unnamed in $TMPDIR (or
// /tmp), so that it can be read twice. Throws FileError.
class PartialFileSource : public quorvane::ByteSource {
 public:
  explicit PartialFileSource(const QString& name);
  ~PartialFileSource() override;
  PartialFileSource(const PartialFileSource&) = delete;
  PartialFileSource& operator=(const PartialFileSource&) = delete;

  size_t Read(char* buffer, size_t size) override;
  std::optional<std::string> Tail(size_t size) override;
  void Rewind() override;

 private:
  int fd_;
  QString name_;
};
