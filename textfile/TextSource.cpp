#include "textfile/TextSource.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/DocumentText.h"
#include "engine/Parallel.h"
#include "textfile/CountedText.h"
#include "textfile/DecodingAhead.h"

namespace {

QString SystemReason(int code) {
  char buffer[256];
  return QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));  // GNU: may return a static text
}

constexpr qsizetype kBlockSize = qsizetype(1) << 20;
constexpr qsizetype kReadSize = qsizetype(4) << 20;  // at most, in one read

// Whether the folder that should hold `file` exists; a folder that cannot be looked at
// counts as missing, since the open already failed with ENOENT.
bool FolderExists(const QByteArray& file) {
  const std::filesystem::path folder = std::filesystem::path(file.toStdString()).parent_path();
  std::error_code unknown;
  return std::filesystem::is_directory(folder.empty() ? "." : folder, unknown);
}

void ThrowIfCancelled(const ReadControl* control) {
  if (control != nullptr && control->cancel.load(std::memory_order_relaxed)) throw ReadCancelled();
}

// Waits until `fd` has something to read or has hung up; false when `waitSeconds` pass
// first (never, when it is negative). Looks at the cancel flag every tenth of a second.
bool WaitForInput(int fd, int waitSeconds, const ReadControl* control) {
  constexpr int SliceMs = 100;
  for (int waited = 0; waitSeconds < 0 || waited < waitSeconds * 1000; waited += SliceMs) {
    ThrowIfCancelled(control);
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, SliceMs);
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;  // a failed poll shows in the read
  }
  return false;
}

// A descriptor opened for reading, closed when it goes out of scope unless Close() did it.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int fd) : fd_(fd) {}
  ~ReadDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  int get() const { return fd_; }
  // Returns 0 or the errno of the close. Not retried: Linux frees the descriptor even when
  // close reports EINTR.
  int Close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }
  // The descriptor, which its caller now closes.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads everything from `fd`, the file at `path`: a broken pipe ends the input, a failed read
// throws FileError. A pipe or a device that sends nothing for `waitSeconds` fails with
// ETIMEDOUT; a negative `waitSeconds` waits for as long as it takes.
QByteArray ReadAllBytes(int fd, const QString& path, int waitSeconds, ReadControl* control) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    throw FileError(code, FileErrorMessage(code, true), path);
  }
  // A regular file comes in one read; the spare byte lets the next read report the end.
  const bool regular = S_ISREG(info.st_mode);
  QByteArray bytes;
  if (control != nullptr) {
    control->size = regular ? int64_t{info.st_size} : 0;
    if (control->beforeGrowing) control->beforeGrowing(0);
  }
  bytes.resize(regular && info.st_size > 0 ? qsizetype(info.st_size) + 1 : kBlockSize);
  qsizetype used = 0;
  for (;;) {
    ThrowIfCancelled(control);
    if (!regular && !WaitForInput(fd, waitSeconds, control)) {
      throw FileError(ETIMEDOUT, FileErrorMessage(ETIMEDOUT, true), path,
                      QStringLiteral("Nothing arrived for %1 seconds: no program seems to write to it.")
                          .arg(waitSeconds));
    }
    if (used == bytes.size()) {  // the file grew, or a pipe
      if (control != nullptr && control->beforeGrowing) control->beforeGrowing(used);
      bytes.resize(used + std::max(kBlockSize, used / 4));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, size_t(std::min(bytes.size() - used, kReadSize)));
    if (got > 0) {
      used += got;
      if (control != nullptr) control->bytesRead = used;
    } else if (got == 0 || errno == EPIPE) {
      break;
    } else if (errno != EINTR && errno != EAGAIN) {
      const int code = errno;
      throw FileError(code, FileErrorMessage(code, true), path);
    }
  }
  bytes.truncate(used);
  return bytes;
}

// OpenTextFile for a name given as its bytes.
int OpenNamed(const QByteArray& name) {
  int fd;
  // Without O_NONBLOCK, opening a FIFO that no program writes to would wait for ever.
  do fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    throw FileError(code, FileErrorMessage(code, code != ENOENT || FolderExists(name)),
                    QFile::decodeName(name));
  }
  return fd;
}

// The mappings of files that may shrink while they are read: a read past a file's new end
// raises SIGBUS, whose handler puts a page of zeros there and notes the fault. A slot is free
// while its begin is 0, and matches no address while its end is 0.
struct GuardedMapping {
  std::atomic<uintptr_t> begin = 0;
  std::atomic<uintptr_t> end = 0;
  std::atomic<bool> faulted = false;
};
std::array<GuardedMapping, 1024> guarded;
const uintptr_t pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));

void ZeroFaultedPage(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardedMapping& mapping : guarded) {
    if (address < mapping.begin.load() || address >= mapping.end.load()) continue;
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
      break;
    mapping.faulted = true;
    return;
  }
  ::signal(SIGBUS, SIG_DFL);  // not a file of ours: the fault ends the program when it recurs
}

