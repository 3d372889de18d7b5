#include "count/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "count/Messages.h"
#include "textfile/TextSource.h"

namespace {

FileError FailedRead(const QByteArray& name) {
  const int code = errno;
  return FileError(code, FileErrorMessage(code, true), QFile::decodeName(name));
}

}  // namespace

NamedFailure::NamedFailure(const QByteArray& name, const FileError& error)
    : NamedFailure(QuotedName(name), FailureText(error)) {}

namespace {

NamedFailure FailedWrite(const QByteArray& path, const QString& shown, int code, bool folderExists = true) {
  return NamedFailure(
      shown, FailureText(FileError(code, FileErrorMessage(code, folderExists), QFile::decodeName(path))));
}

}  // namespace

OutputFile::OutputFile(const QByteArray& name)
    : fd_(STDOUT_FILENO),
      path_(name),
      name_(name == "-" ? QStringLiteral("standard output") : QuotedName(name)) {
  if (name == "-") return;
  do fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const int code = errno;
    throw FailedWrite(path_, name_, code, code != ENOENT);
  }
}

OutputFile::~OutputFile() {
  if (fd_ != STDOUT_FILENO) ::close(fd_);  // after a failure; Close() has done it otherwise
}

quorvane::ByteSink OutputFile::Sink() {
  return [this](std::string_view bytes) { Write(bytes); };
}

void OutputFile::Close() {
  if (fd_ == STDOUT_FILENO) return;
  const int result = ::close(std::exchange(fd_, STDOUT_FILENO));
  if (result != 0) throw FailedWrite(path_, name_, errno);
}

void OutputFile::Write(std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written >= 0) {
      rest.remove_prefix(size_t(written));
    } else if (errno == EPIPE) {
      throw OutputClosed();
    } else if (errno != EINTR) {
      throw FailedWrite(path_, name_, errno);
    }
  }
}

PartialFileSource::PartialFileSource(const QByteArray& name) : fd_(OpenInput(name)), name_(name) {
  if (fd_ < 0) throw FailedRead(name);
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

PartialFileSource::~PartialFileSource() { ::close(fd_); }

size_t PartialFileSource::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return size_t(got);
    if (errno != EINTR) throw FailedRead(name_);
  }
}

std::optional<std::string> PartialFileSource::Tail(size_t size) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const off_t start = std::max<off_t>(info.st_size - off_t(size), 0);
  std::string tail(size_t(info.st_size - start), '\0');
  const ssize_t got = ::pread(fd_, tail.data(), tail.size(), start);
  if (got < 0) throw FailedRead(name_);
  tail.resize(size_t(got));  // shorter only when the file shrank meanwhile
  return tail;
}
