#pragma once
// What quorvane-count does with its options: count (a shard of) the input, or merge partial
// tallies, and print lines or write a partial tally.

#include <unistd.h>

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <string_view>

#include "count/Options.h"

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

// Writes to a file descriptor, which it owns (standard output apart), in large blocks.
// Throws OutputClosed on a broken pipe and NamedFailure, named after the file `name` ("-" is
// standard output), on any other failed write.
class BlockWriter {
 public:
  BlockWriter(int fd, const QString& name);
  ~BlockWriter();
  BlockWriter(BlockWriter&& other) noexcept
      : fd_(std::exchange(other.fd_, STDOUT_FILENO)),
        name_(std::move(other.name_)),
        buffer_(std::move(other.buffer_)) {}
  BlockWriter& operator=(BlockWriter&&) = delete;
  std::string& Buffer() { return buffer_; }
  // Writes the buffer out once it holds a large block.
  void MaybeFlush() {
    if (buffer_.size() >= BlockBytes) Flush();
  }
  void Flush();
  // Flushes and closes the file.
  void Close();
  // Writes the buffer, then `bytes` straight from where they are.
  void Write(std::string_view bytes);

 private:
  void WriteAll(std::string_view bytes);

  static constexpr size_t BlockBytes = size_t(1) << 20;
  int fd_;
  QString name_;
  std::string buffer_;
};

// Runs the program; `stderrIsTerminal` allows the progress display. Returns the exit status
// of a run that worked; failures are thrown.
int RunCount(const CountOptions& options, bool stderrIsTerminal);