// The slot that now guards `bytes`, or guarded.size() when none can.
size_t Guard(std::string_view bytes) {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = ZeroFaultedPage;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  if (!installed) return guarded.size();
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
  for (size_t slot = 0; slot < guarded.size(); ++slot) {
    uintptr_t free = 0;
    if (!guarded[slot].begin.compare_exchange_strong(free, begin)) continue;
    guarded[slot].faulted = false;
    guarded[slot].end = begin + bytes.size();
    return slot;
  }
  return guarded.size();
}

void Unguard(size_t slot) {
  guarded[slot].end = 0;
  guarded[slot].begin = 0;
}

}  // namespace

FileError::FileError(int code, const std::string& message, const QString& path, QString reason)
    : std::runtime_error(message),
      code_(code),
      path_(QFileInfo(path).absoluteFilePath()),
      reason_(reason.isEmpty() ? SystemReason(code) : std::move(reason)) {}

std::string FileErrorMessage(int code, bool folderExists) {
  switch (code) {
    case ENOENT:
      return folderExists ? "File not found" : "Invalid filename";
    case ENOTDIR:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(code);
  }
}

int OpenTextFile(const QString& path) { return OpenNamed(QFile::encodeName(path)); }

int OpenInput(const QByteArray& name) {
  if (name != "-") return OpenNamed(name);
  const int fd = ::dup(STDIN_FILENO);  // a descriptor of its own, which its reader closes
  if (fd < 0) {
    const int code = errno;
    throw FileError(code, FileErrorMessage(code, true), QFile::decodeName(name));
  }
  return fd;
}

TextSource::TextSource(int fd, QString name, const TextReading& reading)
    : name_(std::move(name)), encoding_(reading.encoding) {
  ReadDescriptor file(fd);
  struct stat info {};
  // Standard input may have been read in part already: its text starts where it stands.
  const off_t start = std::max<off_t>(::lseek(fd, 0, SEEK_CUR), 0);
  if (reading.map && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > start) {
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      const std::string_view whole(static_cast<const char*>(mapped), size_t(info.st_size));
      guard_ = Guard(whole);
      if (guard_ < guarded.size()) {
        mapped_ = mapped;
        mappedBytes_ = whole.size();
        bytes_ = whole.substr(size_t(start));
        changedAt_ = info.st_mtim;
        ::madvise(mapped, mappedBytes_, MADV_SEQUENTIAL);
        ::lseek(fd, info.st_size, SEEK_SET);  // as a read to the end would leave it
      } else {
        ::munmap(mapped, whole.size());
      }
    }
  }
  if (mapped_ == nullptr) {  // not asked to map, not a regular file, or the mapping failed
    read_ = ReadAllBytes(fd, name_, reading.waitSeconds, reading.control);
    bytes_ = std::string_view(read_.constData(), size_t(read_.size()));
  }
  try {
    if (mapped_ != nullptr) {
      mappedFd_ = file.Release();  // kept open to see changes
    } else if (const int code = file.Close()) {
      throw FileError(code, FileErrorMessage(code, true), name_);
    }
    TakeDocumentText(reading);
  } catch (...) {
    ReleaseMapping();
    throw;
  }
}

// A document gives way to its text, which is then decoded and cut into parts as a text
// file's bytes are.
void TextSource::TakeDocumentText(const TextReading& reading) {
  std::optional<DecodingAhead> ahead;
  if (reading.decodeAheadThreads > 0)
    ahead.emplace(reading.decodeAheadThreads, CountedPartBytes, reading.decodeAheadBytes, encoding_);
  std::optional<QByteArray> text =
      DocumentText(bytes_, name_, reading.control, MachineMemory(), ahead ? &*ahead : nullptr);
  if (!text) return;
  ReleaseMapping();
  read_ = std::move(*text);
  bytes_ = std::string_view(read_.constData(), size_t(read_.size()));
  if (ahead) {
    DecodingAhead::Decoded decoded = ahead->Finish(bytes_);
    decodedAhead_ = std::move(decoded.parts);
    if (decoded.layout && !encoding_) layout_ = decoded.layout;  // so its bytes need not be read again
  }
}

std::vector<DecodedPart> TextSource::TakeDecodedAhead() {
  std::vector<DecodedPart> parts = std::exchange(decodedAhead_, {});
  if (parts.empty()) return parts;
  const TextLayout& layout = Layout();
  const bool utf8 = layout.encoding == TextEncoding::Utf8 || layout.encoding == TextEncoding::MostlyUtf8;
  if (!utf8 || parts.front().begin != layout.begin || layout.end != bytes_.size()) parts.clear();
  return parts;
}

TextSource::~TextSource() { ReleaseMapping(); }

void TextSource::ReleaseMapping() {
  if (mapped_ == nullptr) return;
  ::munmap(std::exchange(mapped_, nullptr), mappedBytes_);
  Unguard(guard_);
  ::close(std::exchange(mappedFd_, -1));
}

bool TextSource::Changed() const {
  if (mapped_ == nullptr) return false;
  struct stat info {};
  return guarded[guard_].faulted || ::fstat(mappedFd_, &info) != 0 || size_t(info.st_size) != mappedBytes_ ||
         info.st_mtim.tv_sec != changedAt_.tv_sec || info.st_mtim.tv_nsec != changedAt_.tv_nsec;
}

