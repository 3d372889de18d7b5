/*
 * Moves bytes between the engine and the file system through raw descriptors, turning errno into a
 * FileError when reading and a NamedFailure when writing. Output to a regular file goes through
 * Write into a temporary file beside the target; only Close renames it into place, and destruction
 * without Close discards it. Input that cannot seek is drained into an unnamed file by the
 * constructor, so that Read, Tail and Rewind all work on one seekable descriptor.
 */
#include "count/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "count/Messages.h"
#include "count/TemporaryFiles.h"
#include "textfile/TextSource.h"

namespace {

FileError FailedRead(const QByteArray& name) {
  // Taken before any other call can change errno. For the same reason callers build this error
  // before they close descriptors.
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

// The file a rename must replace: the target of a symbolic link rather than the link.
QByteArray ResolvedPath(const QByteArray& path) {
  // With a null buffer realpath allocates the result, hence the free below. It fails for a file
  // that does not exist yet, and the path is then used as given.
  char* resolved = ::realpath(path.constData(), nullptr);
  if (resolved == nullptr) return path;
  QByteArray result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace

OutputFile::OutputFile(const QByteArray& name, bool wholeOrNothing)
    : fd_(STDOUT_FILENO),
      name_(name == "-" ? QStringLiteral("standard output") : QuotedName(name)),
      wholeOrNothing_(wholeOrNothing) {
  // path_ and tempPath_ stay empty and fd_ stays standard output, which Close and the destructor
  // leave open.
  if (name == "-") return;
  path_ = ResolvedPath(name);
  struct stat info {};
  const bool special = ::stat(path_.constData(), &info) == 0 && !S_ISREG(info.st_mode);
  if (special) {  // a device or a FIFO: there is nothing to rename
    // Opening a FIFO waits for its reader, and a signal can interrupt that wait.
    do fd_ = ::open(path_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
  } else {
    // "out/list.txt" becomes "out/.list.txt.XXXXXX". Without a slash the index is -1, so left(0)
    // is empty and mid(0) is the whole name. Staying in the target's folder keeps the rename
    // within one file system.
    const qsizetype slash = path_.lastIndexOf('/');
    listed_ = std::make_unique<TemporaryName>(path_.left(slash + 1) + '.' + path_.mid(slash + 1) + ".XXXXXX");
    fd_ = ::mkostemp(listed_->Path(), O_CLOEXEC);
    if (fd_ >= 0) {
      // Set only once mkostemp has filled in the real name. From here on a non-empty tempPath_
      // tells Close to rename and the destructor to unlink.
      tempPath_ = listed_->Path();
      // The mask can only be read by setting it, so it is put back at once. mkostemp creates with
      // mode 0600; a mask of 022 turns that into 0644.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_, 0666 & ~mask);  // as a file created by open(2)
    }
  }
  if (fd_ < 0) {
    const int code = errno;
    fd_ = STDOUT_FILENO;
    // mkostemp creates its file, so ENOENT from it means that the folder is missing, and the
    // message is chosen for that.
    throw FailedWrite(path_, name_, code, code != ENOENT);
  }
}

OutputFile::~OutputFile() {
  if (fd_ != STDOUT_FILENO) ::close(fd_);  // after a failure
  if (!tempPath_.isEmpty()) ::unlink(tempPath_.constData());
}

// The sink holds a pointer to this object, so it must not be used after the OutputFile is gone.
quorvane::ByteSink OutputFile::Sink() {
  return [this](std::string_view bytes) { Write(bytes); };
}

void OutputFile::Close() {
  if (fd_ == STDOUT_FILENO) return;
  // fd_ is replaced before the result is known, so that the destructor does not close the same
  // number again. A write error may only show up here, so it is checked before the rename can
  // replace the old file.
  if (::close(std::exchange(fd_, STDOUT_FILENO)) != 0) Fail(errno);
  if (tempPath_.isEmpty()) return;
  if (::rename(tempPath_.constData(), path_.constData()) != 0) Fail(errno);
  // The temporary name no longer exists, so the destructor has nothing to unlink. It leaves the
  // signal handler's list only after the rename; earlier, a signal in between could leave the file
  // behind.
  tempPath_.clear();
  listed_.reset();
}

void OutputFile::Fail(int code) const { throw FailedWrite(path_, name_, code); }

void OutputFile::Write(std::string_view rest) {
  while (!rest.empty()) {
    // A write may take only part: with 10 bytes left and 4 written, the loop goes on with 6. EPIPE
    // is seen here only while SIGPIPE is ignored, as main arranges.
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written >= 0) {
      rest.remove_prefix(size_t(written));
    } else if (errno == EPIPE && !wholeOrNothing_) {
      throw OutputClosed();
    } else if (errno == EPIPE) {
      throw NamedFailure(name_, QStringLiteral("The reader went away before the partial tally was complete"));
    } else if (errno != EINTR) {
      Fail(errno);
    }
  }
}

namespace {

// An unnamed file in $TMPDIR or /tmp holding what `fd` gives to its end.
int CopiedToTemporaryFile(int fd, const QByteArray& name) {
  const char* folder = std::getenv("TMPDIR");
  // O_TMPFILE gives the file no name, so it vanishes with its last descriptor and needs no
  // TemporaryName.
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
  // The offset is back at the start, since writing left it at the end. The caller owns this
  // descriptor and still has to close `fd`.
  return copy;
}

}  // namespace

PartialFileSource::PartialFileSource(const QByteArray& name) : fd_(OpenInput(name)), name_(name) {
  if (fd_ < 0) throw FailedRead(name);
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  // Seeking by 0 moves nothing; it fails on a pipe, FIFO or socket, which is the test for needing
  // a copy.
  if (::lseek(fd_, 0, SEEK_CUR) < 0) {
    // A constructor that throws does not run the destructor, so the pipe is closed by hand on both
    // ways out.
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
    // May give fewer bytes than asked for; 0 means the end.
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return size_t(got);
    if (errno != EINTR) throw FailedRead(name_);
  }
}

std::optional<std::string> PartialFileSource::Tail(size_t size) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Asking for 100 bytes of a 30-byte file gives start 0 and so the whole file. pread leaves the
  // offset alone, so a Tail between two Reads does not disturb them.
  const off_t start = std::max<off_t>(info.st_size - off_t(size), 0);
  std::string tail(size_t(info.st_size - start), '\0');
  const ssize_t got = ::pread(fd_, tail.data(), tail.size(), start);
  if (got < 0) throw FailedRead(name_);
  tail.resize(size_t(got));  // shorter only when the file shrank meanwhile
  return tail;
}
