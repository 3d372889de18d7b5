#pragma once
// Text files to lines: encodings, line ends, Ctrl-Z and the file errors.
// Knows nothing of the window.

#include <QString>
#include <stdexcept>
#include <string_view>

// A failed file operation. what() is the message the user sees ("File not found");
// Code() is the operating system's error code (errno).
class FileError : public std::runtime_error {
 public:
  FileError(int code, const std::string& message, QString textRead);
  int Code() const { return code_; }
  // The lines read before the failure, as ReadTextFile would have returned them.
  const QString& TextRead() const { return textRead_; }

 private:
  int code_;
  QString textRead_;
};

// Decodes the bytes of a text file into its lines, separated by '\n', with no line end
// after the last line.
QString DecodeTextFile(std::string_view bytes);

// Reads the file at `path` and decodes it; throws FileError when a file operation fails.
QString ReadTextFile(const QString& path);
