#include "TextFileReader.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileError::FileError(int code, const std::string& message, QString textRead)
    : std::runtime_error(message), code_(code), textRead_(std::move(textRead)) {}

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

namespace {

constexpr char16_t kCtrlZ = 0x1A;
constexpr char16_t kSymbolForNull = u'\u2400';
constexpr qsizetype kBlockSize = qsizetype(1) << 20;

// Windows-1252: Latin-1 with typographic characters in 0x80-0x9F. The five bytes the code
// page leaves undefined keep their own value, so every byte still gives one character.
constexpr std::array<char16_t, 256> kWindows1252 = [] {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = char16_t(b);
  constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) table[0x80 + i] = high[i];
  return table;
}();

QString Decode(std::string_view bytes, QStringConverter::Encoding encoding) {
  // Stateless: a sequence cut off at the end becomes U+FFFD instead of vanishing.
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// The characters of the file, before the line rules. The decoder drops a byte-order mark.
QString DecodeCharacters(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Decode(bytes, QStringConverter::Utf16LE);
  if (bytes.starts_with("\xFE\xFF")) return Decode(bytes, QStringConverter::Utf16BE);

  // In 8-bit text a Ctrl-Z byte is the character itself; what follows it decides nothing.
  bytes = bytes.substr(0, bytes.find(char(kCtrlZ)));
  if (bytes.starts_with("\xEF\xBB\xBF")) return Decode(bytes, QStringConverter::Utf8);

  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (!utf8.hasError()) return text;
  // Not UTF-8: reuse the buffer, which has room for one character per byte.
  text.resize(qsizetype(bytes.size()));
  QChar* out = text.data();
  for (const char b : bytes) *out++ = QChar(kWindows1252[static_cast<unsigned char>(b)]);
  return text;
}

// Rewrites `text` in place into its lines joined by '\n'. Never lengthens the text, so one
// buffer serves for the whole pass.
void ApplyLineRules(QString& text) {
  QChar* const begin = text.data();
  const QChar* const end = begin + text.size();
  QChar* out = begin;
  for (const QChar* in = begin; in != end && *in != kCtrlZ; ++in) {
    if (*in == u'\r') {
      *out++ = u'\n';
      if (in + 1 != end && in[1] == u'\n') ++in;
    } else if (in->isNull()) {
      *out++ = kSymbolForNull;
    } else {
      *out++ = *in;
    }
  }
  if (out != begin && out[-1] == u'\n') --out;  // the last line's end adds no empty line
  text.truncate(out - begin);
}

// Whether the folder that should hold `file` exists; a folder that cannot be looked at
// counts as missing, since the open already failed with ENOENT.
bool FolderExists(const QByteArray& file) {
  const std::filesystem::path folder = std::filesystem::path(file.toStdString()).parent_path();
  std::error_code unknown;
  return std::filesystem::is_directory(folder.empty() ? "." : folder, unknown);
}

// Reads everything from `fd` into `bytes`. Returns 0 at the end of the input, or the errno
// of the failed operation with `bytes` holding what was read before it.
int ReadAll(int fd, QByteArray& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  // A regular file comes in one read; the spare byte lets the next read report the end.
  const bool sized = S_ISREG(info.st_mode) && info.st_size > 0;
  bytes.resize(sized ? qsizetype(info.st_size) + 1 : kBlockSize);
  qsizetype used = 0;
  int code = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(used + kBlockSize);  // the file grew, or a pipe
    const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
    if (got > 0) {
      used += got;
    } else if (got == 0 || errno == EPIPE) {
      break;
    } else if (errno != EINTR) {
      code = errno;
      break;
    }
  }
  bytes.truncate(used);
  return code;
}

}  // namespace

QString DecodeTextFile(std::string_view bytes) {
  QString text = DecodeCharacters(bytes);
  ApplyLineRules(text);
  return text;
}

QString ReadTextFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  int fd;
  do fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    throw FileError(code, FileErrorMessage(code, code != ENOENT || FolderExists(name)), {});
  }

  QByteArray bytes;
  int code = 0;
  try {
    code = ReadAll(fd, bytes);
  } catch (...) {  // out of memory for a huge file: the descriptor must not leak
    ::close(fd);
    throw;
  }
  // Closed once and not retried: Linux frees the descriptor even when close reports EINTR.
  // After a failed read its result changes nothing, the read's code is the one reported.
  if (::close(fd) != 0 && code == 0) code = errno;
  QString text = DecodeTextFile(std::string_view(bytes.constData(), size_t(bytes.size())));
  bytes = QByteArray();
  if (code != 0) throw FileError(code, FileErrorMessage(code, true), std::move(text));
  return text;
}
