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

QString Decode(std::string_view bytes, QStringConverter::Encoding encoding, QStringConverter::Flags flags) {
  // Stateless: a sequence cut off at the end becomes U+FFFD instead of vanishing.
  QStringDecoder decoder(encoding, flags | QStringConverter::Flag::Stateless);
  return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QString DecodeWindows1252(std::string_view bytes, QString text = {}) {
  text.resize(qsizetype(bytes.size()));
  QChar* out = text.data();
  for (const char b : bytes) *out++ = QChar(kWindows1252[static_cast<unsigned char>(b)]);
  return text;
}

// Decodes bytes in `encoding`; with ConvertInitialBom a leading U+FEFF stays a character.
QString DecodeAs(std::string_view bytes, TextEncoding encoding, QStringConverter::Flags flags) {
  switch (encoding) {
    case TextEncoding::Utf16LE:
      return Decode(bytes, QStringConverter::Utf16LE, flags);
    case TextEncoding::Utf16BE:
      return Decode(bytes, QStringConverter::Utf16BE, flags);
    case TextEncoding::Windows1252:
      return DecodeWindows1252(bytes);
    case TextEncoding::Utf8:
      break;
  }
  return Decode(bytes, QStringConverter::Utf8, flags);
}

// The layout as far as it shows without reading all the bytes: the byte-order mark and
// the Ctrl-Z. Text without a mark is UTF-8 here.
TextLayout MarkedLayout(std::string_view bytes) {
  const auto utf16 = [&](TextEncoding encoding, bool bigEndian) {
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
      const char low = bytes[at + (bigEndian ? 1 : 0)];
      const char high = bytes[at + (bigEndian ? 0 : 1)];
      if (high == 0 && low == char(kCtrlZ)) return TextLayout{encoding, 2, at};
    }
    return TextLayout{encoding, 2, bytes.size()};
  };
  if (bytes.starts_with("\xFF\xFE")) return utf16(TextEncoding::Utf16LE, false);
  if (bytes.starts_with("\xFE\xFF")) return utf16(TextEncoding::Utf16BE, true);
  // In 8-bit text a Ctrl-Z byte is the character itself; what follows it decides nothing.
  const size_t end = std::min(bytes.find(char(kCtrlZ)), bytes.size());
  return {TextEncoding::Utf8, bytes.starts_with("\xEF\xBB\xBF") ? size_t(3) : size_t(0), end};
}

// The characters of the file, before the line rules. The decoder drops a byte-order mark.
QString DecodeCharacters(std::string_view bytes) {
  const TextLayout marked = MarkedLayout(bytes);
  if (marked.begin > 0) return DecodeAs(bytes.substr(0, marked.end), marked.encoding, {});
  bytes = bytes.substr(0, marked.end);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (!utf8.hasError()) return text;
  // Not UTF-8: reuse the buffer, which has room for one character per byte.
  return DecodeWindows1252(bytes, std::move(text));
}

// Whether Qt's decoder finds `bytes` well-formed UTF-8, as DecodeCharacters asks it. Checked
// in slices cut after an ASCII byte, where no sequence is split, so no slice needs much memory.
bool IsUtf8(std::string_view bytes) {
  constexpr size_t kSlice = size_t(1) << 20;
  while (!bytes.empty()) {
    size_t cut = std::min(kSlice, bytes.size());
    while (cut < bytes.size() && static_cast<unsigned char>(bytes[cut - 1]) >= 0x80) ++cut;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded =
        utf8(QByteArrayView(bytes.data(), qsizetype(cut)));  // decodes only when converted
    if (utf8.hasError()) return false;
    bytes.remove_prefix(cut);
  }
  return true;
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

}  // namespace

int ReadAllBytes(int fd, QByteArray& bytes) {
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

QString DecodeTextFile(std::string_view bytes) {
  QString text = DecodeCharacters(bytes);
  ApplyLineRules(text);
  return text;
}

int OpenTextFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  int fd;
  do fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    throw FileError(code, FileErrorMessage(code, code != ENOENT || FolderExists(name)), {});
  }
  return fd;
}

QString ReadTextFile(const QString& path) {
  const int fd = OpenTextFile(path);
  QByteArray bytes;
  int code = 0;
  try {
    code = ReadAllBytes(fd, bytes);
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

TextLayout LayoutOf(std::string_view bytes) {
  TextLayout layout = MarkedLayout(bytes);
  if (layout.begin == 0 && !IsUtf8(bytes.substr(0, layout.end))) layout.encoding = TextEncoding::Windows1252;
  return layout;
}

// A line starts after LF, after CR LF, and after a CR that no LF follows; in UTF-16 these
// are code units.
size_t NextLineStart(std::string_view bytes, const TextLayout& layout, size_t from) {
  if (from <= layout.begin) return 0;
  if (from >= layout.end) return from;
  const bool utf16 = layout.encoding == TextEncoding::Utf16LE || layout.encoding == TextEncoding::Utf16BE;
  const size_t width = utf16 ? 2 : 1;
  const auto unit = [&](size_t at) -> char16_t {
    if (!utf16) return static_cast<unsigned char>(bytes[at]);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return layout.encoding == TextEncoding::Utf16LE ? char16_t(byte(at) | byte(at + 1) << 8)
                                                    : char16_t(byte(at) << 8 | byte(at + 1));
  };
  // The unit that ends before `from` or contains it, then on.
  size_t at = layout.begin + (from - 1 - layout.begin) / width * width;
  for (; at + width <= layout.end; at += width) {
    const char16_t c = unit(at);
    const size_t next = at + width;
    if (c == u'\n' || (c == u'\r' && (next + width > layout.end || unit(next) != u'\n'))) {
      if (next >= from) return next;
    }
  }
  return layout.end;
}

QString DecodeTextPart(std::string_view bytes, TextEncoding encoding) {
  QString text = DecodeAs(bytes, encoding, QStringConverter::Flag::ConvertInitialBom);
  ApplyLineRules(text);
  return text;
}
