/*
 * Builds the lines the program writes to standard error. QuotedName turns the raw bytes of a file
 * name into text that a shell would read back as the same name, classing each character as plain,
 * quotable or in need of an escape. FailureText adds a reason to messages that say too little
 * alone. PrintError passes its message through MessageText and leaves the prefix and the writing
 * to PrintNote.
 */
#include "count/Messages.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "textfile/FailureText.h"

namespace {

// Whether the shell reads `c` as itself anywhere in a word; '#' and '~' only after its start.
bool ShellPlain(char c, bool first) {
  if ((c == '#' || c == '~') && first) return false;
  return c > ' ' && c < 0x7F && std::string_view("!\"$&'()*;<=>?[\\]^`{|}").find(c) == std::string_view::npos;
}

// The length of the UTF-8 character at the start of `bytes` when it is well-formed and
// printable, else 0.
qsizetype PrintableCharacter(QByteArrayView bytes) {
  // Tries ever longer prefixes: a stateless decoder reports a character cut short as an error, so
  // 0xC3 0xA9 fails at length 1 and succeeds at 2. An encoded U+FFFD also yields 0 and is escaped.
  for (qsizetype length = 1; length <= std::min<qsizetype>(4, bytes.size()); ++length) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8(bytes.first(length));
    if (utf8.hasError()) continue;
    if (decoded.isEmpty() || decoded.contains(QChar::ReplacementCharacter)) return 0;
    // The combined value counts only for a surrogate pair; a single unit is tested by itself
    // below.
    const char32_t c = QChar::surrogateToUcs4(decoded[0], decoded.size() > 1 ? decoded[1] : QChar());
    return QChar::isPrint(decoded.size() > 1 ? c : decoded[0].unicode()) ? length : 0;
  }
  return 0;
}

QString Escaped(unsigned char byte) {
  switch (byte) {
    case '\a':
      return QStringLiteral("\\a");
    case '\b':
      return QStringLiteral("\\b");
    case '\t':
      return QStringLiteral("\\t");
    case '\n':
      return QStringLiteral("\\n");
    case '\v':
      return QStringLiteral("\\v");
    case '\f':
      return QStringLiteral("\\f");
    case '\r':
      return QStringLiteral("\\r");
    default:
      // Octal padded to three digits: 0x1B becomes \033 and 0xE9 becomes \351.
      return QStringLiteral("\\%1").arg(unsigned(byte), 3, 8, QLatin1Char('0'));
  }
}

}  // namespace

QString QuotedName(const QByteArray& name) {
  // The name in runs: characters printed as they are, in '...', and escapes, in $'...'.
  QString quoted;
  bool needsQuotes = name.isEmpty();
  bool inEscapes = false;
  bool inLiteral = false;
  // Switches between the two kinds of quotes, closing the open run first; it does nothing when the
  // wanted run is already open. For a, newline, b the runs are 'a', $'\n' and 'b'.
  const auto open = [&](bool escapes) {
    if (escapes == inEscapes && (inEscapes || inLiteral)) return;
    if (inEscapes || inLiteral) quoted += u'\'';
    quoted += escapes ? u"$'" : u"'";
    inEscapes = escapes;
    inLiteral = !escapes;
  };
  for (qsizetype i = 0; i < name.size();) {
    const char c = name[i];
    const unsigned char byte = static_cast<unsigned char>(c);
    const qsizetype length = byte >= 0x80 ? PrintableCharacter(QByteArrayView(name).sliced(i)) : 0;
    if (length > 0) {
      open(false);
      quoted += QString::fromUtf8(name.sliced(i, length));
      i += length;
      continue;
    }
    if (byte < ' ' || byte >= 0x7F) {
      needsQuotes = true;
      open(true);
      quoted += Escaped(byte);
    } else {
      needsQuotes = needsQuotes || !ShellPlain(c, i == 0);
      open(false);
      // A single quote cannot stand inside '...', so the run is closed, an escaped quote added and
      // the run reopened: it's becomes 'it'\''s'. The literal run therefore still counts as open.
      quoted += c == '\'' ? QStringLiteral("'\\''") : QString(QLatin1Char(c));
    }
    ++i;
  }
  // The quoted form is built alongside and dropped when no character needed it; printable
  // characters beyond ASCII do not by themselves call for quotes.
  if (!needsQuotes) return QString::fromUtf8(name);
  if (inEscapes || inLiteral) quoted += u'\'';
  return name.isEmpty() ? QStringLiteral("''") : quoted;
}

QString FailureText(const FileError& error) {
  const QString message = QString::fromUtf8(error.what());
  if (message.startsWith(u"I/O error")) return message + QStringLiteral(" (%1).").arg(error.Reason());
  if (error.Code() == ENOENT && message == u"Invalid filename")
    return message + QStringLiteral(" (the folder does not exist).");
  return message;
}

void PrintNote(const std::optional<QString>& name, const QString& note) {
  QString line = QStringLiteral("quorvane-count: ");
  if (name) line += *name + QStringLiteral(": ");
  line += note + u'\n';
  std::fputs(line.toLocal8Bit().constData(), stderr);
}

void PrintError(const std::optional<QString>& name, const QString& message) {
  PrintNote(name, MessageText(message));
}
