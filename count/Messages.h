#pragma once
// What quorvane-count tells on standard error: names quoted as a shell would need them, and
// failures in the window's words with the system's reason where a number alone says little.

#include <QByteArray>
#include <QString>
#include <optional>

#include "textfile/TextSource.h"

// `name`, the bytes of a file name, as GNU tools print it: as it is when a shell would read
// it so, else in single quotes, with control characters and bytes that are not UTF-8 written
// as $'\n' or $'\351' between them: 'a'$'\n''b'.
QString QuotedName(const QByteArray& name);

// The message of `error`: "I/O error 21 (Is a directory)", "Invalid filename (the folder
// does not exist)", else the window's own.
QString FailureText(const FileError& error);

// Prints "quorvane-count: NAME: MESSAGE." on standard error, NAME as shown (QuotedName);
// without a name, "quorvane-count: MESSAGE.".
void PrintError(const std::optional<QString>& name, const QString& message);

// Prints "quorvane-count: NAME: NOTE" on standard error as it is, for what the user should
// know though nothing failed; without a name, "quorvane-count: NOTE".
void PrintNote(const std::optional<QString>& name, const QString& note);
