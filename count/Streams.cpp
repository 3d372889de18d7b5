#include "count/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "textfile/TextSource.h"

namespace {

FileError FailedRead(const QString& name) {
  const int code = errno;
  return FileError(code, FileErrorMessage(code, true), name);
}

}  // namespace

OutputFile::OutputFile(const QString& name)
    : fd_(STDOUT_FILENO), name_(name == u"-" ? QStringLiteral("standard output") : name) {
  if (name == u"-") return;
  const QByteArray path = QFile::encodeName(name);
  do fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const int code = errno;
    throw NamedFailure(name, QString::fromStdString(FileErrorMessage(code, code != ENOENT)));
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
  if (result != 0) throw NamedFailure(name_, QString::fromStdString(FileErrorMessage(errno, true)));
}

void OutputFile::Write(std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written >= 0) {
      rest.remove_prefix(size_t(written));
    } else if (errno == EPIPE) {
      throw OutputClosed();
    } else if (errno != EINTR) {
      throw NamedFailure(name_, QString::fromStdString(FileErrorMessage(errno, true)));
    }
  }
}

namespace {

// An unnamed file in $TMPDIR or /tmp holding what `fd` gives to its end.
int CopiedToTemporaryFile(int fd, const QString& name) {
  const char* folder = std::getenv("TMPDIR");
  const int copy = ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) throw FailedRead(name);
  std::vector<char> buffer(size_t(1) << 20);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const FileError error = FailedRead(name);
      ::close(copy);
      throw error;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(copy, buffer.data() + done, size_t(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        const FileError error = FailedRead(name);
        ::close(copy);
        throw error;
      }
      done += written;
    }
  }
  ::lseek(copy, 0, SEEK_SET);
  return copy;
}

}  // namespace

PartialFileSource::PartialFileSource(const QString& name) : fd_(OpenInput(name)), name_(name) {
  if (fd_ < 0) throw FailedRead(name);
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  if (::lseek(fd_, 0, SEEK_CUR) < 0) {
    const int pipe = std::exchange(fd_, -1);
    try {
      fd_ = CopiedToTemporaryFile(pipe, name);
    } catch (...) {
      ::close(pipe);
      throw;
    }
    ::close(pipe);
  }
}

void PartialFileSource::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) throw FailedRead(name_);
}

PartialFileSource::~PartialFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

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
