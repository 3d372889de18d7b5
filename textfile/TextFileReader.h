#pragma once
// Text files to lines: encodings, line ends, Ctrl-Z and the file errors.
// Knows nothing of the window.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Decodes the bytes of a text file into its lines, separated by '\n', with no line end
// after the last line.
//
// Encoding: a UTF-8 or UTF-16 (LE or BE) byte-order mark picks that encoding and is
// dropped. Otherwise text that is mostly UTF-8, where at most 1 % of the bytes above 127 are
// not part of a well-formed sequence, is read as UTF-8 with each such ill-formed byte read
// as its Windows-1252 character; anything else is read as Windows-1252, one character per
// byte. No byte is lost either way.
// Lines: LF, CR LF and a lone CR each end a line; Ctrl-Z ends the input; a line end at the
// very end adds no empty line. A NUL is kept as U+2400 so it neither ends nor hides text.
QString DecodeTextFile(std::string_view bytes);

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

// Reads the file at `path` and decodes it; throws FileError when a file operation fails.
// A pipe whose writer closes ends the input there; one that sends nothing for
// PipeWaitSeconds fails with ETIMEDOUT, so that no read waits for ever. `control`, when
// given, reports the progress and can stop the read, also while it waits for a pipe.
QString ReadTextFile(const QString& path, ReadControl* control = nullptr);

// The bytes of the file at `path`, read as ReadTextFile reads them, not yet decoded.
QByteArray ReadFileBytes(const QString& path, ReadControl* control = nullptr);

// Opens the file at `path` for reading as ReadTextFile does, not blocking; throws its
// FileError.
int OpenTextFile(const QString& path);

// Reads everything from `fd`, the file at `path`, as ReadTextFile does: a broken pipe ends
// the input, a failed read throws FileError. A pipe or a device that sends nothing for
// `waitSeconds` fails with ETIMEDOUT; a negative `waitSeconds` waits for as long as it takes.
// `control` as in ReadTextFile.
QByteArray ReadAllBytes(int fd, const QString& path, int waitSeconds, ReadControl* control = nullptr);

// Reading a file in parts, as DecodeTextFile reads it whole.
enum class TextEncoding { Utf8, MostlyUtf8, Utf16LE, Utf16BE, Windows1252 };

// Where the text of a file's bytes lies and how DecodeTextFile decodes it.
struct TextLayout {
  TextEncoding encoding = TextEncoding::Utf8;
  size_t begin = 0;  // past a byte-order mark
  size_t end = 0;    // at the Ctrl-Z that ends the text, or the end of the bytes
};
TextLayout LayoutOf(std::string_view bytes);

// The first position at or after `from` where a line of the text starts; `layout.end` when
// no line starts there. Any `from` up to `layout.begin` gives 0, the file's start, and any
// from `layout.end` on gives `from`, so that cuts made with it never fall inside a line.
size_t NextLineStart(std::string_view bytes, const TextLayout& layout, size_t from);

// Decodes `bytes`, whole lines of a file's text from a line start on, into lines as
// DecodeTextFile gives them: the same characters and line rules. The part's last line end
// adds no empty line.
QString DecodeTextPart(std::string_view bytes, TextEncoding encoding);
