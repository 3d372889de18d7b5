#pragma once
// A text from a file or standard input: its bytes read or mapped, a document's replaced by
// its text, the errors of the file operations, and its text decoded whole, for the window, or
// in parts cut at line starts, as the engine counts it. Knows nothing of the window.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/TextDecoding.h"

// A failed file operation. what() is the message the user sees ("File not found");
// Code() is the operating system's error code (errno).
class FileError : public std::runtime_error {
 public:
  // An empty `reason` stands for the system's own description of `code`.
  FileError(int code, const std::string& message, const QString& path, QString reason = {});
  int Code() const { return code_; }
  // The file's full path.
  const QString& Path() const { return path_; }
  // Why the operation failed, in the system's words ("No such file or directory").
  const QString& Reason() const { return reason_; }

 private:
  int code_;
  QString path_;
  QString reason_;
};

// The message for a file operation that failed with errno `code`. For ENOENT,
// `folderExists` tells whether the folder that should hold the file is there.
std::string FileErrorMessage(int code, bool folderExists);

// How long a read waits for a pipe or a device to send something before it fails.
constexpr int PipeWaitSeconds = 3;

// Lets another thread follow a read and stop it.
struct ReadControl {
  std::atomic<bool> cancel = false;    // set to stop the read, which then throws ReadCancelled
  std::atomic<int64_t> bytesRead = 0;  // so far
  std::atomic<int64_t> size = 0;       // of a file that has one, once it is open; else 0
  // Called with the bytes read so far before the buffer grows for more; may throw to stop.
  std::function<void(int64_t bytesRead)> beforeGrowing;
};

// Thrown by a read whose ReadControl asked it to stop.
class ReadCancelled : public std::runtime_error {
 public:
  ReadCancelled() : std::runtime_error("The read was cancelled") {}
};

// Opens the file at `path` for reading, not blocking, so that a FIFO no program writes to
// cannot hold the open; throws FileError.
int OpenTextFile(const QString& path);

// Opens a program's input operand `name`, the bytes it was given as, as OpenTextFile does;
// "-" is standard input, in a descriptor of its own that shares its position.
int OpenInput(const QByteArray& name);

// How a TextSource takes its bytes.
struct TextReading {
  // A regular file that is not empty is mapped instead of read, so that its bytes take no
  // memory of the program's own. Should it shrink meanwhile, the bytes past its new end
  // read as zeros instead of ending the program by SIGBUS, and Changed() tells.
  bool map = false;
  // How long a read waits for a pipe or a device to send something before it fails with
  // ETIMEDOUT; a negative wait lasts as long as it takes. A pipe whose writer closes ends
  // the input there.
  int waitSeconds = PipeWaitSeconds;
  // Follows the read and can stop it, also while it waits for a pipe.
  ReadControl* control = nullptr;
  // The encoding the text is read in (LayoutOf); unset, it is chosen from the bytes.
  std::optional<TextEncoding> encoding;
  // When set, a compressed file's text is decoded in counted parts as it is unpacked, on
  // this many threads, while it is at most `decodeAheadBytes`: CountedTexts takes them.
  int decodeAheadThreads = 0;
  uint64_t decodeAheadBytes = 0;
};

// Bytes [begin, end) of a text, from a line start to a line start or its end, and the text
// they count as (TextSource::CountedPart) when they could be decoded ahead of the count.
struct DecodedPart {
  size_t begin;
  size_t end;
  std::optional<QByteArray> counted;  // nothing while its bytes are still to be decoded
};

// The bytes of one text file, with the layout of its text and that text decoded. A
// document's bytes (DocumentText) are those of its text.
class TextSource {
 public:
  // Takes the bytes of `fd`, open for reading (OpenTextFile, OpenInput), from its position
  // on, and closes it, leaving the position at the end; `name` is the file as the user
  // named it. Throws FileError when a file operation fails, DocumentError when a document
  // cannot be read.
  TextSource(int fd, QString name, const TextReading& reading = {});
  ~TextSource();
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  const QString& Name() const { return name_; }
  std::string_view Bytes() const { return bytes_; }
  // Whether a mapped file has changed since it was opened: it shrank under its mapping,
  // or its size or time of change differ now. Bytes that were read are never thought changed.
  bool Changed() const;
  // Found on first use, from all the bytes; that first use must not race another.
  const TextLayout& Layout();

  // The whole text, as DecodeTextFile gives it.
  QString Text() const;

  // NextLineStart in these bytes.
  size_t NextLineStart(size_t from);
  // The end of a part that starts at `begin`, a line start: the first line start at least
  // `partBytes` on, or `end` if that comes first.
  size_t PartEnd(size_t begin, size_t end, size_t partBytes);

  // Where a line of a part starts: in the part's counted text, and in the bytes.
  struct Line {
    size_t counted;
    size_t byte;
  };
  // The bytes from `begin` to `end`, whole lines from a line start on, decoded
  // (DecodeTextPart) into the text the engine counts (CountedUtf8). With `lines`, each of
  // the part's lines.
  QByteArray CountedPart(size_t begin, size_t end, std::vector<Line>* lines = nullptr);

  // The parts of the whole text decoded while it was unpacked (TextReading), if their layout
  // is the text's, which they leave; those of bytes that were not well-formed UTF-8 are
  // still to be decoded.
  std::vector<DecodedPart> TakeDecodedAhead();

 private:
  void TakeDocumentText(const TextReading& reading);
  // Unmaps the file, if it is mapped, and closes the descriptor kept to watch it.
  void ReleaseMapping();

  QString name_;
  std::string_view bytes_;
  void* mapped_ = nullptr;
  size_t mappedBytes_ = 0;  // from the file's start, which may lie before bytes_
  int mappedFd_ = -1;       // kept open to see changes
  size_t guard_ = 0;        // the slot of the mapping among the guarded ones
  struct timespec changedAt_ {};
  QByteArray read_;
  std::optional<TextEncoding> encoding_;
  std::optional<TextLayout> layout_;
  std::vector<DecodedPart> decodedAhead_;
};

// Parts of this size are decoded at a time: the decoded text of one is small beside a large
// file, and progress can be shown between them.
constexpr size_t CountedPartBytes = size_t(4) << 20;

// Reads the file at `path`, a document as its text, and decodes it whole, as the window
// loads a file.
QString ReadTextFile(const QString& path, ReadControl* control = nullptr);

// Bytes [begin, end) of a source, from a line start to a line start or its layout's end.
struct SourceStretch {
  TextSource* source;
  size_t begin;
  size_t end;
};

// The text the engine counts of each of `stretches`: their parts of `partBytes`, decoded on
// up to `threads` threads at once and joined with a line end between two. `progress`, on
// the calling thread, hears the bytes done. With `lines`, each text's lines: where each
// starts in the joined text and in its source's bytes.
std::vector<QByteArray> CountedTexts(const std::vector<SourceStretch>& stretches, size_t partBytes,
                                     int threads, const std::function<void(uint64_t done)>& progress,
                                     std::vector<std::vector<TextSource::Line>>* lines = nullptr);
// The same of each whole source, from its layout's begin to its end.
std::vector<QByteArray> CountedTexts(const std::vector<TextSource*>& sources, size_t partBytes, int threads,
                                     const std::function<void(uint64_t done)>& progress);
