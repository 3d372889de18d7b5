#include "textfile/TextDecoding.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

constexpr char16_t kCtrlZ = 0x1A;
constexpr char16_t kSymbolForNull = u'\u2400';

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

QString Decode(std::string_view bytes, QStringConverter::Encoding encoding,
               QStringConverter::Flags flags = QStringConverter::Flag::Stateless) {
  // Stateless: a sequence cut off at the end becomes U+FFFD instead of vanishing.
  QStringDecoder decoder(encoding, flags | QStringConverter::Flag::Stateless);
  return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// The length of the well-formed UTF-8 sequence at the start of `bytes`, whose first byte is
// above 127, or 0 when that byte is ill-formed: the ranges of Unicode's table of
// well-formed byte sequences, with no overlong forms, surrogates or code points past U+10FFFF.
size_t Utf8SequenceLength(std::string_view bytes) {
  const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  const unsigned lead = at(0);
  const auto continues = [&](size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return at(i) >= low && at(i) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, low, high) && continues(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

// Calls `wellFormed(run)` for each run of ASCII and well-formed UTF-8 and `illFormed(byte)`
// for each byte between them, in order.
template <class WellFormed, class IllFormed>
void SplitUtf8(std::string_view bytes, WellFormed wellFormed, IllFormed illFormed) {
  size_t runStart = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
    } else if (const size_t length = Utf8SequenceLength(bytes.substr(i))) {
      i += length;
    } else {
      if (i > runStart) wellFormed(bytes.substr(runStart, i - runStart));
      illFormed(static_cast<unsigned char>(bytes[i]));
      runStart = ++i;
    }
  }
  if (runStart < bytes.size()) wellFormed(bytes.substr(runStart));
}

// Whether at least 99 % of the bytes above 127 belong to well-formed UTF-8 sequences: a few
// stray bytes in a UTF-8 file must not turn its every accented letter into two.
bool IsMostlyUtf8(std::string_view bytes) {
  size_t high = 0, illFormed = 0;
  for (const char b : bytes) high += static_cast<unsigned char>(b) >= 0x80;
  SplitUtf8(
      bytes, [](std::string_view) {}, [&](unsigned char) { ++illFormed; });
  return illFormed * 100 <= high;
}

// UTF-8 with each ill-formed byte read as its Windows-1252 character, so that none is lost.
// A run that starts with U+FEFF keeps it: only a mark at the very start of a file is dropped.
QString DecodeMostlyUtf8(std::string_view bytes) {
  QString text;
  text.reserve(qsizetype(bytes.size()));
  SplitUtf8(
      bytes,
      [&](std::string_view run) {
        text += Decode(run, QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
      },
      [&](unsigned char b) { text += QChar(kWindows1252[b]); });
  return text;
}

QString DecodeWindows1252(std::string_view bytes, QString text = {}) {
  text.resize(qsizetype(bytes.size()));
  QChar* out = text.data();
  for (const char b : bytes) *out++ = QChar(kWindows1252[static_cast<unsigned char>(b)]);
  return text;
}

// Decodes bytes in `encoding`; with ConvertInitialBom a leading U+FEFF stays a character.
QString DecodeAs(std::string_view bytes, TextEncoding encoding, QStringConverter::Flags flags) {
  const bool utf16 = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
  // Qt's decoder drops a lone byte that it reads as U+FFFD after a mark or a character, as
  // the rest of a file does.
  if (utf16 && bytes.size() == 1) return QString(QChar::ReplacementCharacter);
  switch (encoding) {
    case TextEncoding::Utf16LE:
      return Decode(bytes, QStringConverter::Utf16LE, flags);
    case TextEncoding::Utf16BE:
      return Decode(bytes, QStringConverter::Utf16BE, flags);
    case TextEncoding::MostlyUtf8:
      return DecodeMostlyUtf8(bytes);
    case TextEncoding::Windows1252:
      return DecodeWindows1252(bytes);
    case TextEncoding::Utf8:
      break;
  }
  return Decode(bytes, QStringConverter::Utf8, flags);
}

// The layout of UTF-16 text from `begin` on: its end at the first Ctrl-Z code unit.
TextLayout Utf16Layout(std::string_view bytes, TextEncoding encoding, size_t begin) {
  const bool bigEndian = encoding == TextEncoding::Utf16BE;
  for (size_t at = begin; at + 1 < bytes.size(); at += 2) {
    const char low = bytes[at + (bigEndian ? 1 : 0)];
    const char high = bytes[at + (bigEndian ? 0 : 1)];
    if (high == 0 && low == char(kCtrlZ)) return TextLayout{encoding, begin, at};
  }
  return TextLayout{encoding, begin, bytes.size()};
}

// The layout of 8-bit text from `begin` on: a Ctrl-Z byte is the character itself.
TextLayout ByteLayout(std::string_view bytes, TextEncoding encoding, size_t begin) {
  return {encoding, begin, std::max(begin, std::min(bytes.find(char(kCtrlZ), begin), bytes.size()))};
}

bool IsUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// Whether `bytes` are whole UTF-16 code units in `encoding` with every surrogate paired.
bool IsWellFormedUtf16(std::string_view bytes, TextEncoding encoding) {
  if (bytes.size() % 2 != 0) return false;
  const bool bigEndian = encoding == TextEncoding::Utf16BE;
  bool highBefore = false;  // the unit before was a high surrogate
  for (size_t at = 0; at < bytes.size(); at += 2) {
    const auto high = static_cast<unsigned char>(bytes[at + (bigEndian ? 0 : 1)]);
    const bool highSurrogate = high >= 0xD8 && high <= 0xDB, lowSurrogate = high >= 0xDC && high <= 0xDF;
    if (lowSurrogate != highBefore) return false;
    highBefore = highSurrogate;
  }
  return !highBefore;
}

// UTF-16 without a byte-order mark: at least 90 % of the even bytes (big-endian) or of the
// odd bytes (little-endian) of the first 64 KB are zero, as the high bytes of Latin text are,
// and the whole text is well-formed UTF-16.
std::optional<TextEncoding> UnmarkedUtf16(std::string_view bytes) {
  constexpr size_t kSample = size_t(64) << 10;
  const std::string_view sample = bytes.substr(0, std::min(kSample, bytes.size()) / 2 * 2);
  const size_t units = sample.size() / 2;
  if (units == 0) return std::nullopt;
  std::array<size_t, 2> zeros{};  // at even and at odd positions
  for (size_t at = 0; at < sample.size(); ++at) zeros[at % 2] += sample[at] == 0;
  for (const auto [zeroAt, encoding] :
       {std::pair{1, TextEncoding::Utf16LE}, std::pair{0, TextEncoding::Utf16BE}}) {
    if (zeros[size_t(zeroAt)] * 10 >= units * 9 && IsWellFormedUtf16(bytes, encoding)) return encoding;
  }
  return std::nullopt;
}

// The layout as far as it shows without decoding: the byte-order mark, UTF-16 without one,
// and the Ctrl-Z. Other text is UTF-8 here.
TextLayout MarkedLayout(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Utf16Layout(bytes, TextEncoding::Utf16LE, 2);
  if (bytes.starts_with("\xFE\xFF")) return Utf16Layout(bytes, TextEncoding::Utf16BE, 2);
  if (bytes.starts_with("\xEF\xBB\xBF")) return ByteLayout(bytes, TextEncoding::Utf8, 3);
  if (const auto encoding = UnmarkedUtf16(bytes)) return Utf16Layout(bytes, *encoding, 0);
  return ByteLayout(bytes, TextEncoding::Utf8, 0);
}

// The characters of the file, before the line rules. The decoder drops a byte-order mark.
QString DecodeCharacters(std::string_view bytes) {
  const TextLayout marked = MarkedLayout(bytes);
  if (marked.begin > 0 || IsUtf16(marked.encoding))
    return DecodeAs(bytes.substr(0, marked.end), marked.encoding, {});
  bytes = bytes.substr(0, marked.end);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (!utf8.hasError()) return text;
  if (IsMostlyUtf8(bytes)) return DecodeMostlyUtf8(bytes);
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

}  // namespace

QString DecodeTextFile(std::string_view bytes) {
  QString text = DecodeCharacters(bytes);
  ApplyLineRules(text);
  return text;
}

TextLayout LayoutOf(std::string_view bytes, std::optional<TextEncoding> encoding) {
  TextLayout layout = MarkedLayout(bytes);
  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    // Its own mark is dropped; any other bytes are text.
    return Utf16Layout(bytes, *encoding, layout.encoding == *encoding ? layout.begin : 0);
  }
  if (encoding == TextEncoding::Windows1252) return ByteLayout(bytes, *encoding, 0);
  if (encoding) {
    layout = ByteLayout(bytes, TextEncoding::Utf8, bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  } else if (layout.begin > 0 || IsUtf16(layout.encoding)) {
    return layout;
  }
  const std::string_view text = bytes.substr(layout.begin, layout.end - layout.begin);
  if (!IsUtf8(text)) {
    const bool mostly = encoding || IsMostlyUtf8(text);
    layout.encoding = mostly ? TextEncoding::MostlyUtf8 : TextEncoding::Windows1252;
  }
  return layout;
}

size_t CodeUnitBytes(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1;
}

bool HoldsNul(std::string_view bytes, const TextLayout& layout) {
  const size_t width = CodeUnitBytes(layout.encoding);
  for (size_t at = bytes.find('\0', layout.begin); at < layout.end; at = bytes.find('\0', at + 1)) {
    const size_t unit = at - (at - layout.begin) % width;
    if (width == 1 || (unit + 1 < bytes.size() && bytes[unit] == 0 && bytes[unit + 1] == 0)) return true;
  }
  return false;
}

// A line starts after LF, after CR LF, and after a CR that no LF follows; in UTF-16 these
// are code units.
size_t NextLineStart(std::string_view bytes, const TextLayout& layout, size_t from) {
  if (from <= layout.begin) return 0;
  if (from >= layout.end) return from;
  const bool utf16 = IsUtf16(layout.encoding);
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

std::optional<QString> DecodeWellFormedUtf8Part(std::string_view bytes) {
  QStringDecoder utf8(QStringConverter::Utf8,
                      QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (utf8.hasError()) return std::nullopt;
  ApplyLineRules(text);
  return text;
}
