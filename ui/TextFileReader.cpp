/*
 * Converts UTF-8 bytes to a QString and carries file failures as exceptions holding a code and
 * text.
 */
#include "TextFileReader.h"

// Placeholder until the reader is written.
FileError::FileError(int code, const std::string& message, QString textRead)
    : std::runtime_error(message), code_(code), textRead_(std::move(textRead)) {}

// Passing the size lets the view hold zero bytes or lack a terminator.
QString DecodeTextFile(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

QString ReadTextFile(const QString&) { throw FileError(5, "File access denied", {}); }