const TextLayout& TextSource::Layout() {
  if (!layout_) layout_ = LayoutOf(bytes_, encoding_);
  return *layout_;
}

QString TextSource::Text() const { return DecodeTextFile(bytes_); }

size_t TextSource::NextLineStart(size_t from) { return ::NextLineStart(bytes_, Layout(), from); }

size_t TextSource::PartEnd(size_t begin, size_t end, size_t partBytes) {
  return std::min(NextLineStart(begin + partBytes), end);
}

QByteArray TextSource::CountedPart(size_t begin, size_t end, std::vector<Line>* lines) {
  const QString decoded = DecodeTextPart(bytes_.substr(begin, end - begin), Layout().encoding);
  if (lines == nullptr) return CountedUtf8(decoded);
  std::vector<size_t> lineStarts;
  QByteArray text = CountedUtf8(decoded, &lineStarts);
  // Each decoded line is one line of the part's bytes.
  lines->clear();
  size_t lineStart = begin;
  for (size_t i = 0; i < lineStarts.size(); ++i) {
    if (i > 0 && lineStart >= end) throw std::logic_error("The lines of a part are out of step");
    lines->push_back({lineStarts[i], lineStart});
    lineStart = NextLineStart(lineStart + 1);
  }
  return text;
}

QString ReadTextFile(const QString& path, ReadControl* control) {
  return TextSource(OpenTextFile(path), path, {.control = control}).Text();
}

std::vector<QByteArray> CountedTexts(const std::vector<SourceStretch>& stretches, size_t partBytes,
                                     int threads, const std::function<void(uint64_t done)>& progress,
                                     std::vector<std::vector<TextSource::Line>>* lines) {
  struct Part {
    size_t stretch;
    size_t begin;
    size_t end;
    std::optional<QByteArray> text;
    std::vector<TextSource::Line> lines;
  };
  std::vector<Part> parts;
  uint64_t aheadBytes = 0;
  for (size_t s = 0; s < stretches.size(); ++s) {
    const SourceStretch& stretch = stretches[s];
    const TextLayout& layout = stretch.source->Layout();  // here, before the threads read it
    size_t at = stretch.begin;
    if (lines == nullptr && at == layout.begin && stretch.end == layout.end) {
      for (DecodedPart& ahead : stretch.source->TakeDecodedAhead()) {
        if (ahead.counted) aheadBytes += ahead.end - ahead.begin;
        parts.push_back({s, ahead.begin, ahead.end, std::move(ahead.counted), {}});
        at = ahead.end;
      }
    }
    while (at < stretch.end) {
      const size_t end = stretch.source->PartEnd(at, stretch.end, partBytes);
      parts.push_back({s, at, end, std::nullopt, {}});
      at = end;
    }
  }
  std::vector<Part*> undecoded;
  for (Part& part : parts) {
    if (!part.text) undecoded.push_back(&part);
  }
  std::atomic<size_t> next = 0;
  std::atomic<uint64_t> done = aheadBytes;
  const int used = int(std::clamp<size_t>(undecoded.size(), 1, size_t(std::max(threads, 1))));
  quorvane::ParallelFor(used, [&](int thread) {
    for (size_t i; (i = next++) < undecoded.size();) {
      Part& part = *undecoded[i];
      part.text = stretches[part.stretch].source->CountedPart(part.begin, part.end,
                                                              lines != nullptr ? &part.lines : nullptr);
      done += part.end - part.begin;
      if (thread == 0 && progress) progress(done);  // on the caller's thread
    }
  });
  // Parts are joined as the lines of a whole text follow one another: a line end between two.
  // A stretch's first part becomes its text, which the others are added to: one decoded
  // ahead may be all of it already.
  std::vector<QByteArray> texts(stretches.size());
  std::vector<qsizetype> sizes(stretches.size());
  for (const Part& part : parts) sizes[part.stretch] += part.text->size() + 1;
  if (lines != nullptr) lines->assign(stretches.size(), {});
  for (size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    QByteArray& text = texts[part.stretch];
    const bool first = i == 0 || parts[i - 1].stretch != part.stretch;
    if (!first) text += '\n';
    if (lines != nullptr) {
      for (const TextSource::Line& line : part.lines)
        (*lines)[part.stretch].push_back({size_t(text.size()) + line.counted, line.byte});
    }
    if (first) {
      text = std::move(*part.text);
      text.reserve(sizes[part.stretch]);
    } else {
      text += *part.text;
    }
    part.text = {};
    part.lines = {};
  }
  return texts;
}

std::vector<QByteArray> CountedTexts(const std::vector<TextSource*>& sources, size_t partBytes, int threads,
                                     const std::function<void(uint64_t done)>& progress) {
  std::vector<SourceStretch> stretches;
  for (TextSource* source : sources)
    stretches.push_back({source, source->Layout().begin, source->Layout().end});
  return CountedTexts(stretches, partBytes, threads, progress);
}
